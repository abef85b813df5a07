#include "items/fps_item_equipment.h"

namespace kelto {

void FPSItemEquipment::Describe(TypeBuilder<FPSItemEquipment>& type) {
  type.Field("ItemID", &FPSItemEquipment::ItemID)
      .Field("ItemIndex", &FPSItemEquipment::ItemIndex)
      .Field("Info", &FPSItemEquipment::Info)
      .Field("IsVisible", &FPSItemEquipment::IsVisible);
}

void FPSWeaponEquipment::Describe(TypeBuilder<FPSWeaponEquipment>& type) {
  using W = FPSWeaponEquipment;
  type.Field("ItemUsed", &W::ItemUsed)
      .Field("InfinityAmmo", &W::InfinityAmmo)
      .Field("ClipSize", &W::ClipSize)
      .Field("BulletNum", &W::BulletNum)
      .Field("Ammo", &W::Ammo)
      .Field("AmmoMax", &W::AmmoMax)
      .Field("AnimationSpeed", &W::AnimationSpeed)
      .Field("OnAnimationEvent", &W::OnAnimationEvent)
      .Field("UsingType", &W::UsingType)
      .Field("HoldFire", &W::HoldFire)
      .Field("FireRate", &W::FireRate)
      .Field("Spread", &W::Spread)
      .Field("Damage", &W::Damage)
      .Field("KickPower", &W::KickPower)
      .Field("AimPosition", &W::AimPosition)
      .Field("MaxPenetrate", &W::MaxPenetrate)
      .Field("Distance", &W::Distance)
      .Field("SoundFire", &W::SoundFire)
      .Field("SoundReload", &W::SoundReload)
      .Field("SoundReloadComplete", &W::SoundReloadComplete)
      .Field("DamageSound", &W::DamageSound)
      .Field("MuzzleFX", &W::MuzzleFX)
      .Field("MuzzlePoint", &W::MuzzlePoint)
      .Field("ProjectileFX", &W::ProjectileFX)
      .Field("FOVZoom", &W::FOVZoom)
      .Field("SpreadZoomMult", &W::SpreadZoomMult)
      .Field("HideWhenZoom", &W::HideWhenZoom);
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
