// Navigation costs: baking a 1 km × 1 km terrain with buildings (cold, and loading the cached
// result) and stepping a crowd of 50 agents.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "platform/engine/content.h"
#include "platform/engine/log.h"
#include "platform/engine/world.h"
#include "platform/nav/nav_agent.h"
#include "platform/nav/navigation.h"
#include "platform/physics/collider.h"

namespace kelto {
namespace {

namespace fs = std::filesystem;

// A repeatable test world, centred on the origin, with a cache directory that lives only as long
// as the island.
struct Island {
  explicit Island(float size, int buildings, int resolution)
      : world(std::make_shared<ContentLibrary>()), scope(world) {
    Log::SetConsoleLevel(LogLevel::Error);
    GameObject* land = world.CreateObject("Terrain");
    // Shifting by half the size centres the terrain: with size 1000 it runs from -500 to 500, the
    // range the building positions are drawn from.
    land->SetPosition({-size / 2, 0, -size / 2});
    terrain = land->AddComponent<TerrainCollider>();
    // Row-major samples that stay between 0.25 and 0.75, giving gentle slopes; the vertical Size
    // is 30 for a 1000 m island.
    std::vector<float> heights(std::size_t(resolution) * resolution);
    for (int r = 0; r < resolution; ++r)
      for (int c = 0; c < resolution; ++c)
        heights[std::size_t(r) * resolution + c] =
            0.5f + 0.25f * std::sin(c * 0.031f) * std::cos(r * 0.027f);
    terrain->Size = {size, size * 0.03f, size};
    terrain->SetHeights(resolution, heights);
    terrain->Walkable = true;
    // The fixed seed places the same buildings on every run. Adding or reordering draws below
    // changes the layout, and with it the tile and polygon counts.
    std::mt19937 rng(9);
    // The 20 m margin keeps whole buildings on the terrain: the widest, 24 by 24, reaches about 17
    // m from its centre at any yaw.
    std::uniform_real_distribution<float> pos(-size / 2 + 20, size / 2 - 20), width(6, 24),
        height(4, 16), yaw(0, 90);
    for (int i = 0; i < buildings; ++i) {
      GameObject* o = world.CreateObject("Building");
      float x = pos(rng), z = pos(rng), h = height(rng);
      // Sinks the base 1 m below the ground at the centre, so that a slope leaves less of a gap
      // under the walls. A 10 m box has its centre 4 m up. The heights must already be set for
      // HeightAt.
      o->SetPosition({x, terrain->HeightAt(x, z) + h / 2 - 1, z});
      o->SetRotation(Euler(0, yaw(rng), 0));
      o->AddComponent<BoxCollider>()->Size = {width(rng), h, width(rng)};
    }
    cache = fs::temp_directory_path() / "kelto-nav-bench";
    settings.cacheDirectory = cache;
  }
  // Each island uses the same cache path, so removing it here keeps one benchmark's bake from
  // being loaded by the next.
  ~Island() { fs::remove_all(cache); }

  World world;
  World::Scope scope;
  TerrainCollider* terrain = nullptr;
  NavMeshSettings settings;
  fs::path cache;
};

void BM_BakeCold(benchmark::State& state) {
  Island island(1000, 300, 513);
  island.settings.threads = int(state.range(0));
  NavBakeReport report;
  for (auto _ : state) {
    // Emptied before each bake, since a cached result would be loaded instead; the removal is part
    // of the timed work.
    fs::remove_all(island.cache);
    report = NavigationWorld::Of(island.world).Bake(island.settings);
  }
  state.counters["tiles"] = report.tiles;
  state.counters["polygons"] = report.polygons;
  state.counters["threads"] = island.settings.threads;
}
BENCHMARK(BM_BakeCold)->Arg(1)->Arg(8)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_BakeCached(benchmark::State& state) {
  Island island(1000, 300, 513);
  // Fills the cache, so that the timed calls with the same settings can load it; the fromCache
  // counter shows whether the last one did.
  NavigationWorld::Of(island.world).Bake(island.settings);
  NavBakeReport report;
  for (auto _ : state) report = NavigationWorld::Of(island.world).Bake(island.settings);
  state.counters["fromCache"] = report.fromCache;
  state.counters["tiles"] = report.tiles;
}
BENCHMARK(BM_BakeCached)->Unit(benchmark::kMillisecond);

void BM_Crowd50(benchmark::State& state) {
  // 101 samples over 200 m are 2 m apart, close to the 1.95 m of the 1000 m island with 513.
  Island island(200, 20, 101);
  NavigationWorld& nav = NavigationWorld::Of(island.world);
  nav.Bake(island.settings);
  std::vector<NavMeshAgent*> agents;
  for (int i = 0; i < 50; ++i) {
    GameObject* o = island.world.CreateObject("Bot");
    auto start = nav.RandomPointInRadius({0, 0, 0}, 80);
    // The random point is optional; an agent for which none is found starts at the origin.
    o->SetPosition(start ? *start : Vec3(0));
    auto* agent = o->AddComponent<NavMeshAgent>();
    agent->AvoidancePriority = island.world.random.Range(0, 100);
    agents.push_back(agent);
  }
  // Gives a new goal only to agents with no path and none pending, so moving agents are left
  // alone. If no point is found, the agent is tried again on the next call.
  auto retarget = [&] {
    for (NavMeshAgent* a : agents)
      if (!a->HasPath() && !a->PathPending())
        if (auto goal = nav.RandomPointInRadius(a->gameObject().Position(), 40))
          a->SetDestination(*goal);
  };
  // Simulates 20 steps of 0.02 s, or 0.4 s, so that the crowd is under way before timing starts.
  for (int i = 0; i < 20; ++i) {
    retarget();
    nav.StepPhysics(0.02f);
  }
  for (auto _ : state) {
    // Choosing goals is kept off the clock, so only the crowd step is measured.
    state.PauseTiming();
    retarget();
    state.ResumeTiming();
    nav.StepPhysics(0.02f);
  }
  state.SetLabel("per 50 Hz step");
}
BENCHMARK(BM_Crowd50)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kelto

BENCHMARK_MAIN();
