#include <sys/resource.h>

#include <chrono>
#include <cstdio>

#include "apps/kelto/command_line.h"
#include "apps/kelto/register_types.h"
#include "platform/engine/content.h"
#include "platform/engine/frame_clock.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/world.h"

namespace kelto {

namespace {

struct RunSummary {
  std::string scene;
  int64_t frames = 0;
  double simulatedSeconds = 0;
  double wallSeconds = 0;
  std::size_t objects = 0;
  long peakMemoryKiB = 0;
};

long PeakMemoryKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;  // KiB on Linux
}

void PrintSummary(const RunSummary& s, bool json) {
  double frameMicros = s.frames ? s.wallSeconds * 1e6 / double(s.frames) : 0;
  if (json) {
    std::printf(
        "{\"scene\": \"%s\", \"frames\": %lld, \"simulated_seconds\": %.3f, "
        "\"wall_seconds\": %.3f, \"mean_frame_us\": %.1f, \"objects\": %zu, "
        "\"peak_memory_kib\": %ld}\n",
        s.scene.c_str(), static_cast<long long>(s.frames), s.simulatedSeconds, s.wallSeconds,
        frameMicros, s.objects, s.peakMemoryKiB);
    return;
  }
  std::printf("scene              %s\n", s.scene.c_str());
  std::printf("frames             %lld\n", static_cast<long long>(s.frames));
  std::printf("simulated time     %.2f s\n", s.simulatedSeconds);
  std::printf("wall time          %.3f s (%.0fx real time)\n", s.wallSeconds,
              s.wallSeconds > 0 ? s.simulatedSeconds / s.wallSeconds : 0.0);
  std::printf("mean frame cost    %.1f us\n", frameMicros);
  std::printf("objects at the end %zu\n", s.objects);
  std::printf("peak memory        %ld KiB\n", s.peakMemoryKiB);
}

}  // namespace

// `kelto match --headless`: runs a world without a window, on a simulated clock (as fast as the
// CPU allows) or in real time, with progress on stderr and a summary at the end.
int RunMatch(int argc, char** argv) {
  CommandLine line(argc, argv, 1);
  bool headless = line.Flag("headless");
  bool realtime = line.Flag("realtime");
  bool json = line.Flag("json");
  auto scene = line.Option("scene");
  auto mode = line.Option("mode");
  auto server = line.Option("server");
  double seconds = line.Number("seconds", 30);
  double frameRate = line.Number("fps", 60);
  double seed = line.Number("seed", 1);
  if (!line.Finish("match")) return 2;
  if (!headless) {
    std::fprintf(stderr, "kelto match: only --headless runs exist; the windowed game is `kelto play`\n");
    return 2;
  }
  if (!scene || mode || server) {
    // The match modes (battle royale, team deathmatch, sandbox) and joining a server arrive with
    // the game's own subsystems; until then a headless run steps a named scene.
    std::fprintf(stderr,
                 "kelto match: the match modes and online play have not landed yet; run a scene "
                 "headless with `kelto match --headless --scene NAME`\n");
    return 2;
  }
  if (seconds <= 0 || frameRate <= 0) {
    std::fprintf(stderr, "kelto match: --seconds and --fps must be positive\n");
    return 2;
  }

  RegisterAllTypes();
  std::vector<std::string> errors;
  auto library = ContentLibrary::Load(ContentLibrary::DefaultDirectory(), errors);
  for (auto& e : errors) Log::Error(Cat("[Content] ", e));
  World world(library);
  world.random.Seed(uint64_t(seed));
  {
    World::Scope scope(world);
    if (!world.Scenes().LoadSceneNow(*scene)) return 1;
  }

  SimulatedClock simulated{float(frameRate)};
  RealClock real;
  FrameClock& clock = realtime ? static_cast<FrameClock&>(real) : simulated;
  world.time.targetFrameRate = realtime ? int(frameRate) : -1;
  const auto start = std::chrono::steady_clock::now();
  double nextReport = 1.0;
  while (world.time.time < seconds - 1e-6) {
    world.Frame(clock.NextFrame(world));
    if (world.time.time >= nextReport) {
      std::fprintf(stderr, "[match] %s: %.0f s simulated, frame %lld, %zu objects\n",
                   scene->c_str(), world.time.time, static_cast<long long>(world.time.frameCount),
                   world.ObjectCount());
      nextReport += seconds >= 60 ? 10.0 : 1.0;
    }
  }
  RunSummary summary;
  summary.scene = *scene;
  summary.frames = world.time.frameCount;
  summary.simulatedSeconds = world.time.time;
  summary.wallSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  summary.objects = world.ObjectCount();
  summary.peakMemoryKiB = PeakMemoryKiB();
  {
    World::Scope scope(world);
    world.Quit();
  }
  PrintSummary(summary, json);
  return 0;
}

}  // namespace kelto
