#include "apps/kelto/play.h"

#include <cstdio>
#include <optional>
#include <string>

#include "apps/kelto/command_line.h"
#include "apps/kelto/register_types.h"
#include "characters/character_system.h"
#include "characters/fps_controller.h"
#include "characters/mouse_lock.h"
#include "characters/player_manager.h"
#include "characters/register_controls.h"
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
#include "platform/render/register.h"
#include "platform/render/window.h"
#include "platform/store/preference_store.h"

namespace kelto {

namespace {

constexpr const char* kNoWindow =
    "kelto play: %s, so there is no window to open. Run the game without one with "
    "`kelto match --headless` (see kelto --help).\n";

// The scene to open: --scene, else the main menu (which starts the first level), else the
// project's boot scene, else the example scenes.
std::optional<std::string> StartScene(const ContentLibrary& library,
                                      const std::optional<std::string>& wanted) {
  if (wanted) {
    if (library.Scene(*wanted)) return wanted;
    std::fprintf(stderr, "kelto play: there is no scene \"%s\" under %s/scenes\n", wanted->c_str(),
                 library.Directory().string().c_str());
    return std::nullopt;
  }
  for (const std::string& name : {std::string("mainmenu"), library.Project().bootScene,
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
    world.DontDestroyOnLoad(o);
  }
}

// The camera's place behind, above and right of the look pivot in the third-person view (a
// three-quarter view from behind, where the legs' stride shows), and the point
// over the character's root it looks at (metres).
constexpr Vec3 kThirdPersonOffset{1.4f, 0.5f, -3.0f};
constexpr Vec3 kThirdPersonTarget{0, 1.1f, 0};

}  // namespace

// Stands in for the player's view (PlayerView) until the player views exist: it sits on the
// local character, so the controls' by-name "SwithView" (V) reaches it, and moves the
// stand-in camera between the eyes and a place behind and above the character.
class PlayViewStandIn : public Component {
  KELTO_COMPONENT(PlayViewStandIn, Component)
 public:
  static void Describe(TypeBuilder<PlayViewStandIn>& type) {
    type.Message("SwithView", &PlayViewStandIn::SwithView);
  }
  Handle<GameObject> eye;
  bool thirdPerson = false;

  void SwithView() { SetThirdPerson(!thirdPerson); }
  void SetThirdPerson(bool third) {
    GameObject* camera = eye.Get();
    if (!camera) return;
    thirdPerson = third;
    camera->SetLocalPosition(third ? kThirdPersonOffset : Vec3{0, 0, 0});
    camera->SetLocalRotation(QuatIdentity);
    if (third) camera->LookAt(gameObject().Position() + kThirdPersonTarget);
    // The look pitches the camera from this rest rotation, so it stays aimed at the character.
    if (auto* controls = gameObject().GetComponent<FPSController>())
      controls->cameraRest = camera->LocalRotation();
    Log::Info(third ? "[Play] Third-person view." : "[Play] First-person view.");
  }
};

namespace {

// The local player's view, until the player views (PlayerView, FPSCamera) take this over:
// once the local player's own character exists, the player manager is told about it and a
// camera is put at its look pivot (behind and above it with `thirdPerson`). Only the owner's
// character gets one, so the screen always follows the local player. Returns the character.
CharacterSystem* FollowLocalCharacter(World& world, bool thirdPerson) {
  PlayerManager* players = Kelto::Current().playerManager.Get();
  CharacterSystem* mine = nullptr;
  for (CharacterSystem* c : world.FindObjectsOfType<CharacterSystem>())
    if (c->IsMine() && !c->gameObject().IsDestroying()) mine = c;
  if (!mine) return nullptr;
  if (players && !players->PlayingCharacter) players->PlayingCharacter = mine;
  auto* controls = mine->gameObject().GetComponent<FPSController>();
  if (!controls || controls->FirstPersonCamera()) return mine;
  GameObject* pivot = mine->gameObject().Find("LookPivot");
  GameObject* eye = world.CreateObject("FPSCamera", pivot ? pivot : &mine->gameObject());
  if (!pivot) eye->SetLocalPosition({0, 1.6f, 0});
  eye->tag = "MainCamera";
  auto* camera = eye->AddComponent<Camera>();
  camera->Depth = 1;  // over the scene's own camera
  camera->NearClipPlane = 0.05f;
  eye->AddComponent<AudioListener>();
  controls->fovTemp = controls->fovTarget = camera->FieldOfView;
  Log::Info("[Play] Following the local player's character.");
  // The view switch (V) goes to the player's view; without one the stand-in answers it.
  if (!controls->PlayerView) {
    auto* view = mine->gameObject().AddComponent<PlayViewStandIn>();
    view->eye = eye;
    controls->PlayerView = view;
    if (thirdPerson) view->SetThirdPerson(true);
  }
  return mine;
}

// `--drive`: a scripted run for screenshots, timed from the first frame the local character
// exists (frames at 60 a second, the clock being simulated then): it stands for half a
// second to land, walks forward for a second, crouches, and from 2.5 s fires an attack
// animation (attack type 1, a firearm) every 0.4 s. Each step is logged with its frame.
class ScriptedDrive {
 public:
  void Frame(CharacterSystem* character, int64_t frame) {
    if (!character) return;
    if (startFrame < 0) startFrame = frame;
    double t = double(frame - startFrame) / 60.0;
    if (t >= 0.5 && t < 1.5) {
      character->MoveTo(Vector3::Forward);
      Announce(0, frame, "walking forward");
    } else if (t >= 1.5 && step < 2) {
      character->MoveTo(Vector3::Zero);
      character->Sit();
      Announce(1, frame, "crouching");
      step = 2;
    } else if (t >= 2.5 && t >= nextShot) {
      character->AttackAnimation(1);
      Announce(2, frame, "firing");
      nextShot = t + 0.4;
    }
  }

