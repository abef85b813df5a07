/*
 * Spawns catalogue items through one private step that picks a point, picks an item and remembers
 * the result in itemList. OnStart resets the state and may place a first item, which takes a place
 * in the repeating mode's count like the later ones. OnFrame passes through its gates (master
 * client, once mode spent, player near) before it looks at the list or the clock. In repeating
 * mode, full and timeTemp together decide when the next wait begins.
 */
#include "loot/item_spawner.h"

#include <algorithm>

#include "items/item_data.h"
#include "items/item_spawn.h"
#include "loot/loot_placement.h"
#include "platform/engine/world.h"
#include "platform/net/network_client.h"

namespace kelto {

void ItemSpawner::Describe(TypeBuilder<ItemSpawner>& type) {
  type.Field("PlayerTag", &ItemSpawner::PlayerTag)
      .Field("SpawnByPlayerEnter", &ItemSpawner::SpawnByPlayerEnter)
      .Field("SpawnJustOnce", &ItemSpawner::SpawnJustOnce)
      .Field("SpawnOnStart", &ItemSpawner::SpawnOnStart)
      .Field("timeSpawn", &ItemSpawner::timeSpawn)
      .Field("Item", &ItemSpawner::Item)
      .Field("ItemMax", &ItemSpawner::ItemMax)
      .Field("Offset", &ItemSpawner::Offset);
}

void ItemSpawner::OnStart() {
  alreadySpawned = false;
  full = false;
  timeTemp = Clock().time;
  if (SpawnOnStart && Net().InRoom() && Net().IsMasterClient()) Spawn();
}

void ItemSpawner::OnFrame() {
  if (!Net().IsMasterClient()) return;
  if (SpawnJustOnce && alreadySpawned) return;
  // This gate comes before the timer but doesn't stop it: if nobody comes near for longer than
  // timeSpawn, a spawner below its maximum spawns as soon as someone arrives.
  if (SpawnByPlayerEnter &&
      !TaggedObjectWithin(PlayerTag, gameObject().Position(), gameObject().LocalScale().x))
    return;

  if (SpawnJustOnce) {
    alreadySpawned = true;
    // The upper bound of Range is exclusive, hence the + 1: with ItemMax 3 the batch is 1, 2 or 3.
    int batch = GetWorld().random.Range(1, ItemMax + 1);
    for (int i = 0; i < batch; ++i) Spawn();
    return;
  }

  // Items already being destroyed are dropped along with dead handles, so an item picked up this
  // frame frees its place at once.
  std::erase_if(itemList, [](const Handle<GameObject>& item) {
    GameObject* object = item.Get();
    return !object || object->IsDestroying();
  });
  ObjectsNumber = int(itemList.size());
  if (ObjectsNumber >= ItemMax) {
    full = true;
    return;
  }
  double now = Clock().time;
  // Leaving the full state restarts the clock. With timeSpawn 120, an item taken at 500 is
  // replaced after 620, even if the last spawn was long ago.
  if (full) {
    full = false;
    timeTemp = now;
  }
  if (now > timeTemp + timeSpawn) {
    Spawn();
    timeTemp = now;
  }
}

void ItemSpawner::Spawn() {
  World& world = GetWorld();
  Vec3 point = DropToGround(world, RandomPointInBox(world, gameObject()), Offset, &gameObject());
  // An item that doesn't resolve ends the attempt without a retry; the timed caller still restarts
  // its wait.
  std::optional<LootItem> item = ChooseLootItem(world, Item);
  if (!item) return;
  if (ItemData* spawned = SpawnWorldItem(world, item->templateName, item->numTag, item->quantity,
                                         point, QuatIdentity))
    itemList.push_back(&spawned->gameObject());
}

}  // namespace kelto
