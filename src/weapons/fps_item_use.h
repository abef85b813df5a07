#pragma once
// The shared part of the first-person items that are thrown, used or placed (FPSItemThrow,
// FPSItemUsing, FPSItemPlacing): their common fields and the one trigger pattern.
//
// A trigger (the controls call it every frame the button is held) uses the item when the
// character and the controls are there and FireRate has passed since the last use; without
// HoldFire only the first frame of a press counts. A use stops at once when the item consumes
// an inventory item (ItemUsed, unless InfinityAmmo) and the inventory holds none; otherwise it
// runs the action (OnAction, or the item animation's "OnAction" event when OnAnimationEvent is
// set and the animator has a controller), plays the item's "shoot" animation and has the
// character play its use animation on every peer ("RpcAttackAnimation").
//
// These items exist only on the local player's own character; what the others see comes from
// the attack animation call and from the objects the master spawns for them.
#include "items/fps_item_equipment.h"
#include "platform/engine/refs.h"

namespace kelto {

class Animator;
class AudioSource;
class CharacterInventory;
class CharacterSystem;
class FPSController;
class ItemData;

class FPSItemUse : public FPSItemEquipment {
  KELTO_COMPONENT(FPSItemUse, FPSItemEquipment)
 public:
  static void Describe(TypeBuilder<FPSItemUse>& type);

  bool HoldFire = false;  // repeat while the trigger is held; false: once per press
  TemplateRef Item;       // what a use spawns: a thrown, effect or placed object
  float FireRate = 0.1f;  // seconds between uses
  int UsingType = 0;      // animation attack type
  TemplateRef ItemUsed;   // the inventory item one use consumes; none: nothing is consumed
  bool InfinityAmmo = false;
  bool OnAnimationEvent = false;
  Handle<CharacterSystem> character;    // found on start
  Handle<FPSController> fpsController;  // found on start
  double timeTemp = 0;                  // time of the last use
  Handle<AudioSource> audioSource;      // found on start
  Handle<Animator> animator;            // found on start

  void Trigger() override;
  // Checks the inventory, acts and animates (see the banner).
  void Use();

  void OnStart() override;

 protected:
  // The trigger pattern on one trigger's flag: true when this frame uses the item.
  bool TriggerReady(bool& flag);
  // A use takes one ItemUsed from the inventory.
  bool ConsumesItem() const { return ItemUsed.IsSet() && !InfinityAmmo; }
  // The catalogue entry of ItemUsed (null when none is known) and the character's inventory.
  const ItemData* UsedItem() const;
  CharacterInventory* Inventory() const;
  // Removes one ItemUsed from the inventory; false when that fails.
  bool TakeUsedItem();
  // The aim of the first-person rig: the inventory's pointer, else the first-person camera.
  GameObject* AimPointer() const;
  void PlayOnce(const SoundRef& clip);
  // The numbers the master checks a request for this item's object against.
  ItemUseNumbers UseNumbers(float reach, float maxForce) const;

 private:
  bool Animated() const;
};

}  // namespace kelto
