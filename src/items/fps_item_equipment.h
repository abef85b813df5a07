#pragma once
// First-person items: the object shown in front of the local player's camera while an item is
// in hand. The catalogue reads these at start (identity, the weapon's UsingType, the placed
// object of a placeable); firing, reloading and placing are implemented by the weapon classes
// that build on them.
#include <cstdint>
#include <string>
#include <vector>

#include "items/item_records.h"
#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/math.h"
#include "platform/engine/refs.h"

namespace kelto {

class FPSItemEquipment : public Component {
  KELTO_COMPONENT(FPSItemEquipment, Component)
 public:
  static void Describe(TypeBuilder<FPSItemEquipment>& type);

  std::string ItemID;          // catalogue id, stamped by the catalogue
  int ItemIndex = 0;           // catalogue index; every shot sends it
  std::string Info;            // short status for the inventory view (rounds for firearms)
  CollectorRef CollectorSlot;  // the inventory slot this item came from
  bool OnFire1 = false;
  bool OnFire2 = false;
  bool IsVisible = true;

  virtual void Trigger() { OnFire1 = true; }
  virtual void Trigger2() { OnFire2 = true; }
  virtual void OnTriggerRelease() { OnFire1 = false; }
  virtual void OnTrigger2Release() { OnFire2 = false; }
  virtual bool Reload() { return true; }
  virtual void ReloadComplete() {}
  virtual void OnAction() {}
  void SetItemID(const std::string& id) { ItemID = id; }
};

// A firearm. The shot trace on every peer reads BulletNum, Spread, Damage, Distance and
// MaxPenetrate from the catalogue's copy, so those numbers are the weapon's, not the instance's.
class FPSWeaponEquipment : public FPSItemEquipment {
  KELTO_COMPONENT(FPSWeaponEquipment, FPSItemEquipment)
 public:
  static void Describe(TypeBuilder<FPSWeaponEquipment>& type);

  TemplateRef ItemUsed;  // ammunition item (its catalogue template); none: needs none
  bool InfinityAmmo = false;
  int ClipSize = 30;
  uint8_t BulletNum = 1;  // rays per shot; 0 counts as 1
  int Ammo = 30;
  int AmmoMax = 30;
  int AmmoHave = 0;
  float AnimationSpeed = 1;
  bool OnAnimationEvent = false;
  int UsingType = 0;
  bool HoldFire = true;
  float FireRate = 0.09f;  // seconds between shots
  uint8_t Spread = 20;     // thousandths
  uint8_t Damage = 10;     // per ray
  Vec2 KickPower{0, 0};
  Vec3 AimPosition{-0.082f, 0.06f, 0};
  uint8_t MaxPenetrate = 1;
  float Distance = 100;
  SoundRef SoundFire;
  SoundRef SoundReload;
  SoundRef SoundReloadComplete;
  std::vector<SoundRef> DamageSound;
  TemplateRef MuzzleFX;
  Handle<GameObject> MuzzlePoint;
  TemplateRef ProjectileFX;
  float FOVZoom = 65;
  float SpreadZoomMult = 1;
  bool HideWhenZoom = false;
};

// A placeable item (building parts, boxes, campfires): `Item` is the object it puts down.
class FPSItemPlacing : public FPSItemEquipment {
  KELTO_COMPONENT(FPSItemPlacing, FPSItemEquipment)
 public:
  static void Describe(TypeBuilder<FPSItemPlacing>& type);

  bool HoldFire = false;
  TemplateRef Item;  // the placed-object template
  float FireRate = 0.1f;
  int UsingType = 0;
  TemplateRef ItemUsed;
  bool InfinityAmmo = false;
  bool OnAnimationEvent = false;
  TemplateRef ItemIndicator;  // preview shown where the item would go
  bool PlacingNormal = true;
  bool SnapToCenter = false;
  SoundRef SoundPlaced;
  float Ranged = 4;
  std::vector<std::string> KeyPair{""};
};

}  // namespace kelto
