#include "items/object_placing.h"

#include "platform/engine/game_object.h"
#include "platform/engine/world.h"

namespace kelto {

void ObjectPlacing::Describe(TypeBuilder<ObjectPlacing>& type) {
  type.Field("itemID", &ObjectPlacing::itemID)
      .Field("itemData", &ObjectPlacing::itemData)
      .Field("itemUID", &ObjectPlacing::itemUID)
      .Message("SetItemID", &ObjectPlacing::SetItemID)
      .Message("SetItemUID", &ObjectPlacing::SetItemUID)
      .Remote("RpcSetItemID", &ObjectPlacing::RpcSetItemID)
      .Remote("RpcSetItemData", &ObjectPlacing::RpcSetItemData)
      .Remote("RpcSetItemUID", &ObjectPlacing::RpcSetItemUID);
}

void ObjectPlacing::RpcSetItemID(std::string id) {
  if (SentByMaster(GetWorld(), "RpcSetItemID")) itemID.Receive(id);
}

void ObjectPlacing::RpcSetItemData(std::string data) {
  if (SentByMaster(GetWorld(), "RpcSetItemData")) itemData.Receive(data);
}

void ObjectPlacing::RpcSetItemUID(std::string uid) {
  if (SentByMaster(GetWorld(), "RpcSetItemUID")) itemUID.Receive(uid);
}

void ObjectPlacing::SetForward(const Vec3& direction) {
  gameObject().SetRotation(LookRotation(direction));
}

void ObjectPlacing::OnPlayerEnteredRoom(const NetPlayer& player) {
  if (!Net().IsMasterClient()) return;
  itemID.ResendTo(player.actorNumber);
  itemData.ResendTo(player.actorNumber);
  itemUID.ResendTo(player.actorNumber);
}

void ObjectSpawn::Describe(TypeBuilder<ObjectSpawn>& type) {
  type.Field("ItemID", &ObjectSpawn::ItemID)
      .Field("ItemUID", &ObjectSpawn::ItemUID)
      .Field("Item", &ObjectSpawn::Item)
      .Field("Group", &ObjectSpawn::Group);
}

}  // namespace kelto
