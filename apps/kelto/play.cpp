#include "apps/kelto/play.h"

#include <cstdio>
#include <optional>
#include <string>

#include "apps/kelto/command_line.h"
#include "apps/kelto/level_choice.h"
#include "apps/kelto/play_view.h"
#include "apps/kelto/register_types.h"
#include "apps/kelto/scripted_car.h"
#include "apps/kelto/scripted_death.h"
#include "apps/kelto/scripted_drive.h"
#include "characters/character_system.h"
#include "characters/mouse_lock.h"
#include "core/game_manager.h"
#include "core/kelto.h"
#include "core/level_manager.h"
#include "network/game_network.h"
#include "platform/audio/audio.h"
#include "platform/audio/sdl_audio_device.h"
#include "platform/engine/content.h"
#include "platform/engine/frame_clock.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/world.h"
#include "platform/input/input.h"
#include "platform/render/camera.h"
#include "platform/render/lighting.h"
#include "platform/render/quality.h"
#include "platform/render/window.h"
#include "platform/store/preference_store.h"
#include "ui/menu/main_menu_manager.h"

namespace kelto {

namespace {

constexpr const char* kQualityKey = "graphics_quality";

// The graphics quality: --quality (remembered for next time), else the profile's, else the
// renderer's default.
void ApplyQuality(World& world, const std::optional<std::string>& option) {
  PreferenceStore& prefs = Preferences::Of(world);
  RenderQuality fallback = GraphicsQuality{}.level;
  std::string name = option ? *option : prefs.GetString(kQualityKey, RenderQualityName(fallback));
  RenderQuality level = ParseRenderQuality(name).value_or(fallback);
  GraphicsQuality::Of(world).level = level;
  if (option) prefs.SetString(kQualityKey, RenderQualityName(level));
  Log::Info(Cat("[Play] Graphics quality ", RenderQualityName(level), " (F9 changes it)."));
}

// F9 steps through low, medium and high, and remembers the choice.
void CycleQuality(World& world) {
  RenderQuality& level = GraphicsQuality::Of(world).level;
  level = RenderQuality((int(level) + 1) % 3);
  Preferences::Of(world).SetString(kQualityKey, RenderQualityName(level));
  Log::Info(Cat("[Play] Graphics quality ", RenderQualityName(level), "."));
}

constexpr const char* kNoWindow =
    "kelto play: %s, so there is no window to open. Run the game without one with "
    "`kelto match --headless` (see kelto --help).\n";

// The scene to open: --scene, else the project's boot scene (which opens the main menu), else
// the main menu itself, else the example scenes.
std::optional<std::string> StartScene(const ContentLibrary& library,
                                      const std::optional<std::string>& wanted) {
  if (wanted) {
    if (library.Scene(*wanted)) return wanted;
    std::fprintf(stderr, "kelto play: there is no scene \"%s\" under %s/scenes\n", wanted->c_str(),
                 library.Directory().string().c_str());
    return std::nullopt;
  }
  for (const std::string& name : {library.Project().bootScene, std::string("mainmenu"),
                                  std::string("example"), std::string("render_example")})
    if (!name.empty() && library.Scene(name)) return name;
  std::fprintf(stderr, "kelto play: the content under %s has no boot scene to open\n",
               library.Directory().string().c_str());
  return std::nullopt;
}

// A scene without a camera (or a light) is still shown: from above its origin, in daylight.
void AddMissingViewpoint(World& world) {
  if (Camera::AllCameras(world).empty()) {
    GameObject* o = world.CreateObject("Default Camera");
    o->tag = "MainCamera";
    o->SetPosition({0, 3, -4});
    o->LookAt({1.5f, 0.5f, 6.5f});
    o->AddComponent<Camera>();
    o->AddComponent<AudioListener>();
    world.DontDestroyOnLoad(o);
    Log::Info("[Play] The scene has no camera; showing it from a default viewpoint.");
  }
  if (RenderScene::Of(world).lights.Items().empty()) {
    GameObject* o = world.CreateObject("Default Light");
    o->SetEulerAngles({50, -30, 0});
    o->AddComponent<Light>();
    // Only for this scene: a level brings its own sun, and a second light would double it.
  }
}

// Once the main menu's managers exist: the window's player may switch views (V) as the
// controls offer. True once they exist.
bool SetUpWindowPlayer() {
  GameManager* game = Kelto::Current().gameManager.Get();
  if (!game) return false;
  game->GameViewType = GameView::Both;
  return true;
}

enum class LevelStart { Waiting, Started, Unknown };

// Starts the level named by --level offline once the main menu's managers exist, skipping
// the menu; a player without a character plays as "Player".
LevelStart StartLevel(const std::string& wanted) {
  Kelto& kelto = Kelto::Current();
  GameNetwork* network = kelto.gameNetwork.Get();
  LevelManager* levels = kelto.levelManager.Get();
  if (!network || !levels) return LevelStart::Waiting;
  std::optional<int> index = FindLevel(*levels, wanted);
  if (!index) {
    std::string names;
    for (const LevelPreset& preset : levels->LevelPresets)
      names += Cat(names.empty() ? "" : ", ", preset.LevelName);
    std::fprintf(stderr, "kelto play: there is no level \"%s\" (levels: %s)\n", wanted.c_str(),
                 names.c_str());
    return LevelStart::Unknown;
  }
  if (GameManager* game = kelto.gameManager.Get(); game && game->UserName.empty())
    game->UserName = "Player";
  network->StartGame(*index, false);
  Log::Info(Cat("[Play] Starting the level ", levels->GetLevel(*index)->LevelName, " offline."));
  return LevelStart::Started;
}

}  // namespace

// `kelto play`: the game window on the boot scene, until the window is closed.
int RunPlay(int argc, char** argv) {
  CommandLine line(argc, argv, 1);
  bool mobile = line.Flag("mobile");
  bool fullscreen = line.Flag("fullscreen");
  bool noVsync = line.Flag("no-vsync");
  bool thirdPerson = line.Flag("third-person");
  bool drive = line.Flag("drive");
  bool driveCar = line.Flag("drive-car");
  bool die = line.Flag("die");
  auto screenshot = line.Option("screenshot");
  auto scene = line.Option("scene");
  auto level = line.Option("level");
  auto quality = line.Option("quality");
  double frames = line.Number("frames", 0);
  double width = line.Number("width", 1280);
  double height = line.Number("height", 720);
  double fps = line.Number("fps", 0);
  if (!line.Finish("play")) return 2;
  if (screenshot && frames < 1) {
    std::fprintf(stderr,
                 "kelto play: --screenshot needs --frames N (the frame to save, 1 or more)\n");
    return 2;
  }
  if (!screenshot && frames > 0) {
    std::fprintf(stderr, "kelto play: --frames N goes with --screenshot PATH\n");
    return 2;
  }
  if (scene && level) {
    std::fprintf(stderr, "kelto play: --scene and --level exclude each other\n");
    return 2;
  }
  // The scripted runs play the first level unless another is named.
  if (!scene && !level && (drive || driveCar || die)) level = "0";
  if (quality && !ParseRenderQuality(*quality)) {
    std::fprintf(stderr, "kelto play: --quality is low, medium or high, not \"%s\"\n",
                 quality->c_str());
    return 2;
  }
  if (width < 1 || height < 1 || width > 16384 || height > 16384 || fps < 0) {
    std::fprintf(stderr, "kelto play: --width and --height must be 1 to 16384, --fps at least 0\n");
    return 2;
  }
  if (!GameWindow::DisplayAvailable()) {
    std::fprintf(stderr, kNoWindow,
                 "no display is set up here (DISPLAY and WAYLAND_DISPLAY are unset)");
    return 3;
  }

  RegisterAllTypes();
  std::vector<std::string> errors;
  auto library = ContentLibrary::Load(ContentLibrary::DefaultDirectory(), errors);
  for (auto& e : errors) Log::Error(Cat("[Content] ", e));
  auto start = StartScene(*library, scene);
  if (!start) return 1;

  World world(library);
  World::Scope scope(world);
  WindowOptions options;
  options.width = int(width);
  options.height = int(height);
  options.fullscreen = fullscreen;
  options.vsync = !noVsync;
  std::string error;
  std::unique_ptr<GameWindow> window = GameWindow::Open(world, options, error);
  if (!window) {
    std::fprintf(stderr, kNoWindow, ("the window did not open: " + error).c_str());
    return 3;
  }
  Log::Info(Cat("[Play] ", window->Width(), "x", window->Height(), " on ", window->RendererName()));
  if (auto device = OpenSdlAudioDevice(error))
    world.Local<AudioSystem>().UseDevice(std::move(device));
  else
    Log::Info(Cat("[Play] No sound output (", error, "); the game plays silently."));
  world.Local<Input>().SetMobileScheme(mobile);
  world.time.targetFrameRate = fps > 0 ? int(fps) : -1;
  Preferences::OpenProfile(world);
  ApplyQuality(world, quality);

  if (!world.Scenes().LoadSceneNow(*start)) return 1;
  // The game's own scenes (the boot scene, the menu, the levels) bring their cameras.
  if (scene) AddMissingViewpoint(world);
  MouseLock::SetIsMobileControl(mobile);
  // The controls live as long as the window: keyboard and mouse always (they stand aside on a
  // mobile device), the on-screen joystick and buttons with --mobile.
  for (const char* name : {"PlayerControls", mobile ? "MobileControls" : nullptr})
    if (name && library->Template(name))
      if (GameObject* o = world.Instantiate(name)) world.DontDestroyOnLoad(o);
  bool playerSetUp = scene.has_value();  // a plain scene has no game settings
  bool levelStarted = !level;            // the menu starts levels otherwise

  // A scripted drive runs on a simulated clock, so a given frame shows the same moment of it
  // however fast the machine draws.
  RealClock realClock;
  SimulatedClock simulatedClock(60);
  FrameClock& clock =
      drive || driveCar || die ? static_cast<FrameClock&>(simulatedClock) : realClock;
  ScriptedDrive script;
  ScriptedCarDrive carScript;
  ScriptedDeath deathScript;
  const int64_t saveFrame = int64_t(frames);
  const ApplicationQuitRequest& quit = world.Local<ApplicationQuitRequest>();
  for (int64_t frame = 1; !window->QuitRequested() && !quit.requested; ++frame) {
    world.Frame(clock.NextFrame(world));
    if (!playerSetUp) playerSetUp = SetUpWindowPlayer();
    if (!levelStarted) {
      LevelStart started = StartLevel(*level);
      if (started == LevelStart::Unknown) return 2;
      levelStarted = started == LevelStart::Started;
    }
    CharacterSystem* mine = FollowLocalCharacter(world, thirdPerson);
    if (drive) script.Frame(mine, frame);
    if (world.Local<Input>().GetKeyDown(Key::F9)) CycleQuality(world);
    if (driveCar) carScript.Frame(mine, frame);
    if (die) deathScript.Frame(mine, frame);
    if (screenshot && frame == saveFrame) window->CaptureNextFrame();
    window->Present();
    if (screenshot && frame == saveFrame) {
      if (!WritePng(*screenshot, window->LastCapture(), error)) {
        std::fprintf(stderr, "kelto play: %s\n", error.c_str());
        return 1;
      }
      std::fprintf(stderr, "kelto play: saved frame %lld to %s\n", static_cast<long long>(frame),
                   screenshot->c_str());
      break;
    }
  }
  world.Quit();
  return 0;
}

}  // namespace kelto
