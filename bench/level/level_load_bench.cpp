// Loading a level without a window: the scene's objects, its terrain and props, and its first
// frame, in which the NavMeshSurface bakes the navigation mesh or loads it from the cache.
//   Load/<scene>/cached   the mesh is in the cache (a player's second start)
//   Load/<scene>/bake     the cache is empty (the first start after a change of the level)
// Counters: bake_s (the bake or cache load alone), tiles, polygons, objects.
// Run pinned away from the cores others time on, e.g. `taskset -c 2-9 bench_level_load`;
// the navigation cache goes to a temporary profile, never the user's.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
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

void Load(benchmark::State& state, const char* scene, bool cached) {
  fs::path profile = Profile();
  auto library = Library();
  std::size_t objects = 0;
  auto once = [&] {
    World world(library);
    World::Scope scope(world);
    bool ok = world.Scenes().LoadSceneNow(scene);
    world.Frame(1.0f / 60);
    objects = world.ObjectCount();
    return ok ? NavigationWorld::Of(world).LastBake() : NavBakeReport{};
  };
  if (cached) once();  // fills the cache
  NavBakeReport report;
  double bake = 0;
  for (auto _ : state) {
    if (!cached) {
      state.PauseTiming();
      fs::remove_all(profile / "navmesh");
      state.ResumeTiming();
    }
    report = once();
    bake += report.seconds;
    if (!report.ok || report.fromCache != cached) {
      state.SkipWithError(report.ok ? "the cache was not used as meant" : "no navigation mesh");
      break;
    }
  }
  state.counters["bake_s"] = bake / double(std::max<int64_t>(1, state.iterations()));
  state.counters["tiles"] = report.tiles;
  state.counters["polygons"] = report.polygons;
  state.counters["objects"] = double(objects);
}

void LoadBattleRoyaleCached(benchmark::State& state) {
  Load(state, "battleroyale", true);
}
void LoadBattleRoyaleBake(benchmark::State& state) {
  Load(state, "battleroyale", false);
}
BENCHMARK(LoadBattleRoyaleCached)->Name("Load/battleroyale/cached")->Unit(benchmark::kMillisecond);
BENCHMARK(LoadBattleRoyaleBake)
    ->Name("Load/battleroyale/bake")
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelto

BENCHMARK_MAIN();
