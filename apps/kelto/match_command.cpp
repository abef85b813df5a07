#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>

#include "apps/kelto/client_config.h"
#include "apps/kelto/command_line.h"
#include "apps/kelto/frame_cost.h"
#include "apps/kelto/level_choice.h"
#include "apps/kelto/match_report.h"
#include "apps/kelto/match_watch.h"
#include "apps/kelto/menu_character.h"
#include "apps/kelto/register_types.h"
#include "apps/kelto/stand_in_player.h"
#include "battleroyale/battle_royale_game_play.h"
#include "bots/enemy_spawner.h"
#include "core/game_manager.h"
#include "core/kelto.h"
#include "core/level_manager.h"
#include "match/network_gameplay_manager.h"
#include "network/game_network.h"
#include "platform/animation/animator.h"
#include "platform/engine/content.h"
#include "platform/engine/frame_clock.h"
#include "platform/engine/frame_profile.h"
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
  int characters = 0;   // objects tagged "Player" on this peer at the end
  bool master = false;  // this peer was the room's master client when it last was in the room
  int64_t frames = 0;
  double simulatedSeconds = 0;
  double wallSeconds = 0;
  double frameSeconds = 0;  // spent inside World::Frame: the real-time pacing's waits left out
  std::size_t objects = 0;
  long peakMemoryKiB = 0;
  uint64_t bytesSent = 0, bytesReceived = 0;  // to and from the server (online runs)
  std::optional<MatchOutcome> match;          // level runs
  std::vector<SubsystemCost> costs;
};

long PeakMemoryKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;  // KiB on Linux
}