 private:
  void Announce(int which, int64_t frame, const char* what) {
    if (which < step) return;
    step = which + 1;
    Log::Info(Cat("[Play] Drive: ", what, " from frame ", frame, "."));
  }
  int64_t startFrame = -1;
  int step = 0;
  double nextShot = 0;
};

// Starts the first level offline once the main menu's managers exist. True once started (or
// when there is nothing to start).
bool StartFirstLevel() {
  Kelto& kelto = Kelto::Current();
  GameNetwork* network = kelto.gameNetwork.Get();
  if (!network || !kelto.levelManager.Get()) return false;
  if (GameManager* game = kelto.gameManager.Get(); game && game->UserName.empty())
    game->UserName = "Player";
  network->StartGame(0, false);
  Log::Info("[Play] Starting the first level offline.");
  return true;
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
  auto screenshot = line.Option("screenshot");
  auto scene = line.Option("scene");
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
  RegisterRenderTypes();
  RegisterControlTypes();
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

  if (!world.Scenes().LoadSceneNow(*start)) return 1;
  AddMissingViewpoint(world);
  MouseLock::SetIsMobileControl(mobile);
  // The controls live as long as the window: keyboard and mouse always (they stand aside on a
  // mobile device), the on-screen joystick and buttons with --mobile.
  for (const char* name : {"PlayerControls", mobile ? "MobileControls" : nullptr})
    if (name && library->Template(name))
      if (GameObject* o = world.Instantiate(name)) world.DontDestroyOnLoad(o);
  bool levelStarted = scene.has_value();  // a plain scene when one is named

  // A scripted drive runs on a simulated clock, so a given frame shows the same moment of it
  // however fast the machine draws.
  RealClock realClock;
  SimulatedClock simulatedClock(60);
  FrameClock& clock = drive ? static_cast<FrameClock&>(simulatedClock) : realClock;
  ScriptedDrive script;
  const int64_t saveFrame = int64_t(frames);
  for (int64_t frame = 1; !window->QuitRequested(); ++frame) {
    world.Frame(clock.NextFrame(world));
    if (!levelStarted) levelStarted = StartFirstLevel();
    CharacterSystem* mine = FollowLocalCharacter(world, thirdPerson);
    if (drive) script.Frame(mine, frame);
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
