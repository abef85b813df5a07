// The bots' cost on the master: 49 armed bots thinking, walking and fighting one another and
// the local player on the first level (the island), offline and headless, the match started so
// their shots hurt; dead bots are replaced so 49 stay in play.
//
// Each benchmark iteration is one frame at 60 frames a second. Its time (manual time, in this
// thread's processor time) is the bots' own work in that frame: the brains (thinking, aim, the
// bursts they fire, through the weapon into the shot's trace), the item starters, the gun settings,
// the navigation followers, the shared tag cache, and the navigation service's crowd step, which
// moves their agents. The counters add the physics step (everything that moves bodies, bots'
// capsules included) and the whole frame for comparison.
//
// Run: build/bench/bots/bench_bots (repeat with --benchmark_repetitions=N).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ai/ai_manager.h"
#include "apps/kelto/register_types.h"
#include "bots/ai_character_shooter_nav.h"
#include "bots/ai_item_starter.h"
#include "bots/ai_weapon.h"
#include "bots/bot_body.h"
#include "bots/enemy_spawner.h"
#include "bots/nav_agent.h"
#include "characters/character_system.h"
#include "characters/player_manager.h"
#include "core/game_manager.h"
#include "core/kelto.h"
#include "network/game_network.h"
#include "platform/animation/animator.h"
#include "platform/engine/content.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/world.h"
#include "platform/net/network_client.h"

namespace kelto {
namespace {

constexpr int kBots = 49;
constexpr float kFrame = 1.0f / 60;
constexpr float kArena = 50;  // bots start within this many metres of the player, each axis

// This thread's processor time: what the frame's work costs, without the time other programs
// on a shared machine take the core away.
double Now() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Time marks among the services' physics steps: one before the physics service, one after it
// (which is before the navigation service) and one after that; each sums its service's share of
// the frame's fixed steps. World-local services, made once the level's services exist, so each
// lands after the services of its phase.
struct BeforePhysics : WorldService {
  static constexpr ServicePhase kPhase = ServicePhase::UiEvents;
  double at = 0;
  void StepPhysics(float) override { at = Now(); }
};
struct AfterPhysics : WorldService {
  static constexpr ServicePhase kPhase = ServicePhase::Physics;
  const BeforePhysics* from = nullptr;
  double at = 0;
  double seconds = 0;
  void StepPhysics(float) override {
    at = Now();
    seconds += at - from->at;
  }
};
struct AfterNavigation : WorldService {
  static constexpr ServicePhase kPhase = ServicePhase::Navigation;
  const AfterPhysics* from = nullptr;
  double seconds = 0;
  void StepPhysics(float) override { seconds += Now() - from->at; }
};

// The bots' components, taken off the world's frame hooks once started so the bench can run
// and time them in the same order each frame.
struct BotWork {
  std::vector<Handle<Component>> parts;
  std::map<const Component*, int> seen;  // frame a part was first seen

  template <class T>
  void Adopt(World& world, int frame) {
    for (T* part : world.FindObjectsOfType<T>()) {
      if (!part->Enabled()) continue;
      auto [it, fresh] = seen.emplace(part, frame);
      // Seen before: its start has run where the world runs starts.
      if (it->second == frame) continue;
      part->SetEnabled(false);
      parts.emplace_back(part);
    }
  }
  void Adopt(World& world, int frame) {
    Adopt<AIManager>(world, frame);
    Adopt<AICharacterShooterNav>(world, frame);
    Adopt<AIItemStarter>(world, frame);
    Adopt<AIWeapon>(world, frame);
    Adopt<NavAgent>(world, frame);
  }
  double Run() {
    double start = Now();
    for (auto& part : parts)
      if (Component* c = part.Get(); c && c->gameObject().ActiveInHierarchy()) c->OnFrame();
    return Now() - start;
  }
  void Forget() {
    std::erase_if(parts, [](const Handle<Component>& p) { return !p.Get(); });
  }
};

struct Island {
  Island() {
    Log::SetConsoleLevel(LogLevel::Error);
    RegisterAllTypes();
    std::vector<std::string> errors;
    library = ContentLibrary::Load(ContentLibrary::DefaultDirectory(), errors);
    for (auto& e : errors) Log::Error(e);
    world = std::make_unique<World>(library);
    scope = std::make_unique<World::Scope>(*world);
    world->random.Seed(7);
    world->Local<AnimationSettings>().writePoses = false;  // nobody sees the poses
  }
  ~Island() {
    scope.reset();
    world.reset();
  }

