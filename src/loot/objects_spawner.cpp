/*
 * Tops up a population of networked objects by timed attempts, all made through Spawn. Each
 * attempt restarts the clock, prunes the list of earlier spawns and then adds at most one object.
 * OnStart and OnFrame only decide when to try; the limit is checked inside Spawn.
 */
#include "loot/objects_spawner.h"

#include <algorithm>

#include "items/item_spawn.h"
#include "loot/loot_placement.h"
#include "platform/engine/world.h"
#include "platform/net/network_client.h"

namespace kelto {

void ObjectsSpawner::Describe(TypeBuilder<ObjectsSpawner>& type) {
  type.Field("SpawnOnStart", &ObjectsSpawner::SpawnOnStart)
      .Field("timeSpawn", &ObjectsSpawner::timeSpawn)
      .Field("Obj", &ObjectsSpawner::Obj)
      .Field("ObjMax", &ObjectsSpawner::ObjMax)
      .Field("Offset", &ObjectsSpawner::Offset)
      .Field("PlaceOnGround", &ObjectsSpawner::PlaceOnGround);
}

void ObjectsSpawner::OnStart() {
  timeTemp = Clock().time;
  if (SpawnOnStart && Net().InRoom() && Net().IsMasterClient()) Spawn();
}

void ObjectsSpawner::OnFrame() {
  if (Net().IsMasterClient() && Clock().time > timeTemp + timeSpawn) Spawn();
}

void ObjectsSpawner::Spawn() {
  // The clock restarts before the checks, so an attempt that finds the area full also costs a
  // whole period. With timeSpawn 120, a place freed just after an attempt at 240 is filled only
  // after 360.
  timeTemp = Clock().time;
  std::erase_if(itemList, [](const Handle<GameObject>& object) {
    return !object.Get() || object.Get()->IsDestroying();
  });
  ObjectsNumber = int(itemList.size());
  if (ObjectsNumber >= ObjMax || Obj.empty()) return;
  World& world = GetWorld();
  const TemplateRef& chosen = Obj[world.random.Range(0, int(Obj.size()))];
  Vec3 point = RandomPointInBox(world, gameObject());
  // Offset matters only here; without PlaceOnGround the object appears at the height of the
  // spawner itself.
  if (PlaceOnGround) point = DropToGround(world, point, Offset, &gameObject());
  // An unset entry in Obj uses up the attempt and leaves nothing behind.
  if (!chosen.IsSet()) return;
  if (GameObject* spawned = SpawnRoomObject(world, chosen.name, point, QuatIdentity))
    itemList.push_back(spawned);
}

}  // namespace kelto
