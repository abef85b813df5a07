/*
 * Spawns room objects, dropped items and filled backpacks, through the game network when one is
 * registered and otherwise straight through the network client. The game network receives the
 * contents as part of its request; on the other path they are sent to the new object as a message
 * right after the spawn.
 */
#include "items/item_spawn.h"

#include "core/kelto.h"
#include "items/item_data.h"
#include "network/game_network.h"
#include "platform/engine/log.h"
#include "platform/engine/strings.h"
#include "platform/engine/world.h"
#include "platform/net/network_client.h"

namespace kelto {

GameObject* SpawnRoomObject(World& world, const std::string& templateName, const Vec3& position,
                            const Quat& rotation) {
  if (GameNetwork* network = Kelto::Current().gameNetwork.Get())
    return network->RequestSpawnObject(templateName, position, rotation);
  return NetworkClient::Of(world).InstantiateRoomObject(templateName, position, rotation);
}

ItemData* SpawnWorldItem(World& world, const std::string& templateName, int numtag, int num,
                         const Vec3& position, const Quat& rotation) {
  GameObject* object = nullptr;
  if (GameNetwork* network = Kelto::Current().gameNetwork.Get()) {
    object = network->RequestSpawnItem(templateName, numtag, num, position, rotation);
  } else if ((object = SpawnRoomObject(world, templateName, position, rotation))) {
    // ItemData answers by setting its auxiliary number and then its quantity, so the arguments
    // must stay in this order.
    object->SendMessage("SetupDrop", numtag, num);
  }
  // A missing component only brings a warning and the object is not removed, so a null result does
  // not prove that nothing was spawned.
  auto* item = object ? object->GetComponent<ItemData>() : nullptr;
  if (object && !item)
    Log::Warning(Cat("[ItemManager] \"", templateName, "\" has no ItemData to drop."));
  return item;
}

ItemBackpack* SpawnBackpack(World& world, const std::string& templateName,
                            const std::string& itemdata, const Vec3& position,
                            const Quat& rotation) {
  GameObject* object = nullptr;
  if (GameNetwork* network = Kelto::Current().gameNetwork.Get()) {
    object = network->RequestSpawnBackpack(templateName, itemdata, position, rotation);
  } else if ((object = SpawnRoomObject(world, templateName, position, rotation))) {
    // ItemBackpack stores the text as it stands without parsing it, so a malformed text is not
    // noticed here.
    object->SendMessage("SetDropItem", itemdata);
  }
  auto* backpack = object ? object->GetComponent<ItemBackpack>() : nullptr;
  if (object && !backpack)
    Log::Warning(Cat("[ItemManager] \"", templateName, "\" has no ItemBackpack to fill."));
  return backpack;
}

}  // namespace kelto
