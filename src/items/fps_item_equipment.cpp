#include "items/fps_item_equipment.h"

#include "items/item_sticker.h"

namespace kelto {

void FPSItemEquipment::Describe(TypeBuilder<FPSItemEquipment>& type) {
  type.Field("ItemID", &FPSItemEquipment::ItemID)
      .Field("ItemIndex", &FPSItemEquipment::ItemIndex)
      .Field("Info", &FPSItemEquipment::Info)
      .Field("IsVisible", &FPSItemEquipment::IsVisible);
}

void FPSItemEquipment::Hide(bool visible) {
  SetRenderersEnabled(gameObject(), visible);
}

void FPSItemPlacing::Describe(TypeBuilder<FPSItemPlacing>& type) {
  using P = FPSItemPlacing;
  type.Field("HoldFire", &P::HoldFire)
      .Field("Item", &P::Item)
      .Field("FireRate", &P::FireRate)
      .Field("UsingType", &P::UsingType)
      .Field("ItemUsed", &P::ItemUsed)
      .Field("InfinityAmmo", &P::InfinityAmmo)
      .Field("OnAnimationEvent", &P::OnAnimationEvent)
      .Field("ItemIndicator", &P::ItemIndicator)
      .Field("PlacingNormal", &P::PlacingNormal)
      .Field("SnapToCenter", &P::SnapToCenter)
      .Field("SoundPlaced", &P::SoundPlaced)
      .Field("Ranged", &P::Ranged)
      .Field("KeyPair", &P::KeyPair);
}

}  // namespace kelto