  bool Start() {
    if (!world->Scenes().LoadSceneNow("mainmenu")) return false;
    Kelto& kelto = Kelto::Current();
    for (int i = 0; i < 600 && !kelto.gameNetwork; ++i) world->Frame(kFrame);
    if (!kelto.gameNetwork) return false;
    kelto.gameNetwork->StartGame(0, false);
    for (int i = 0; i < 1200 && !Player(); ++i) world->Frame(kFrame);
    if (!Player()) return false;
    if (GameManager* game = kelto.gameManager.Get()) game->IsBattleStart = true;
    // The level's own spawners would add bots of their own: this bench keeps the count.
    for (EnemySpawner* spawner : world->FindObjectsOfType<EnemySpawner>(true))
      spawner->SetEnabled(false);
    physics = &world->Local<AfterPhysics>();
    physics->from = &world->Local<BeforePhysics>();
    navigation = &world->Local<AfterNavigation>();
    navigation->from = physics;
    return true;
  }

  GameObject* Player() {
    PlayerManager* players = Kelto::Current().playerManager.Get();
    Component* c = players ? players->PlayingCharacter.Get() : nullptr;
    return c ? &c->gameObject() : nullptr;
  }

  int LivingBots() {
    int n = 0;
    for (auto* brain : world->FindObjectsOfType<AICharacterShooterNav>()) {
      auto* c = brain->gameObject().GetComponent<CharacterSystem>();
      n += c && c->IsAlive && !brain->gameObject().IsDestroying();
    }
    return n;
  }

  // Tops the bots up to kBots: armed at once, fighting one another as well as the player.
  void FillBots() {
    GameObject* player = Player();
    Vec3 centre = player ? player->Position() : Vec3(0, 0, 0);
    std::uniform_real_distribution<float> offset(-kArena, kArena);
    for (int n = LivingBots(); n < kBots; ++n) {
      Vec3 at = bots::DropToGround(centre + Vec3(offset(rng), 200, offset(rng)), {0, 0.1f, 0});
      GameObject* bot =
          NetworkClient::Of(*world).InstantiateRoomObject("Bot", at, QuatIdentity, 0, {});
      if (!bot) continue;
      if (auto* brain = bot->GetComponent<AICharacterShooterNav>())
        brain->TargetTag = {"Player", "Enemy"};
      if (auto* starter = bot->GetComponent<AIItemStarter>()) starter->TimeWait = 0;
    }
  }

  std::shared_ptr<ContentLibrary> library;
  AfterPhysics* physics = nullptr;
  AfterNavigation* navigation = nullptr;
  std::unique_ptr<World> world;
  std::unique_ptr<World::Scope> scope;
  std::mt19937 rng{11};
};

void BM_BotsOnTheMaster(benchmark::State& state) {
  Island island;
  if (!island.Start()) {
    state.SkipWithError("the island did not start with the local player");
    return;
  }
  BotWork work;
  int frame = 0;
  auto step = [&] {
    island.physics->seconds = island.navigation->seconds = 0;
    island.world->Frame(kFrame);
    double bots = work.Run();
    // Looking the bots' parts up is the bench's own cost: new ones are few (replacements, the
    // followers made on first thought) and wait a few frames.
    if (frame % 10 == 0) {
      work.Forget();
      work.Adopt(*island.world, frame);
    }
    ++frame;
    return bots;
  };
  island.FillBots();
  // Warm up: the bots arm, spread out and find each other.
  for (int i = 0; i < 300; ++i) {
    step();
    if (i % 30 == 0) island.FillBots();
  }
  double physicsTotal = 0, botsTotal = 0, frameTotal = 0, navTotal = 0;
  std::vector<double> worst;
  int frames = 0, bursts = 0, aliveTotal = 0, samples = 0;
  for (auto _ : state) {
    if (frame % 30 == 0) island.FillBots();
    double start = Now();
    double bots = step();
    double whole = Now() - start;
    double nav = island.navigation->seconds;
    state.SetIterationTime(bots + nav);
    botsTotal += bots + nav;
    worst.push_back(bots + nav);
    navTotal += nav;
    physicsTotal += island.physics->seconds;
    frameTotal += whole;
    ++frames;
    if (frame % 30 == 0) {
      for (auto* brain : island.world->FindObjectsOfType<AICharacterShooterNav>())
        bursts += brain->isShooting;
      aliveTotal += island.LivingBots();
      ++samples;
    }
  }
  state.counters["bots_ms"] = botsTotal / frames * 1e3;
  state.counters["nav_ms"] = navTotal / frames * 1e3;
  // The costliest frames: thinking steps and path plans bunched into one frame show here.
  std::sort(worst.begin(), worst.end());
  state.counters["bots_p99_ms"] = worst[worst.size() * 99 / 100] * 1e3;
  state.counters["physics_ms"] = physicsTotal / frames * 1e3;
  state.counters["frame_ms"] = frameTotal / frames * 1e3;
  state.counters["bots_alive"] = double(aliveTotal) / std::max(samples, 1);
  state.counters["firing"] = double(bursts) / std::max(samples, 1);
}
BENCHMARK(BM_BotsOnTheMaster)->Iterations(1200)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelto

BENCHMARK_MAIN();
