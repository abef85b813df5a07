#include "items/object_placing.h"

#include "platform/engine/game_object.h"
#include "platform/engine/world.h"

namespace kelto {

void ObjectPlacing::Describe(TypeBuilder<ObjectPlacing>& type) {
  type.Field("itemID", &ObjectPlacing::itemID)
      .Field("itemData", &ObjectPlacing::itemData)
      .Field("itemUID", &ObjectPlacing::itemUID)
      .Message("SetItemID", &ObjectPlacing::SetItemID)
      .Message("SetItemUID", &ObjectPlacing::SetItemUID);
  Replicate(type, &ObjectPlacing::itemID);
  Replicate(type, &ObjectPlacing::itemData);
  Replicate(type, &ObjectPlacing::itemUID);
}

void ObjectPlacing::SetForward(const Vec3& direction) {
  gameObject().SetRotation(LookRotation(direction));
}

void ObjectSpawn::Describe(TypeBuilder<ObjectSpawn>& type) {
  type.Field("ItemID", &ObjectSpawn::ItemID)
      .Field("ItemUID", &ObjectSpawn::ItemUID)
      .Field("Item", &ObjectSpawn::Item)
      .Field("Group", &ObjectSpawn::Group);
}

}  // namespace kelto
