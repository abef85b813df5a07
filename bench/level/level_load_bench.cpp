// Loading a level without a window: the scene's objects, its terrain and props, and its first
// frame, in which the NavMeshSurface bakes the navigation mesh or loads it from the cache.
//   Load/<scene>/cached      the mesh is in the cache (a player's second start)
//   Load/<scene>/bake        the cache is empty (the first start after a change of the level),
//                            baked at once, as an offline world does
//   Load/<scene>/background  the cache is empty and the tiles are built off the main thread, as
//                            on a peer connected to a server; frames run at 60 Hz meanwhile
// Counters: bake_s (from the start of the bake until the mesh is in use), main_cpu_s (the main
// thread's processor time over the same span), stall_ms (the longest the main thread was away
// from its loop: a frame, or starting the bake), tiles, polygons, objects.
// Run pinned away from the cores others time on, e.g. `taskset -c 2-9 bench_level_load`;
// the navigation cache goes to a temporary profile, never the user's.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "apps/kelto/register_types.h"
#include "platform/engine/content.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/world.h"
#include "platform/nav/navigation.h"

namespace kelto {
namespace {

namespace fs = std::filesystem;

std::shared_ptr<ContentLibrary> Library() {
  static std::shared_ptr<ContentLibrary> library = [] {
    Log::SetConsoleLevel(LogLevel::Error);
    RegisterAllTypes();
    std::vector<std::string> errors;
    return ContentLibrary::Load(ContentLibrary::DefaultDirectory(), errors);
  }();
  return library;
}

fs::path Profile() {
  static fs::path profile = [] {
    fs::path p = fs::temp_directory_path() / ("kelto-level-bench-" + std::to_string(getpid()));
    setenv("KELTO_HOME", p.c_str(), 1);
    return p;
  }();
  return profile;
}

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

enum class Mesh { Cached, Bake, Background };

struct LoadResult {
  NavBakeReport report;
  double mainCpu = 0;
  double stall = 0;
};

// Starts the scene's own bake in the background before its first frame (the surface is turned
// off so it does not bake again), then runs frames at 60 Hz until the mesh is in.
void BakeInBackground(World& world, LoadResult& result) {
  auto* surface = world.FindObjectOfType<NavMeshSurface>();
  if (!surface) return;
  surface->SetEnabled(false);
  NavigationWorld& nav = NavigationWorld::Of(world);
  auto start = std::chrono::steady_clock::now();
  nav.BakeInBackground(surface->ToSettings());
  result.stall = Since(start);
  constexpr auto kFrame = std::chrono::microseconds(16667);
  while (nav.IsBaking()) {
    auto frameStart = std::chrono::steady_clock::now();
    world.Frame(1.0f / 60);
    result.stall = std::max(result.stall, Since(frameStart));
    std::this_thread::sleep_until(frameStart + kFrame);
  }
}

void Load(benchmark::State& state, const char* scene, Mesh mesh) {
  fs::path profile = Profile();
  auto library = Library();
  std::size_t objects = 0;
  auto once = [&] {
    World world(library);
    World::Scope scope(world);
    LoadResult result;
    if (!world.Scenes().LoadSceneNow(scene)) return result;
    double cpu = ThreadCpuSeconds();
    if (mesh == Mesh::Background) BakeInBackground(world, result);
    auto frameStart = std::chrono::steady_clock::now();
    world.Frame(1.0f / 60);
    result.stall = std::max(result.stall, Since(frameStart));
    result.mainCpu = ThreadCpuSeconds() - cpu;
    objects = world.ObjectCount();
    result.report = NavigationWorld::Of(world).LastBake();
    return result;
  };
  bool cached = mesh == Mesh::Cached;
  if (cached) once();  // fills the cache
  LoadResult result;
  double bake = 0, mainCpu = 0, stall = 0;
  for (auto _ : state) {
    if (!cached) {
      state.PauseTiming();
      fs::remove_all(profile / "navmesh");
      state.ResumeTiming();
    }
    result = once();
    bake += result.report.seconds;
    mainCpu += result.mainCpu;
    stall = std::max(stall, result.stall);
    if (!result.report.ok || result.report.fromCache != cached) {
      state.SkipWithError(result.report.ok ? "the cache was not used as meant"
                                           : "no navigation mesh");
      break;
    }
  }
  double n = double(std::max<int64_t>(1, state.iterations()));
  state.counters["bake_s"] = bake / n;
  state.counters["main_cpu_s"] = mainCpu / n;
  state.counters["stall_ms"] = stall * 1000;
  state.counters["tiles"] = result.report.tiles;
  state.counters["polygons"] = result.report.polygons;
  state.counters["objects"] = double(objects);
}

void LoadBattleRoyaleCached(benchmark::State& state) {
  Load(state, "battleroyale", Mesh::Cached);
}
void LoadBattleRoyaleBake(benchmark::State& state) {
  Load(state, "battleroyale", Mesh::Bake);
}
void LoadBattleRoyaleBackground(benchmark::State& state) {
  Load(state, "battleroyale", Mesh::Background);
}
BENCHMARK(LoadBattleRoyaleCached)->Name("Load/battleroyale/cached")->Unit(benchmark::kMillisecond);
BENCHMARK(LoadBattleRoyaleBake)
    ->Name("Load/battleroyale/bake")
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(LoadBattleRoyaleBackground)
    ->Name("Load/battleroyale/background")
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelto

BENCHMARK_MAIN();