// A JSON string: quotes, backslashes and control characters escaped.
std::string JsonText(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04x", c);
      out += code;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// The match's part of the summary: the same for the same seed, unlike the run's timings.
void PrintMatchJson(const MatchOutcome& m) {
  std::printf(
      ", \"winner\": %s, \"match_started\": %s, \"match_ended\": %s, "
      "\"duration_seconds\": %.2f, \"local_player\": %s, \"local_rank\": %d, \"alive\": %d, "
      "\"kills\": [",
      JsonText(m.winner).c_str(), m.started ? "true" : "false", m.ended ? "true" : "false",
      m.started ? m.endedAt - m.startedAt : 0.0, JsonText(m.localName).c_str(), m.localRank,
      m.alive);
  for (std::size_t i = 0; i < m.kills.size(); ++i)
    std::printf("%s{\"name\": %s, \"kills\": %d, \"deaths\": %d}", i ? ", " : "",
                JsonText(m.kills[i].name).c_str(), m.kills[i].kills, m.kills[i].deaths);
  std::printf("]");
}

void PrintMatchText(const MatchOutcome& m) {
  std::printf("winner             %s\n",
              !m.winner.empty() ? m.winner.c_str()
              : m.ended         ? "none (no single survivor)"
                                : "none yet (the match had not ended when the run stopped)");
  if (m.started)
    std::printf("match duration     %.1f s of game time%s\n", m.endedAt - m.startedAt,
                m.ended ? "" : " (not ended)");
  else
    std::printf("match duration     the battle never started\n");
  std::string rank = m.localRank > 0 ? Cat(m.localRank) : std::string("not ranked (still in)");
  std::printf("local player       %s, rank %s\n", m.localName.c_str(), rank.c_str());
  std::printf("alive at the end   %d\n", m.alive);
  // Those who killed, most first (the JSON lists every character).
  std::string killers;
  for (const CharacterKills& k : m.kills)
    if (k.kills > 0) killers += Cat(killers.empty() ? "" : ", ", k.name, " ", k.kills);
  std::printf("kills              %s (%zu characters)\n",
              killers.empty() ? "nobody killed" : killers.c_str(), m.kills.size());
}

// Bytes a second of the run's wall time: the server and the network keep real time.
double PerSecond(uint64_t bytes, const RunSummary& s) {
  return s.wallSeconds > 0 ? double(bytes) / s.wallSeconds : 0.0;
}

void PrintSummary(const RunSummary& s, bool json) {
  double frameMicros = s.frames ? s.frameSeconds * 1e6 / double(s.frames) : 0;
  if (json) {
    std::printf(
        "{\"scene\": %s, \"room\": %s, \"level\": %s, \"players\": %d, "
        "\"peak_players\": %d, \"characters\": %d, \"frames\": %lld, \"simulated_seconds\": %.3f, "
        "\"wall_seconds\": %.3f, \"mean_frame_us\": %.1f, \"objects\": %zu, "
        "\"peak_memory_kib\": %ld, \"master\": %s",
        JsonText(s.scene).c_str(), JsonText(s.room).c_str(), JsonText(s.level).c_str(), s.players,
        s.peakPlayers, s.characters, static_cast<long long>(s.frames), s.simulatedSeconds,
        s.wallSeconds, frameMicros, s.objects, s.peakMemoryKiB, s.master ? "true" : "false");
    std::printf(
        ", \"bytes_sent\": %llu, \"bytes_received\": %llu, \"bytes_up_per_s\": %.0f, "
        "\"bytes_down_per_s\": %.0f",
        static_cast<unsigned long long>(s.bytesSent),
        static_cast<unsigned long long>(s.bytesReceived), PerSecond(s.bytesSent, s),
        PerSecond(s.bytesReceived, s));
    std::printf(", \"frame_cost_us\": {");
    for (std::size_t i = 0; i < s.costs.size(); ++i)
      std::printf("%s%s: %.1f", i ? ", " : "", JsonText(s.costs[i].name).c_str(),
                  s.costs[i].micros);
    std::printf("}");
    if (s.match) PrintMatchJson(*s.match);
    std::printf("}\n");
    return;
  }
  std::printf("scene              %s\n", s.scene.c_str());
  if (!s.level.empty()) std::printf("level              %s\n", s.level.c_str());
  if (!s.room.empty()) std::printf("room               %s\n", s.room.c_str());
  if (!s.level.empty())
    std::printf("players            %d (most at once: %d), %d characters\n", s.players,
                s.peakPlayers, s.characters);
  if (s.match) PrintMatchText(*s.match);
  std::printf("frames             %lld\n", static_cast<long long>(s.frames));
  std::printf("simulated time     %.2f s\n", s.simulatedSeconds);
  std::printf("wall time          %.3f s (%.0fx real time)\n", s.wallSeconds,
              s.wallSeconds > 0 ? s.simulatedSeconds / s.wallSeconds : 0.0);
  std::printf("mean frame cost    %.1f us (the work of a frame, without waiting for the next)\n",
              frameMicros);
  for (const SubsystemCost& cost : s.costs)
    std::printf("  %-19s %.1f us\n", cost.name.c_str(), cost.micros);
  if (s.bytesSent || s.bytesReceived)
    std::printf("network            up %.0f B/s, down %.0f B/s (%llu and %llu bytes)\n",
                PerSecond(s.bytesSent, s), PerSecond(s.bytesReceived, s),
                static_cast<unsigned long long>(s.bytesSent),
                static_cast<unsigned long long>(s.bytesReceived));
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

// Levels whose match is the plain one place no bots of their own: the runner shares --bots
// among the level's bot spawners, as team deathmatch shares its bot number. A game mode's match
// reads GameManager::BotNumber itself.
void ShareBotsAmongSpawners(World& world, int bots) {
  NetworkGameplayManager* match = Kelto::Current().NetworkGameplay.Get();
  if (!match || &match->Type() != &NetworkGameplayManager::StaticType()) return;
  std::vector<EnemySpawner*> spawners;
  for (GameObject* object : world.AllObjects())
    if (auto* spawner = object->GetComponent<EnemySpawner>()) spawners.push_back(spawner);
  if (spawners.empty()) return;
  for (EnemySpawner* spawner : spawners)
    spawner->MaxObject = int(double(bots) / double(spawners.size()));
  // What truncation leaves over goes to the first spawners, so the count is the one asked for.
  for (int i = 0; i < bots % int(spawners.size()); ++i) ++spawners[std::size_t(i)]->MaxObject;
  std::fprintf(stderr, "[match] %d bots shared among the level's %zu bot spawners\n", bots,
               spawners.size());
}

// A battle royale level's match: --bots sets how many bots fill it (its room's places are kept
// for players, so the target it fills up to is raised by them), and --zone-time runs the
// shrinking zone at a fraction of its time for a shorter match: its stages (their wait and
// their shrinking) and its damage ticks alike, so that each stage still deals its damage and
// the characters the zone catches at different moments fall at different moments, rather than
// all in one of a few coarse ticks. Every peer applies both, so a master that takes over runs
// the same match.
bool ConfigureBattleRoyale(World& world, int bots, double zoneTime) {
  auto* match = dynamic_cast<BattleRoyaleGamePlay*>(Kelto::Current().NetworkGameplay.Get());
  if (!match) return false;
  if (bots >= 0) {
    const NetRoom* room = NetworkClient::Of(world).CurrentRoom();
    int places = room ? room->maxPlayers : 0;
    match->fillBots = bots > places ? bots + places : bots;
  }
  for (DeadArea& stage : match->DeadAreas) {
    stage.Time = float(stage.Time * zoneTime);
    stage.EscapeTime = float(stage.EscapeTime * zoneTime);
  }
  match->DamageEvery *= zoneTime;
  std::fprintf(stderr, "[match] battle royale: %s bots, the zone's stages at %g of their time\n",
               bots >= 0 ? Cat(bots).c_str() : "the level's", zoneTime);
  return true;
}

constexpr const char* kMatchHelp = R"(Usage: kelto match --headless [options]

Plays a level without a window, from the main menu: offline in a local room (the default) or
online through matchmaking on a server, from the count-down to the match's end. Progress goes
to stderr (the stage, each kill, a line every few seconds of game time with the players alive
and the zone's next shrink); at the end a summary (winner, duration, kills per character, the
local player's rank, frames, the frame cost per subsystem) on stdout. The local player's
character is driven by the bot brain through the same controls a person uses.

Options (an option given twice means the later one):
  --offline               play offline in a local room (the default)
  --server HOST:PORT      play online through matchmaking on this room server
  --level NAME|INDEX      the level (default: the first)
  --bots N                bots in the match (levels without a mode of their own share them
                          among their bot spawners)
  --zone-time F           a battle royale's zone runs F times as long, its stages and its
                          damage ticks (0 < F <= 1; e.g. 0.1 for a short match); the count-down
                          to the aeroplane stays
  --seconds S             stop after S seconds of game time at the latest (default 1800; 30
                          with --scene); a match that ends stops the run a few seconds later
  --fast                  a fixed step as fast as the machine goes, instead of real time
                          (network deadlines still count real seconds)
  --fps F                 frames a second (default: one per physics step with --fast, else
                          60)
  --seed S                seeds the world's random numbers (default 1): with --fast, the same
                          seed on the same profile gives the same match and summary
  --name NAME             the player's name
  --character NAME        play the profile roster's character NAME (created when missing)
  --probe-url URL         the internet probe's address
  --config FILE           reads {"server", "probeUrl", "name"}; the command line wins
  --json                  the summary as one JSON object
  --scene NAME            step a plain scene instead of a level
  --help                  this text

Exit status: 0 when the run did its job, 1 when it cannot connect, loses the server, never gets
into a room or cannot load the level, 2 for a wrong option.
)";

}  // namespace

// `kelto match --headless`: runs a world without a window, on a simulated clock as fast as the
// CPU allows (--fast) or in real time, with progress on stderr and a summary at the end. It
// plays a level from the main menu offline (the default) or online through a server, or steps
// any scene (--scene).
int RunMatch(int argc, char** argv) {
  CommandLine line(argc, argv, 1);
  if (line.Flag("help")) {
    std::fputs(kMatchHelp, stdout);
    return 0;
  }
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
  double seconds = line.Number("seconds", scene ? 30 : 1800);
  // Without --fps: a frame per physics step on the simulated clock (frames between steps only
  // repeat work nobody sees), 60 a second in real time; chosen once the world knows its step.
  const bool fpsGiven = line.Has("fps");
  double frameRate = line.Number("fps", 0);
  double seed = line.Number("seed", 1);
  double bots = line.Number("bots", -1);
  double zoneTime = line.Number("zone-time", 1);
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
  if (seconds <= 0 || frameRate < 0 || (frameRate == 0 && fpsGiven)) {
    std::fprintf(stderr, "kelto match: --seconds and --fps must be positive\n");
    return 2;
  }
  if (bots != -1 && (bots < 0 || bots > 1000 || bots != std::floor(bots))) {
    std::fprintf(stderr, "kelto match: --bots expects a whole number from 0 to 1000\n");
    return 2;
  }
  if (!(zoneTime > 0 && zoneTime <= 1)) {
    std::fprintf(stderr, "kelto match: --zone-time expects a number above 0 and at most 1\n");
    return 2;
  }
  if (seed < 0 || seed != std::floor(seed)) {
    std::fprintf(stderr, "kelto match: --seed expects a whole number from 0 up\n");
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
  FrameProfile profile;
  world.SetFrameProfile(&profile);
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

  if (frameRate == 0)
    frameRate = fast && world.time.fixedDeltaTime > 0 ? 1.0 / world.time.fixedDeltaTime : 60.0;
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
  MatchWatch watch(5.0);
  StandInPlayer standIn;
  bool botsShared = false;
  // After the match ends, a few seconds more let the last calls (the ranks, the win) arrive.
  constexpr double kAfterTheEnd = 3;
  while (world.time.time < seconds - 1e-6 && failure.empty()) {
    if (auto since = watch.SecondsSinceEnd(world); since && *since >= kAfterTheEnd) break;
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
        // Offline, the name comes from the seeded random, so a seed repeats the whole summary.
        game->UserName = name     ? *name
                         : server ? Cat("Player-", NewSessionUserId().substr(8, 4))
                                  : Cat("Player-", world.random.Range(1000, 9999));
      }
      if (GameManager* game = kelto.gameManager.Get(); game && bots >= 0)
        game->BotNumber = int(bots);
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
      summary.master = NetworkClient::Of(world).IsMasterClient();
      summary.players = room->PlayerCount();
      summary.peakPlayers = std::max(summary.peakPlayers, summary.players);
      // The world as it stood in the room: a lost server sends the run back to the menu. The
      // character count walks every object, so it is taken once a second.
      summary.scene = world.Scenes().ActiveSceneName();
      summary.objects = world.ObjectCount();
      if (world.time.frameCount % int64_t(std::max(1.0, frameRate)) == 0)
        summary.characters = int(world.FindGameObjectsWithTag("Player").size());
    }
    if (!scene && step == Step::Playing) {
      watch.Update(world);
      standIn.Update(world);
      if (!botsShared && kelto.NetworkGameplay.Get() &&
          world.Scenes().ActiveSceneName() == levelScene) {
        botsShared = true;
        if (!ConfigureBattleRoyale(world, int(bots), zoneTime) && bots >= 0)
          ShareBotsAmongSpawners(world, int(bots));
      }
    }
    if (scene && world.time.time >= nextReport) {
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
  summary.bytesSent = NetworkClient::Of(world).Stats().bytesSent;
  summary.bytesReceived = NetworkClient::Of(world).Stats().bytesReceived;
  if (!scene) summary.match = watch.Outcome(world);
  summary.costs = CostBySubsystem(
      profile, summary.frames ? summary.frameSeconds * 1e6 / double(summary.frames) : 0);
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
