/*
 * Keeps a population of bots around an area. Each frame the master decides whether the spawner is
 * active and, when the timer has run out, makes one attempt through the same Spawn that outside
 * callers use. An attempt draws a template, checks the limit, asks the network for the object at a
 * random ground point, then sets up its team and brain. spawnList remembers the results and is
 * what the limit is counted from.
 */
#include "bots/enemy_spawner.h"

#include "ai/ai_manager.h"
#include "bots/ai_character_shooter_nav.h"
#include "bots/bot_body.h"
#include "bots/bot_difficulty.h"
#include "characters/damage_manager.h"
#include "core/kelto.h"
#include "network/game_network.h"
#include "platform/engine/log.h"
#include "platform/engine/strings.h"
#include "platform/engine/time.h"
#include "platform/engine/world.h"
#include "platform/net/network_client.h"

namespace kelto {

void EnemySpawner::Describe(TypeBuilder<EnemySpawner>& type) {
  using S = EnemySpawner;
  type.Field("AutoSpawn", &S::AutoSpawn)
      .Field("Objectives", &S::Objectives)
      .Field("ObjectSpawn", &S::ObjectSpawn)
      .Field("SubSpawner", &S::SubSpawner)
      .Field("TimeSpawn", &S::TimeSpawn)
      .Field("MaxObject", &S::MaxObject)
      .Field("PlayerTag", &S::PlayerTag)
      .Field("TeamConfig", &S::TeamConfig)
      .Field("Team", &S::Team)
      .Field("PlayerEnter", &S::PlayerEnter)
      .Field("Offset", &S::Offset)
      .Field("Difficulty", &S::Difficulty);
}

void EnemySpawner::OnStart() {
  // Counting from here makes the first timed bot wait a full TimeSpawn as well.
  timetemp = Clock().time;
  if (!Difficulty.empty() && !DifficultyPreset(Difficulty))
    Log::Warning(Cat("[EnemySpawner] ", gameObject().name, ": no difficulty named \"", Difficulty,
                     "\" (Easy, Normal, Hard); its bots keep their own numbers."));
}

bool EnemySpawner::IsMaster() const {
  return NetworkClient::Of(GetWorld()).IsMasterClient();
}

bool EnemySpawner::PlayerNear() const {
  float radius = gameObject().LocalScale().x;
  auto near = [&](GameObject* o) {
    return o && !o->IsDestroying() && Distance(o->Position(), gameObject().Position()) < radius;
  };
  if (AIManager* ai = Kelto::Current().aiManager.Get()) {
    TargetCollector* players = ai->FindTargetTag(PlayerTag);
    // With an AI manager present its list is final: no collector for the tag means nobody is near,
    // and the world is not searched.
    if (!players) return false;
    for (auto& p : players->Targets)
      if (near(p.Get())) return true;
    return false;
  }
  for (GameObject* o : GetWorld().FindGameObjectsWithTag(PlayerTag))
    if (near(o)) return true;
  return false;
}

void EnemySpawner::OnFrame() {
  // Cleared first, so each early return below leaves the spawner marked inactive.
  OnActive = false;
  if (!IsMaster()) return;
  if (PlayerEnter && !PlayerNear()) return;
  OnActive = true;
  double now = Clock().time;
  if (AutoSpawn && now - timetemp > TimeSpawn) {
    Spawn();
    // Restarted even when Spawn returned null, so a refused attempt waits another TimeSpawn. The
    // timer is not touched while inactive: after a long absence the first active frame can spawn
    // at once.
    timetemp = now;
  }
}

int EnemySpawner::LivingCount() const {
  int n = 0;
  // Counts objects that still exist, not health: a killed bot takes up a place until its object is
  // destroyed.
  for (auto& o : spawnList) n += o && !o->IsDestroying();
  return n;
}

Vec3 EnemySpawner::SpawnPoint() {
  World& world = GetWorld();
  GameObject* area = &gameObject();
  std::vector<GameObject*> subs;
  for (auto& s : SubSpawner)
    if (s) subs.push_back(s.Get());
  if (!subs.empty()) area = subs[world.random.Range(0, int(subs.size()))];
  Vec3 scale = area->LocalScale();
  // Halves are cut to whole metres: a scale of 5 gives 2, so the offset stays within 2 m of the
  // centre on that axis. Offsets run along the world axes, whatever the area's rotation.
  int hx = int(scale.x / 2), hz = int(scale.z / 2);
  Vec3 point = area->Position() +
               Vec3(float(world.random.Range(-hx, hx)), 0, float(world.random.Range(-hz, hz)));
  return bots::DropToGround(point, Offset);
}

GameObject* EnemySpawner::Spawn() {
  if (!IsMaster()) return nullptr;
  std::erase_if(spawnList, [](const Handle<GameObject>& o) { return !o || o->IsDestroying(); });
  World& world = GetWorld();
  if (ObjectSpawn.empty()) return nullptr;
  indexSpawn = world.random.Range(0, int(ObjectSpawn.size()));
  const TemplateRef& chosen = ObjectSpawn[indexSpawn];
  // The template is drawn before this test, so an unset entry in ObjectSpawn costs the whole
  // attempt; no other entry is tried.
  if (!chosen.IsSet() || LivingCount() >= MaxObject) return nullptr;
  GameNetwork* network = Kelto::Current().gameNetwork.Get();
  if (!network) return nullptr;
  GameObject* bot = network->RequestSpawnObject(chosen.name, SpawnPoint(), QuatIdentity);
  if (!bot) return nullptr;
  if (TeamConfig)
    if (auto* health = bot->GetComponent<DamageManager>()) health->SetTeam(Team);
  if (auto* brain = bot->GetComponent<AICharacterShooterNav>()) {
    std::vector<GameObject*> objectives;
    for (auto& o : Objectives)
      if (o) objectives.push_back(o.Get());
    if (!objectives.empty())
      brain->ObjectiveTarget = objectives[world.random.Range(0, int(objectives.size()))];
    // An empty or unknown name yields no preset, and the brain keeps the numbers it came with.
    if (auto preset = DifficultyPreset(Difficulty)) brain->SetDifficulty(*preset);
  }
  spawnList.push_back(bot);
  return bot;
}

std::vector<GameObject*> EnemySpawner::Spawn(int number) {
  std::vector<GameObject*> spawned;
  // Failed attempts stay in the result as null: asking for 5 with room for 2 returns five entries,
  // at least three of them null, so callers must check each.
  for (int i = 0; i < number; ++i) spawned.push_back(Spawn());
  return spawned;
}

}  // namespace kelto
