#pragma once
// A place that creates bots over the network, on the master client only: on a timer
// (AutoSpawn, every TimeSpawn seconds) while active, or on request (Spawn, which the game modes
// call after setting MaxObject). It is active while an object tagged PlayerTag is closer than its
// x scale, or always without PlayerEnter. Each bot appears at a whole-metre offset inside the
// rectangle the spawner's x and z scale span (or a random SubSpawner's), dropped to the ground,
// from a random ObjectSpawn template; at most MaxObject of its bots live at once.
//
// A spawned character gets the spawner's Team with TeamConfig, a shooter brain a random
// Objectives entry to patrol around and, when Difficulty names a preset (bot_difficulty.h), that
// preset's aim, reaction and sight.
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/math.h"
#include "platform/engine/refs.h"

namespace kelto {

class EnemySpawner : public Component {
  KELTO_COMPONENT(EnemySpawner, Component)
 public:
  static void Describe(TypeBuilder<EnemySpawner>& type);

  bool AutoSpawn = false;
  std::vector<Handle<GameObject>> Objectives;
  std::vector<TemplateRef> ObjectSpawn;
  std::vector<Handle<GameObject>> SubSpawner;
  float TimeSpawn = 3;
  int MaxObject = 10;
  std::string PlayerTag = "Player";
  bool TeamConfig = false;
  uint8_t Team = 0;
  bool PlayerEnter = true;
  Vec3 Offset{0, 0.1f, 0};  // added to the ground point
  std::string Difficulty;   // "Easy", "Normal", "Hard"; empty keeps the template's numbers
  double timetemp = 0;
  int indexSpawn = 0;
  std::vector<Handle<GameObject>> spawnList;
  bool OnActive = false;

  // The bots of this spawner that still exist.
  int LivingCount() const;
  // One bot, or null (not the master, no templates, MaxObject reached, the spawn refused).
  GameObject* Spawn();
  std::vector<GameObject*> Spawn(int number);
  // Where the next bot would stand: a random area's random whole-metre offset, on the ground.
  Vec3 SpawnPoint();

  void OnStart() override;
  void OnFrame() override;

 private:
  bool PlayerNear() const;
  bool IsMaster() const;
};

// An alternative area of an EnemySpawner: its position and x and z scale are all it has.
class SubSpawner : public Component {
  KELTO_COMPONENT(SubSpawner, Component)
};

}  // namespace kelto
