#pragma once
// Creating room-owned objects for the item subsystems (dropped items, placed objects, backpacks):
// through the game network's spawn requests (Kelto.gameNetwork) when the scene has one, else
// straight through the network client. Either way they are room objects created by the master
// client, which stay when their creator leaves; elsewhere the request is refused (null).
#include <string>

#include "platform/engine/math.h"

namespace kelto {

class GameObject;
class ItemBackpack;
class ItemData;
class World;

GameObject* SpawnRoomObject(World& world, const std::string& templateName, const Vec3& position,
                            const Quat& rotation);

// Spawns a world item set up as a drop (SetupDrop(numtag, num)); null when nothing with an
// ItemData was spawned.
ItemData* SpawnWorldItem(World& world, const std::string& templateName, int numtag, int num,
                         const Vec3& position, const Quat& rotation);

// Spawns a backpack holding `itemdata` (an inventory text; SetDropItem on its ItemBackpack);
// null when nothing with an ItemBackpack was spawned.
ItemBackpack* SpawnBackpack(World& world, const std::string& templateName,
                            const std::string& itemdata, const Vec3& position,
                            const Quat& rotation);

}  // namespace kelto
