// Physics costs on a battle-royale sized level: a 1 km terrain with 2,000 static boxes.
//   BM_RaycastFirstHit / BM_RaycastAll   cost per ray (shots, ground drops, sight lines)
//   BM_Controllers50                     50 capsule controllers walking, one 50 Hz step
//   BM_BattleRoyaleStep                  the same plus hit boxes, crates and cars
//   BM_Controllers50AtRest               50 controllers standing still, pressed onto the ground
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "platform/engine/content.h"
#include "platform/engine/log.h"
#include "platform/engine/world.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/wheel_collider.h"

namespace kelto {
namespace {

// Builds a terrain scattered with boxes from fixed seeds and times physics work on it. The ray
// benchmarks share one level, built on first use and only queried afterwards. The walking
// benchmarks change their world as they run, so each Battle owns a level, and it lives for one
// call of the benchmark function. Battle::Frame first queues or applies the movement of walkers
// and hit boxes, then advances the world by one step. Setup and warm-up steps stay outside the
// timed loops.
constexpr float kSize = 1000;

struct Level {
  Level() : world(std::make_shared<ContentLibrary>()), scope(world) {
    Log::SetConsoleLevel(LogLevel::Error);
    GameObject* land = world.CreateObject("Terrain");
    land->SetPosition({-kSize / 2, 0, -kSize / 2});
    terrain = land->AddComponent<TerrainCollider>();
    constexpr int n = 513;
    // The 513 samples a side span 1000 m, so neighbours are about 1.95 m apart. Broad hills some
    // 400 m long carry smaller ripples, and the sum stays between 0.15 and 0.85 (0.5 ± 0.25 ±
    // 0.1).
    std::vector<float> heights(n * n);
    for (int r = 0; r < n; ++r)
      for (int c = 0; c < n; ++c)
        heights[r * n + c] = 0.5f + 0.25f * std::sin(c * 0.031f) * std::cos(r * 0.027f) +
                             0.1f * std::sin(c * 0.13f + r * 0.07f);
    terrain->Size = {kSize, 40, kSize};
    terrain->SetHeights(n, heights);
    land->SetActive(false);  // re-enable so the new heights are built at once
    land->SetActive(true);
    std::mt19937 rng(7);
    // The 10 m margin keeps whole boxes over the terrain: the widest, 12 by 12 m, reaches about
    // 8.5 m from its centre when turned 45 degrees.
    std::uniform_real_distribution<float> pos(-kSize / 2 + 10, kSize / 2 - 10), size(1, 12),
        yaw(0, 360);
    for (int i = 0; i < 2000; ++i) {
      GameObject* o = world.CreateObject("Box");
      float x = pos(rng), z = pos(rng);
      Vec3 s(size(rng), size(rng) * 0.6f, size(rng));
      // Raised by half its height, so that the box's underside lies at the terrain height below
      // its centre.
      o->SetPosition({x, terrain->HeightAt(x, z) + s.y / 2, z});
      o->SetRotation(Euler(0, yaw(rng), 0));
      o->AddComponent<BoxCollider>()->Size = s;
      // Size is assigned after AddComponent has returned, so the toggle has to come last, as for
      // the terrain.
      o->SetActive(false);
      o->SetActive(true);
    }
    world.Frame(0.02f);
  }
  PhysicsWorld& Physics() { return PhysicsWorld::Of(world); }

