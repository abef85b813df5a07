// The cost of one shot on one peer: a 12-pellet shotgun shot (spread 20, penetration 3, 100
// units) fired into a level of 2,000 static boxes and 50 characters with three hit boxes each.
// Every peer traces every shot, so this is paid once per shot fired by anyone in the room.
// Run: build/bench/weapons/bench_weapons
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "characters/damage_manager.h"
#include "characters/fps_ray_active.h"
#include "characters/register_damage.h"
#include "core/register.h"
#include "items/register.h"
#include "network/register.h"
#include "platform/audio/register.h"
#include "platform/engine/content.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/strings.h"
#include "platform/engine/world.h"
#include "platform/net/network_client.h"
#include "platform/physics/physics.h"
#include "platform/physics/register.h"
#include "platform/render/register.h"
#include "weapons/register.h"

namespace kelto {
namespace {

constexpr int kBoxes = 2000;
constexpr int kCharacters = 50;

Value Json(const std::string& text) {
  Value v;
  std::string error;
  ParseJson(text, v, error);
  return v;
}

// The shooter stands at the origin looking along +z. The characters stand in a wedge ahead of
// it (most pellets reach one, and penetrate into the ones behind); the boxes are scattered over
// a 200 × 200 area around it, some of them in the line of fire.
struct Bench {
  Bench() : library(std::make_shared<ContentLibrary>()), world(library), scope(world) {
    RegisterCoreTypes();
    RegisterNetworkTypes();
    RegisterDamageTypes();
    RegisterItemTypes();
    RegisterWeaponTypes();
    RegisterPhysicsTypes();
    RegisterAudioTypes();
    RegisterRenderTypes();
    library->AddTemplate("Character", Json(R"({"name": "Character", "components": [
        {"type": "NetworkView"}, {"type": "DamageManager", "fields": {"HPmax": 255}}],
      "children": [
        {"name": "Legs", "position": [0, 0.5, 0], "components": [
          {"type": "BoxCollider", "fields": {"Size": [0.5, 1, 0.3]}},
          {"type": "HitMark", "fields": {"DamageMult": 0.5}}]},
        {"name": "Chest", "position": [0, 1.3, 0], "components": [
          {"type": "BoxCollider", "fields": {"Size": [0.6, 0.6, 0.3]}}, {"type": "HitMark"}]},
        {"name": "Head", "position": [0, 1.8, 0], "components": [
          {"type": "BoxCollider", "fields": {"Size": [0.3, 0.3, 0.3]}},
          {"type": "HitMark", "fields": {"DamageMult": 2}}]}]})"));
    std::mt19937 random(7);
    std::uniform_real_distribution<float> spot(-100, 100), size(0.5f, 4);
    std::string objects = R"({"name": "Managers", "components": [{"type": "KeltoManager"}]},
        {"name": "Shooter", "components": [{"type": "FPSRayActive"}]})";
    for (int i = 0; i < kBoxes; ++i) {
      float x = spot(random), z = spot(random);
      if (std::abs(x) < 2 && std::abs(z) < 2) x += 5;  // keep the muzzle clear
      objects += Cat(R"(, {"name": "Box", "position": [)", x, ", ", size(random) / 2, ", ", z,
                     R"(], "components": [{"type": "BoxCollider", "fields": {"Size": [)",
                     size(random), ", ", size(random), ", ", size(random), "]}}]}");
    }
    library->AddScene("level", Json(Cat(R"({"objects": [)", objects, "]}")));
    world.Scenes().LoadSceneNow("level");
    NetworkClient& net = NetworkClient::Of(world);
    net.SetOfflineMode(true);
    net.JoinRandomRoom();
    for (int i = 0; i < kCharacters; ++i) {
      float z = 4 + float(i / 5) * 3, x = (float(i % 5) - 2) * 0.4f;
      characters.push_back(
          net.Instantiate("Character", {x, 0, z}, QuatIdentity)->GetComponent<DamageManager>());
    }
    for (int i = 0; i < 3; ++i) world.Frame(1.0f / 60);
    shooter = world.Find("Shooter")->GetComponent<FPSRayActive>();
  }
  void Heal() {
    for (DamageManager* c : characters) c->SetHP(255);
  }

  LogCapture log;  // keeps the bench quiet
  std::shared_ptr<ContentLibrary> library;
  World world;
  World::Scope scope;
  std::vector<DamageManager*> characters;
  FPSRayActive* shooter = nullptr;
};

void BM_ShotgunShot(benchmark::State& state) {
  Bench bench;
  uint8_t seed = 1;
  int shots = 0, hits = 0;
  for (auto _ : state) {
    // Chest height, a little low and to the side, as a player aims.
    bool hit = bench.shooter->ShootRay({0, 1.4f, 0}, {0.01f, -0.005f, 1}, 12, 20, seed, 1, 100, 3,
                                       2000001, 0);
    benchmark::DoNotOptimize(hit);
    hits += hit;
    seed = uint8_t(seed % 255 + 1);
    if (++shots % 8 == 0) {  // no character may die: a dead one has no hit boxes
      state.PauseTiming();
      bench.Heal();
      state.ResumeTiming();
    }
  }
  state.counters["hit_shots"] = benchmark::Counter(hits, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ShotgunShot)->Unit(benchmark::kMicrosecond);

// The same shot with nothing on the rays' way but the level: the ray casts alone.
void BM_ShotgunShotIntoTheSky(benchmark::State& state) {
  Bench bench;
  uint8_t seed = 1;
  for (auto _ : state) {
    bool hit =
        bench.shooter->ShootRay({0, 1.4f, 0}, {0, 1, 0}, 12, 20, seed, 1, 100, 3, 2000001, 0);
    benchmark::DoNotOptimize(hit);
    seed = uint8_t(seed % 255 + 1);
  }
}
BENCHMARK(BM_ShotgunShotIntoTheSky)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kelto

namespace kelto {
namespace {
// One physics cast along the shot's line, of 8, 16 and 100 units: what the narrow phase
// charges per collider a ray passes (the shot pays it for every pellet and stretch).
void BM_RaycastAllAlongTheShot(benchmark::State& state) {
  Bench bench;
  PhysicsWorld& physics = PhysicsWorld::Of(bench.world);
  size_t n = 0;
  for (auto _ : state) {
    auto hits = physics.RaycastAll({0, 1.4f, 0}, {0.01f, -0.005f, 1}, float(state.range(0)));
    n = hits.size();
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hits"] = double(n);
}
BENCHMARK(BM_RaycastAllAlongTheShot)->Arg(8)->Arg(16)->Arg(100)->Unit(benchmark::kMicrosecond);
}  // namespace
}  // namespace kelto

BENCHMARK_MAIN();
