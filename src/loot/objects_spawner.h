#pragma once
// Keeps up to ObjMax networked objects of the Obj templates (resources, animals...) in the area
// of its own box (x and z scale): on the master client, one on start (SpawnOnStart) and one
// attempt every timeSpawn seconds, which spawns only while fewer than ObjMax of its objects
// still exist. With PlaceOnGround the point is dropped to the ground first.
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/math.h"
#include "platform/engine/refs.h"
#include "platform/net/network_view.h"

namespace kelto {

class ObjectsSpawner : public NetworkCallbacks {
  KELTO_COMPONENT(ObjectsSpawner, NetworkCallbacks)
 public:
  static void Describe(TypeBuilder<ObjectsSpawner>& type);

  bool SpawnOnStart = true;
  float timeSpawn = 120;
  std::vector<TemplateRef> Obj;
  int ObjMax = 3;
  Vec3 Offset{0, 0.1f, 0};
  bool PlaceOnGround = true;
  double timeTemp = 0;  // game time of the last attempt
  std::vector<Handle<GameObject>> itemList;
  int ObjectsNumber = 0;

  void OnStart() override;
  void OnFrame() override;

 private:
  void Spawn();
};

}  // namespace kelto
