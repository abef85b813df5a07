#pragma once
// A box-shaped area of the level that scatters items from a list (empty: the whole catalogue).
// The x and z scale of the spawner's object give the area's width and depth. Every decision and
// spawn is the master client's.
//
// Once mode (SpawnJustOnce): one item on start (SpawnOnStart), then, the first time a tagged
// object comes within the x-scale distance (or at once without SpawnByPlayerEnter), a batch of
// 1..ItemMax items; then never again.
// Repeating mode: while fewer than ItemMax of its items still lie in the world, one more item
// every timeSpawn seconds; at ItemMax it is full, and the wait starts afresh when the count falls
// below ItemMax again (so a picked-clean spawner waits a whole period before the next item).
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/math.h"
#include "platform/engine/refs.h"
#include "platform/net/network_view.h"

namespace kelto {

class ItemSpawner : public NetworkCallbacks {
  KELTO_COMPONENT(ItemSpawner, NetworkCallbacks)
 public:
  static void Describe(TypeBuilder<ItemSpawner>& type);

  std::string PlayerTag = "Player";
  bool SpawnByPlayerEnter = true;
  bool SpawnJustOnce = true;
  bool SpawnOnStart = true;
  float timeSpawn = 120;  // seconds between timed spawns
  std::vector<TemplateRef> Item;
  int ItemMax = 3;
  Vec3 Offset{0, 0.1f, 0};
  double timeTemp = 0;  // game time of the last timed spawn (or of the last restart)
  std::vector<Handle<GameObject>> itemList;
  bool alreadySpawned = false;
  bool full = false;
  int ObjectsNumber = 0;

  void OnStart() override;
  void OnFrame() override;

 private:
  void Spawn();
};

}  // namespace kelto
