#pragma once
// The plain records shared by every item subsystem: one inventory slot (ItemCollector), a
// starter-item entry (ItemDataPackage), a recipe ingredient (ItemNeeded) and a bot item set
// (ItemSet). Level data names items by the template of their catalogue entry.
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/component_type.h"
#include "platform/engine/object.h"
#include "platform/engine/refs.h"

namespace kelto {

class ItemData;

// One inventory slot. It always points at a catalogue entry, never at a world item (except the
// records GetAllItemAround makes for the ground list). The inventory list owns its slots; other
// holders (the hand, a sticker, a first-person weapon) share them, so a slot removed from the
// list stays readable for whoever still holds it.
struct ItemCollector {
  Handle<ItemData> Item;
  int Num = 0;
  int NumTag = -1;  // auxiliary number: a weapon's loaded rounds; -1 none
  bool Active = false;
  int Shortcut = -1;       // quick slot, -1 none
  int EquipIndex = -1;     // ItemSticker.Index it is attached to, -1 none
  bool InUse = false;      // the item currently in hand
  int InventoryIndex = 0;  // position in its list, renumbered every frame
  int ItemIndex = 0;       // catalogue index of Item

  // Empties the slot's identity; Num and Active are left as they are.
  void Clear() {
    Item.Reset();
    InUse = false;
    NumTag = -1;
    Shortcut = -1;
    EquipIndex = -1;
    InventoryIndex = -1;
    ItemIndex = -1;
  }
};

using CollectorRef = std::shared_ptr<ItemCollector>;

// One starter item: the catalogue entry's template and a count.
struct ItemDataPackage {
  TemplateRef item;
  int Num = 1;
  static void Describe(RecordBuilder<ItemDataPackage>& r) {
    r.Field("item", &ItemDataPackage::item).Field("Num", &ItemDataPackage::Num);
  }
};

// One recipe ingredient.
struct ItemNeeded {
  TemplateRef Item;
  int Num = 0;
  static void Describe(RecordBuilder<ItemNeeded>& r) {
    r.Field("Item", &ItemNeeded::Item).Field("Num", &ItemNeeded::Num);
  }
};

// A set of items a bot starts with.
struct ItemSet {
  std::vector<TemplateRef> Items;
  bool RandomEquipOne = true;
  float NextTime = 60;  // seconds
  static void Describe(RecordBuilder<ItemSet>& r) {
    r.Field("Items", &ItemSet::Items)
        .Field("RandomEquipOne", &ItemSet::RandomEquipOne)
        .Field("NextTime", &ItemSet::NextTime);
  }
};

}  // namespace kelto