  World world;
  // Declared after world because members are constructed in order and destroyed in reverse: the
  // scope opens on a finished world and closes before that world goes.
  World::Scope scope;
  TerrainCollider* terrain = nullptr;
};

// The benchmark library may call a benchmark function several times while it looks for an
// iteration count; the static keeps those calls from rebuilding the level.
Level& SharedLevel() {
  static Level level;
  return level;
}

struct Ray {
  Vec3 origin, direction;
};

// Rays start at eye height, 1.7 m above the terrain, in a random compass direction. The pitch is
// the y part before normalising, so they run from about 17 degrees down to 3 degrees up. Drawing
// them beforehand keeps random numbers and height lookups out of the timed loops.
std::vector<Ray> Rays(Level& level) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> pos(-kSize / 2, kSize / 2), angle(0, 6.2831853f),
      pitch(-0.3f, 0.05f);
  std::vector<Ray> rays;
  for (int i = 0; i < 4096; ++i) {
    float x = pos(rng), z = pos(rng), a = angle(rng);
    Vec3 origin(x, level.terrain->HeightAt(x, z) + 1.7f, z);
    rays.push_back({origin, glm::normalize(Vec3(std::cos(a), pitch(rng), std::sin(a)))});
  }
  return rays;
}

void BM_RaycastFirstHit(benchmark::State& state) {
  Level& level = SharedLevel();
  World::Scope scope(level.world);
  auto rays = Rays(level);
  float range = float(state.range(0));
  std::size_t i = 0, hits = 0;
  for (auto _ : state) {
    // Wraps round after 4096 rays: the 5000th iteration (i = 4999) reuses ray 903.
    const Ray& r = rays[i++ % rays.size()];
    hits += level.Physics().Raycast(r.origin, r.direction, range).has_value();
  }
  state.counters["hit%"] = 100.0 * double(hits) / double(state.iterations());
}
BENCHMARK(BM_RaycastFirstHit)->Arg(100)->Arg(300)->Arg(1000);

void BM_RaycastAll(benchmark::State& state) {
  Level& level = SharedLevel();
  World::Scope scope(level.world);
  auto rays = Rays(level);
  float range = float(state.range(0));
  std::size_t i = 0, hits = 0;
  for (auto _ : state) {
    const Ray& r = rays[i++ % rays.size()];
    // Counts every hit along the ray, so hits/ray can exceed 1, unlike the first-hit share above.
    hits += level.Physics().RaycastAll(r.origin, r.direction, range).size();
  }
  state.counters["hits/ray"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_RaycastAll)->Arg(100)->Arg(300)->Arg(1000);

void BM_GroundDrop(benchmark::State& state) {
  Level& level = SharedLevel();
  World::Scope scope(level.world);
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> pos(-kSize / 2, kSize / 2);
  for (auto _ : state) {
    // Drawn inside the timed loop, so the result includes two random numbers per ray. From y = 500
    // a range of 1000 reaches down to y = -500, well past the ground.
    Vec3 p(pos(rng), 500, pos(rng));
    benchmark::DoNotOptimize(level.Physics().Raycast(p, Vector3::Down, 1000));
  }
}
BENCHMARK(BM_GroundDrop);

// Fifty walkers (and optionally what a battle royale adds) on their own level copy.
struct Battle {
  explicit Battle(bool full) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> pos(-150, 150), angle(0, 6.2831853f);
    for (int i = 0; i < 50; ++i) {
      GameObject* o = level.world.CreateObject("Character");
      float x = pos(rng), z = pos(rng);
      o->SetPosition({x, level.terrain->HeightAt(x, z) + 0.2f, z});
      o->layer = 8;
      auto* c = o->AddComponent<CharacterController>();
      c->Radius = 0.3f;
      c->Height = 1.8f;
      // Half the height, which puts the capsule's bottom at the object's own position, the feet.
      c->Center = {0, 0.9f, 0};
      walkers.push_back(c);
      headings.push_back(angle(rng));
      if (!full) continue;
      // Hit boxes on body parts, moved every frame like an animated skeleton.
      for (int b = 0; b < 10; ++b) {
        GameObject* part = level.world.CreateObject("HitBox", o);
        // Ten boxes centred from 0.2 to 1.64 m up, 0.16 m apart and 0.15 m tall, so they stack
        // along the body without overlapping.
        part->SetLocalPosition({0, 0.2f + 0.16f * float(b), 0});
        part->layer = 9;
        part->AddComponent<BoxCollider>()->Size = {0.3f, 0.15f, 0.3f};
        parts.push_back(part);
      }
    }
    if (full) {
      for (int i = 0; i < 20; ++i) {
        GameObject* crate = level.world.CreateObject("Crate");
        float x = pos(rng), z = pos(rng);
        crate->SetPosition({x, level.terrain->HeightAt(x, z) + 3, z});
        crate->AddComponent<BoxCollider>();
        crate->AddComponent<RigidBody>()->Mass = 20;
      }
      for (int i = 0; i < 4; ++i) {
        GameObject* car = level.world.CreateObject("Car");
        float x = pos(rng), z = pos(rng);
        car->SetPosition({x, level.terrain->HeightAt(x, z) + 0.5f, z});
        auto* body = car->AddComponent<RigidBody>();
        body->Mass = 1000;
        GameObject* chassis = level.world.CreateObject("Chassis", car);
        chassis->SetLocalPosition({0, 0.8f, 0});
        chassis->AddComponent<BoxCollider>()->Size = {1.8f, 0.6f, 4};
        body->SetCenterOfMass({0, 0.3f, 0});
        for (Vec3 at : {Vec3(-0.8f, 0.6f, 1.4f), Vec3(0.8f, 0.6f, 1.4f), Vec3(-0.8f, 0.6f, -1.4f),
                        Vec3(0.8f, 0.6f, -1.4f)}) {
          GameObject* w = level.world.CreateObject("Wheel", car);
          w->SetLocalPosition(at);
          auto* wheel = w->AddComponent<WheelCollider>();
          wheel->Radius = 0.35f;
          // Only the two wheels at z = -1.4 are driven.
          wheel->MotorTorque = at.z < 0 ? 300 : 0;
        }
      }
    }
    // Runs 0.4 s of simulated time before any timing. standing is still false here, so the walkers
    // walk during these steps in every benchmark.
    for (int i = 0; i < 20; ++i) Frame();
  }

  void Frame() {
    World::Scope scope(level.world);
    float dt = 0.02f;
    for (std::size_t i = 0; i < walkers.size(); ++i) {
      // At 0.1 m and 0.01 radians a step, each walker's intended path is a circle of 10 m radius,
      // closed after about 628 steps. However many iterations run, it stays near its start instead
      // of leaving the terrain.
      headings[i] += 0.01f;
      Vec3 step = Vec3(std::cos(headings[i]), 0, std::sin(headings[i])) * (5 * dt);
      // The downward 0.35 m exceeds the 0.2 m gap the walkers start with, and keeps them pressed
      // to the ground on slopes.
      walkers[i]->Move((standing ? Vec3(0) : step) + Vec3(0, -0.35f, 0));
    }
    for (std::size_t i = 0; i < parts.size(); ++i)
      parts[i]->SetLocalRotation(Euler(0, float(level.world.time.frameCount % 360) + i, 0));
    level.world.Frame(dt);
  }

  Level level;
  bool standing = false;  // the walkers stand still, pressed onto the ground
  std::vector<CharacterController*> walkers;
  std::vector<float> headings;
  std::vector<GameObject*> parts;
};

void BM_Controllers50(benchmark::State& state) {
  Battle battle(false);
  for (auto _ : state) battle.Frame();
  state.SetLabel("per 50 Hz step");
}
BENCHMARK(BM_Controllers50)->Unit(benchmark::kMicrosecond);

void BM_BattleRoyaleStep(benchmark::State& state) {
  Battle battle(true);
  for (auto _ : state) battle.Frame();
  state.SetLabel("50 walkers, 500 hit boxes, 20 crates, 4 cars");
}
BENCHMARK(BM_BattleRoyaleStep)->Unit(benchmark::kMicrosecond);

void BM_Controllers50AtRest(benchmark::State& state) {
  Battle battle(false);
  // Can only be set once the constructor's walking steps are over, hence the further 20 steps that
  // bring the walkers to rest before timing.
  battle.standing = true;
  for (int i = 0; i < 20; ++i) battle.Frame();  // settled
  for (auto _ : state) battle.Frame();
  state.SetLabel("per 50 Hz step");
}
BENCHMARK(BM_Controllers50AtRest)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kelto

BENCHMARK_MAIN();
