#include <sys/resource.h>

#include <chrono>
#include <cstdio>

#include "apps/kelto/client_config.h"
#include "apps/kelto/command_line.h"
#include "apps/kelto/level_choice.h"
#include "apps/kelto/match_report.h"
#include "apps/kelto/menu_character.h"
#include "apps/kelto/register_types.h"
#include "core/game_manager.h"
#include "core/kelto.h"
#include "core/level_manager.h"
#include "network/game_network.h"
#include "platform/animation/animator.h"
#include "platform/engine/content.h"
#include "platform/engine/frame_clock.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/world.h"
#include "platform/store/preference_store.h"

namespace kelto {

namespace {

struct RunSummary {
  std::string scene;
  std::string room;
  std::string level;
  int players = 0;
  int peakPlayers = 0;
  int characters = 0;  // objects tagged "Player" on this peer at the end
  int64_t frames = 0;
  double simulatedSeconds = 0;
  double wallSeconds = 0;
  double frameSeconds = 0;  // spent inside World::Frame: the real-time pacing's waits left out
  std::size_t objects = 0;
  long peakMemoryKiB = 0;
};

long PeakMemoryKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;  // KiB on Linux
}

void PrintSummary(const RunSummary& s, bool json) {
  double frameMicros = s.frames ? s.frameSeconds * 1e6 / double(s.frames) : 0;
  if (json) {
    std::printf(
        "{\"scene\": \"%s\", \"room\": \"%s\", \"level\": \"%s\", \"players\": %d, "
        "\"peak_players\": %d, \"characters\": %d, \"frames\": %lld, \"simulated_seconds\": %.3f, "
        "\"wall_seconds\": %.3f, \"mean_frame_us\": %.1f, \"objects\": %zu, "
        "\"peak_memory_kib\": %ld}\n",
        s.scene.c_str(), s.room.c_str(), s.level.c_str(), s.players, s.peakPlayers, s.characters,
        static_cast<long long>(s.frames), s.simulatedSeconds, s.wallSeconds, frameMicros, s.objects,
        s.peakMemoryKiB);
    return;
  }
  std::printf("scene              %s\n", s.scene.c_str());
  if (!s.level.empty()) std::printf("level              %s\n", s.level.c_str());
  if (!s.room.empty()) std::printf("room               %s\n", s.room.c_str());
  if (!s.level.empty())
    std::printf("players            %d (most at once: %d), %d characters\n", s.players,
                s.peakPlayers, s.characters);
  std::printf("frames             %lld\n", static_cast<long long>(s.frames));
  std::printf("simulated time     %.2f s\n", s.simulatedSeconds);
  std::printf("wall time          %.3f s (%.0fx real time)\n", s.wallSeconds,
              s.wallSeconds > 0 ? s.simulatedSeconds / s.wallSeconds : 0.0);
  std::printf("mean frame cost    %.1f us\n", frameMicros);
  std::printf("objects at the end %zu\n", s.objects);
  std::printf("peak memory        %ld KiB\n", s.peakMemoryKiB);
}

bool ParseServer(const std::string& text, std::string& host, uint16_t& port) {
  std::size_t colon = text.rfind(':');
  host = text.substr(0, colon);
  if (colon == std::string::npos) return !host.empty();
  auto number = ParseNumber<int>(text.substr(colon + 1));
  if (!number || *number < 1 || *number > 65535 || host.empty()) return false;
  port = uint16_t(*number);
  return true;
}

}  // namespace

