#pragma once
// First-person items: the object shown in front of the local player's camera while an item is
// in hand, driven by the local player's controls. The catalogue reads these at start (identity,
// a firearm's numbers, the placed object of a placeable); the firearm (FPSWeaponEquipment) and
// the thrown, used and placed items (FPSItemThrow, FPSItemUsing, FPSItemPlacing) live in
// weapons, above the character core they act through, and answer Firearm(), Throwable(),
// Placeable() and SetCollectorSlot for the lower modules that only know this base.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "items/item_records.h"
#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/math.h"
#include "platform/engine/refs.h"

namespace kelto {

// What every peer needs of a firearm to trace its shot and animate its holder: the numbers of
// the catalogue's copy, never those of the instance in someone's hand.
struct FirearmNumbers {
  int UsingType = 0;      // animation attack type of the weapon
  uint8_t BulletNum = 1;  // rays per shot, at least 1
  uint8_t Spread = 20;    // thousandths
  uint8_t Damage = 10;    // per ray
  float Distance = 100;
  uint8_t MaxPenetrate = 1;
};

// What the master needs of a thrown or placed item to honour a peer's request for it, read from
// the catalogue's copy: the object one use spawns, what one use takes from the inventory, how
// far from the holder the object may appear and the strongest push it may leave with.
struct ItemUseNumbers {
  TemplateRef Item;      // the thrown or placed object
  TemplateRef Consumed;  // the inventory item one use takes; unset when none is taken
  float Reach = 0;
  float MaxForce = 0;
  std::vector<std::string> Keys;  // a placeable's keys, which an accepting area shares
};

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
  bool IsVisible = true;  // the displayed item: effects and bookkeeping run only while set

  virtual void Trigger() { OnFire1 = true; }
  virtual void Trigger2() { OnFire2 = true; }
  virtual void OnTriggerRelease() { OnFire1 = false; }
  virtual void OnTrigger2Release() { OnFire2 = false; }
  virtual bool Reload() { return true; }
  virtual void ReloadComplete() {}
  virtual void OnAction() {}
  // Remembers the inventory slot the item came from (a firearm also loads the rounds it
  // stored there).
  virtual void SetCollectorSlot(const CollectorRef& collector) { CollectorSlot = collector; }
  // The shot numbers of a firearm; none for every other item.
  virtual std::optional<FirearmNumbers> Firearm() const { return std::nullopt; }
  // What a throwable throws and a placeable puts down; none for every other item.
  virtual std::optional<ItemUseNumbers> Throwable() const { return std::nullopt; }
  virtual std::optional<ItemUseNumbers> Placeable() const { return std::nullopt; }
  // Enables or disables every renderer under the item.
  void Hide(bool visible);
  void SetItemID(const std::string& id) { ItemID = id; }
};

}  // namespace kelto