// `kelto match --headless`: runs a world without a window, on a simulated clock as fast as the
// CPU allows (--fast) or in real time, with progress on stderr and a summary at the end. It
// plays a level from the main menu offline (the default) or online through a server, or steps
// any scene (--scene).
int RunMatch(int argc, char** argv) {
  CommandLine line(argc, argv, 1);
  bool headless = line.Flag("headless");
  bool fast = line.Flag("fast");
  bool realtimeFlag = line.Flag("realtime");
  bool offlineFlag = line.Flag("offline");
  bool json = line.Flag("json");
  auto scene = line.Option("scene");
  auto server = line.Option("server");
  auto level = line.Option("level");
  auto mode = line.Option("mode");
  auto probeUrl = line.Option("probe-url");
  auto name = line.Option("name");
  auto character = line.Option("character");
  auto configFile = line.Option("config");
  double seconds = line.Number("seconds", 30);
  double frameRate = line.Number("fps", 60);
  double seed = line.Number("seed", 1);
  if (!line.Finish("match")) return 2;
  if (configFile) {
    ClientConfig config;
    std::string error;
    if (!ReadClientConfig(*configFile, config, error)) {
      std::fprintf(stderr, "kelto match: %s\n", error.c_str());
      return 2;
    }
    if (!server && !offlineFlag && !scene) server = config.server;
    if (!probeUrl) probeUrl = config.probeUrl;
    if (!name) name = config.name;
  }
  if (!headless) {
    std::fprintf(stderr,
                 "kelto match: only --headless runs exist; the windowed game is `kelto play`\n");
    return 2;
  }
  if (mode) {
    std::fprintf(stderr,
                 "kelto match: choosing a mode with --mode: the match modes have not landed yet; a "
                 "level plays its own match object\n");
    return 2;
  }
  if ((server && offlineFlag) || (scene && (server || level))) {
    std::fprintf(stderr,
                 "kelto match: --scene, --offline and --server HOST:PORT exclude each other\n");
    return 2;
  }
  if (seconds <= 0 || frameRate <= 0) {
    std::fprintf(stderr, "kelto match: --seconds and --fps must be positive\n");
    return 2;
  }
  std::string host;
  uint16_t port = 5055;
  if (server && !ParseServer(*server, host, port)) {
    std::fprintf(stderr, "kelto match: --server expects HOST:PORT, not \"%s\"\n", server->c_str());
    return 2;
  }
  if (fast && realtimeFlag) {
    std::fprintf(stderr, "kelto match: choose --fast or --realtime (the default)\n");
    return 2;
  }
  const bool realtime = !fast;

  RegisterAllTypes();
  std::vector<std::string> errors;
  auto library = ContentLibrary::Load(ContentLibrary::DefaultDirectory(), errors);
  for (auto& e : errors) Log::Error(Cat("[Content] ", e));
  World world(library);
  world.random.Seed(uint64_t(seed));
  world.Local<AnimationSettings>().writePoses = false;  // nobody sees the poses
  Preferences::OpenProfile(world);
  if (probeUrl) world.Local<NetworkProbeSettings>().url = *probeUrl;
  ReportEvents(world);

  const std::string startScene = scene ? *scene : std::string("mainmenu");
  {
    World::Scope scope(world);
    if (!world.Scenes().LoadSceneNow(startScene)) return 1;
    // The server is known before the first frame, so whichever connects first (the runner or
    // the internet probe) connects there.
    GameNetwork* network = Kelto::Current().gameNetwork.Get();
    if (server && network) {
      network->masterAddress = host;
      network->masterPort = port;
    }
  }

  SimulatedClock simulated{float(frameRate)};
  RealClock real;
  FrameClock& clock = realtime ? static_cast<FrameClock&>(real) : simulated;
  world.time.targetFrameRate = realtime ? int(frameRate) : -1;
  // Network deadlines count real seconds even when the frames run faster than real time:
  // the server and the other players do not.
  const auto start = std::chrono::steady_clock::now();
  auto realSeconds = [start] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  world.Local<NetworkDeadlineClock>().now = realSeconds;

  // Playing a level: start it once the menu's managers have started.
  enum class Step { None, Start, WaitForLobby, Playing } step = scene ? Step::None : Step::Start;
  int levelIndex = 0;
  std::string levelScene;
  RunSummary summary;
  constexpr double kConnectSeconds = 10;
  double connectDeadline = 0;
  bool everConnected = false;
  std::optional<double> joinedRoomAt;  // game time of the first room joined
  std::string failure;
  if (!scene) {
    World::Scope scope(world);
    RoomNetworkEvents& events = RoomNetworkEvents::Current();
    events.onConnectedToMaster.Subscribe([&] { everConnected = true; });
    events.onJoinedRoom.Subscribe([&] {
      if (!joinedRoomAt) joinedRoomAt = world.time.time;
    });
    events.onConnectionError.Subscribe([&](DisconnectCause cause) {
      std::string why = DescribeDisconnect(cause, host, port, everConnected,
                                           NetworkClient::Of(world).LastDisconnectMessage());
      if (joinedRoomAt)
        failure = Cat("lost the server after ", int(world.time.time - *joinedRoomAt),
                      " s of play: ", why);
      else
        failure = Cat("cannot connect: ", why);
    });
    events.onOnlineSceneLoadFailed.Subscribe([&](const std::string& sceneName) {
      failure = Cat("the level \"", summary.level, "\" could not be loaded (its scene \"",
                    sceneName, "\" is missing or broken)");
    });
  }

  CountdownPrinter countdown;
  double nextReport = 1.0;
  while (world.time.time < seconds - 1e-6 && failure.empty()) {
    const float dt = clock.NextFrame(world);
    const double frameStart = realSeconds();
    world.Frame(dt);
    summary.frameSeconds += realSeconds() - frameStart;
    World::Scope scope(world);
    Kelto& kelto = Kelto::Current();
    GameNetwork* network = kelto.gameNetwork.Get();
    if (step == Step::Start) {
      LevelManager* levels = kelto.levelManager.Get();
      if (!network || !levels) {
        std::fprintf(stderr,
                     "kelto match: the scene \"%s\" has no game network and level manager\n",
                     startScene.c_str());
        return 1;
      }
      auto found = FindLevel(*levels, level.value_or("0"));
      if (!found) {
        std::fprintf(stderr, "kelto match: no level \"%s\"\n", level.value_or("0").c_str());
        return 2;
      }
      levelIndex = *found;
      if (character) {
        std::string error;
        if (!PlayRosterCharacter(world, *character, error)) {
          std::fprintf(stderr, "kelto match: %s\n", error.c_str());
          return 2;
        }
      } else if (GameManager* game = kelto.gameManager.Get()) {
        game->UserName = name ? *name : Cat("Player-", NewSessionUserId().substr(8, 4));
      }
      summary.level = levels->GetLevel(levelIndex)->LevelName;
      levelScene = levels->GetLevel(levelIndex)->SceneName;
      if (server) {
        if (NetworkClient::Of(world).State() == ClientState::Disconnected)
          network->ConnectToMaster();
        connectDeadline = realSeconds() + kConnectSeconds;
        step = Step::WaitForLobby;
      } else {
        network->StartGame(levelIndex, false);
        step = Step::Playing;
      }
    } else if (step == Step::WaitForLobby) {
      NetworkClient& net = NetworkClient::Of(world);
      if (net.InLobby()) {
        network->StartGame(levelIndex, true);
        step = Step::Playing;
      } else if (realSeconds() > connectDeadline && failure.empty()) {
        failure = Cat("cannot connect: no answer from ", host, ":", port, " within ",
                      int(kConnectSeconds), " s — is kelto-server running?");
      }
    }
    if (network) countdown.Update(*network);
    if (const NetRoom* room = NetworkClient::Of(world).CurrentRoom()) {
      summary.room = room->name;
      summary.players = room->PlayerCount();
      summary.peakPlayers = std::max(summary.peakPlayers, summary.players);
      // The world as it stood in the room: a lost server sends the run back to the menu.
      summary.scene = world.Scenes().ActiveSceneName();
      summary.objects = world.ObjectCount();
      summary.characters = int(world.FindGameObjectsWithTag("Player").size());
    }
    if (world.time.time >= nextReport) {
      std::fprintf(stderr, "[match] %s: %.0f s, frame %lld, %zu objects\n",
                   world.Scenes().ActiveSceneName().c_str(), world.time.time,
                   static_cast<long long>(world.time.frameCount), world.ObjectCount());
      nextReport += seconds >= 60 ? 10.0 : 1.0;
    }
  }
  // A level run that ends without its level, or online without a room, did not do its job.
  if (failure.empty() && !scene) {
    if (server && !joinedRoomAt)
      failure = Cat("never got into a room on ", host, ":", port, " in ", seconds, " s of the run");
    else if (!server && world.Scenes().ActiveSceneName() != levelScene)
      failure = Cat("the level \"", summary.level, "\" was not loaded (still in \"",
                    world.Scenes().ActiveSceneName(), "\")");
  }
  if (failure.empty() || !joinedRoomAt) {
    summary.scene = world.Scenes().ActiveSceneName();
    summary.objects = world.ObjectCount();
    summary.characters = int(world.FindGameObjectsWithTag("Player").size());
  }
  summary.frames = world.time.frameCount;
  summary.simulatedSeconds = world.time.time;
  summary.wallSeconds = realSeconds();
  summary.peakMemoryKiB = PeakMemoryKiB();
  {
    World::Scope scope(world);
    world.Quit();
    NetworkClient::Of(world).Disconnect();
  }
  // The summary comes even after a failure: what the run did until then is worth having.
  PrintSummary(summary, json);
  std::fflush(stdout);  // the summary before the verdict, where both go to one place
  if (!failure.empty()) {
    std::fprintf(stderr, "kelto match: %s\n", failure.c_str());
    return 1;
  }
  return 0;
}

}  // namespace kelto
