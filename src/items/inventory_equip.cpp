// The inventory's attachment points: choosing a sticker, attaching and detaching equipment, the
// item in hand and its first-person view.
#include "items/character_inventory.h"
#include "items/fps_item_equipment.h"
#include "items/item_data.h"
#include "items/item_equipment.h"
#include "items/item_manager.h"
#include "items/item_sticker.h"
#include "platform/engine/content.h"
#include "platform/engine/log.h"
#include "platform/engine/strings.h"
#include "platform/engine/world.h"

namespace kelto {

// Returns null when the template is unknown, after a warning, or when nothing could be
// instantiated, so callers test the result before using it.
GameObject* CharacterInventory::InstantiateOn(ItemSticker& sticker, const TemplateRef& templ,
                                              int itemIndex) {
  World& world = GetWorld();
  if (!world.Content().Template(templ.name)) {
    Log::Warning(Cat("[Inventory] ", Name(), ": no template \"", templ.name, "\" to attach."));
    return nullptr;
  }
  GameObject& at = sticker.gameObject();
  // The offset is added axis by axis to the sticker's own angles before conversion: 90 on one axis
  // with an offset of 15 gives 105.
  Quat rotation = Euler(at.EulerAngles() + sticker.RotationOffset);
  GameObject* instance = world.Instantiate(templ.name, at.Position(), rotation, &at);
  ItemManager* catalogue = ItemManager::Current();
  // A negative index means the instance belongs to no catalogue entry, as with a view attached
  // without a slot, and leaves it unstamped.
  if (instance && catalogue && itemIndex >= 0) catalogue->StampInstance(*instance, itemIndex);
  return instance;
}

// Destroys the instances only; ItemIndex, itemCollector and the slot's EquipIndex are left for the
// caller to bring in line.
void CharacterInventory::DestroyAttached(ItemSticker& sticker) {
  for (GameObject* instance : sticker.Attached()) GetWorld().Destroy(instance);
}

// --- choosing a sticker ---

void CharacterInventory::EquipItemByCollector(const CollectorRef& collector) {
  AddUpdateCount();
  // EquipItem does not test for an empty slot itself, so an index of -1 or a count below 1 has to
  // be stopped here.
  if (!collector || collector->ItemIndex == -1 || collector->Num < 1) return;
  EquipItem(collector);
}

void CharacterInventory::EquipItem(const CollectorRef& collector) {
  AddUpdateCount();
  if (!collector) return;
  ItemData* entry = EntryOf(*collector);
  if (!entry || !entry->ItemEquip.IsSet()) return;
  ItemManager* catalogue = ItemManager::Current();
  ItemEquipment* equip = catalogue->GetEquipment(entry);
  if (!equip) return;
  // A slot already on a sticker of its type stays there. Otherwise the first empty sticker of
  // the item's type wins, else the last one of that type (its content is replaced).
  ItemSticker* chosen = GetStickerByItemCollector(*collector);
  if (chosen && chosen->equipType == equip->itemType) {
    AttachTo(*chosen, collector);
    return;
  }
  // The slot's current sticker may be of another type; without this reset it would be used when
  // the loop finds no match.
  chosen = nullptr;
  for (auto& handle : itemStickers) {
    ItemSticker* sticker = handle.Get();
    if (!sticker || sticker->equipType != equip->itemType) continue;
    if (sticker->IsEmpty()) {
      chosen = sticker;
      break;
    }
    // No break here: a full sticker is only the fallback, and a later empty one still replaces it.
    // With two full stickers of the type, the second is kept.
    chosen = sticker;
  }
  if (chosen) AttachTo(*chosen, collector);
}

void CharacterInventory::AttachTo(ItemSticker& sticker, const CollectorRef& slot) {
  AddUpdateCount();
  ItemData* entry = EntryOf(*slot);
  if (!entry) return;
  // A slot shows on one sticker at a time: moving it clears the sticker it leaves.
  if (ItemSticker* left = GetStickerByItemCollector(*slot); left && left != &sticker) {
    // RemoveSticker leaves itemCollector set, so the next line clears it; otherwise the sticker
    // left behind would still claim this slot.
    RemoveSticker(left);
    if (left->itemCollector == slot) left->itemCollector = nullptr;
  }
  for (auto& other : Items)
    if (other->EquipIndex == sticker.Index) other->EquipIndex = -1;
  // Written after the loop has released the previous holder: if slot A had index 2 and slot B now
  // goes on sticker 2, A drops to -1 and B gets 2.
  slot->EquipIndex = sticker.Index;
  AttachSticker(&sticker, entry->ItemEquip, slot->ItemIndex);
  // Has to follow AttachSticker, which resets ItemIndex to -1 through RemoveSticker.
  sticker.ItemIndex = slot->ItemIndex;
  sticker.itemCollector = slot;
  // A fresh instance shows; the item in hand keeps its holstered copy hidden.
  UpdatePrimaryInUse();
}

void CharacterInventory::EquipItemByItemIndex(int index) {
  EquipItem(GetItemCollectorByItemIndex(index));
}

// Takes the first sticker whose tag and type both match, even if it is occupied, and replaces its
// content. True means a matching sticker was found, not that an instance was created.
bool CharacterInventory::EquipItemToStickerByCollector(const CollectorRef& collector,
                                                       const std::string& tag) {
  AddUpdateCount();
  if (!collector || collector->ItemIndex == -1 || collector->Num < 1) return false;
  EquipType type = EquipTypeOf(EntryOf(*collector));
  for (auto& handle : itemStickers) {
    ItemSticker* sticker = handle.Get();
    if (sticker && sticker->Tag == tag && sticker->equipType == type) {
      AttachTo(*sticker, collector);
      return true;
    }
  }
  return false;
}

bool CharacterInventory::EquipItemToStickerByCollector(const CollectorRef& collector,
                                                       ItemSticker* sticker) {
  AddUpdateCount();
  if (!collector || !sticker || collector->ItemIndex == -1 || collector->Num < 1) return false;
  ItemData* entry = EntryOf(*collector);
  if (!entry || EquipTypeOf(entry) != sticker->equipType) return false;
  AttachTo(*sticker, collector);
  return true;
}

void CharacterInventory::AutoEquiping(const ItemData* itemdata) {
  ItemManager* catalogue = ItemManager::Current();
  if (!catalogue || !itemdata) return;
  // Walks a copy of the references, so a change to Items while equipping cannot invalidate the
  // loop.
  std::vector<CollectorRef> slots = Items;
  for (auto& slot : slots) {
    if (!slot->Item || slot->Item->ItemID != itemdata->ItemID) continue;
    ItemEquipment* equip = catalogue->GetEquipment(slot->Item.Get());
    if (equip && equip->AutoEquip) EquipItemByCollector(slot);
  }
}

// --- detaching ---

void CharacterInventory::RemoveEquipItemByCollector(const CollectorRef& collector) {
  if (!collector) return;
  ItemSticker* sticker = GetStickerByItemCollector(*collector);
  if (!sticker) return;
  // The hand may show a second copy of the same slot, so that copy goes too; UnEquippedItem then
  // handles the first-person view and the sticker itself.
  RemovePrimaryEquip(collector);
  UnEquippedItem(sticker);
  for (auto& slot : Items)
    if (slot->EquipIndex == sticker->Index) slot->EquipIndex = -1;
  // Covers a collector that is not in Items, which the loop above cannot reach.
  collector->EquipIndex = -1;
  AddUpdateCount();
}

void CharacterInventory::RemovePrimaryEquip(const CollectorRef& item) {
  for (auto& handle : itemStickers) {
    ItemSticker* sticker = handle.Get();
    // A null item matches nothing; without that test it would match a hand sticker that has no
    // slot.
    if (!sticker || sticker->equipType != EquipType::PrimaryUse || !item ||
        sticker->itemCollector != item)
      continue;
    sticker->ItemIndex = -1;
    DestroyAttached(*sticker);
  }
}

// Keeps itemCollector and the slot's EquipIndex, so callers that move or release a slot must
// update both themselves.
void CharacterInventory::RemoveSticker(ItemSticker* sticker) {
  AddUpdateCount();
  if (!sticker) return;
  sticker->ItemIndex = -1;
  DestroyAttached(*sticker);
}

// Clears the first-person view as well, whichever slot it came from, while a null sticker leaves
// the view alone. UnEquippedItem is the selective variant.
void CharacterInventory::RemoveEquippedItem(ItemSticker* sticker) {
  AddUpdateCount();
  if (!sticker) return;
  sticker->ItemIndex = -1;
  DestroyAttached(*sticker);
  if (FPSObject) DestroyAttached(*FPSObject);
}

void CharacterInventory::UnEquippedItem(ItemSticker* sticker) {
  AddUpdateCount();
  if (!sticker) return;
  // The view goes only if it was made from this sticker's slot, so taking off a helmet leaves the
  // weapon in view. The null test keeps a view without a slot from matching a sticker without one.
  if (FPSObject && collectorAttachedTemp && collectorAttachedTemp == sticker->itemCollector)
    DestroyAttached(*FPSObject);
  DestroyAttached(*sticker);
  sticker->ItemIndex = -1;
}

// --- attaching ---

void CharacterInventory::AttachSticker(ItemSticker* sticker, const TemplateRef& equip,
                                       int itemIndex) {
  // An unset template returns before RemoveSticker, so the sticker keeps what it already shows.
  if (!sticker || !equip.IsSet()) return;
  RemoveSticker(sticker);
  GameObject* instance = InstantiateOn(*sticker, equip, itemIndex);
  if (!instance) return;
  sticker->IsVisible = true;
  auto* view = instance->GetComponent<ItemEquipment>();
  // Remembered for the hand only, because EquipmentOnAction forwards shots to this component.
  if (sticker->equipType == EquipType::PrimaryUse) TDEquipment = view;
  sticker->gameObject().SendMessage("OnAttached", instance);
  // A negative UsingType sends no message, while 0 is a valid type and is sent.
  if (view && view->UsingType >= 0) gameObject().SendMessage("OnEquipChanged", view->UsingType);
  AddUpdateCount();
}

void CharacterInventory::AttachFPSItemView(const TemplateRef& item) {
  AttachFPSItemViewAndCollector(item, nullptr);
}

void CharacterInventory::AttachFPSItemViewAndCollector(const TemplateRef& item,
                                                       const CollectorRef& itemcollector) {
  AddUpdateCount();
  if (!item.IsSet() || !FPSObject) return;
  ItemSticker& holder = *FPSObject;
  RemoveEquippedItem(&holder);
  // Without a slot the index is -1, which makes InstantiateOn skip the stamping.
  GameObject* instance = InstantiateOn(holder, item, itemcollector ? itemcollector->ItemIndex : -1);
  if (!instance) return;
  FPSEquipment = instance->GetComponent<FPSItemEquipment>();
  // UnEquippedItem compares this with a sticker's slot to decide whether the view has to go with
  // it.
  collectorAttachedTemp = itemcollector;
  holder.gameObject().SendMessage("OnAttached", instance);
  holder.itemCollector = itemcollector;
  // A weapon starts with the rounds its slot stored.
  if (itemcollector) SaveDataToItemCollector(FPSEquipment.Get(), itemcollector);
}

// Writes nothing to the slot here: it hands the slot to the item through the virtual
// SetCollectorSlot, and does nothing if the instance has no FPSItemEquipment.
void CharacterInventory::SaveDataToItemCollector(FPSItemEquipment* fpsprefab,
                                                 const CollectorRef& item) {
  if (fpsprefab) fpsprefab->SetCollectorSlot(item);
}

// --- the hand ---

void CharacterInventory::ToggleUseEquipped(const CollectorRef& collector) {
  // Calling this for the item already in hand does not put it away but rebuilds the hand copy and
  // the view, which ToggleInUseEquipped relies on.
  ItemManager* catalogue = ItemManager::Current();
  if (!catalogue || !collector) return;
  ItemData* entry = catalogue->GetItem(collector->ItemIndex);
  if (!entry || !entry->ItemFPS.IsSet()) return;
  EquipPrimaryItem(collector);
  AttachFPSItemViewAndCollector(entry->ItemFPS, collector);
  AddUpdateCount();
}

void CharacterInventory::EquipPrimaryItem(const CollectorRef& collector) {
  if (!collector) return;
  ItemData* entry = EntryOf(*collector);
  if (!entry || !entry->ItemEquip.IsSet()) return;
  ItemSticker* primary = nullptr;
  for (auto& handle : itemStickers)
    if (handle && handle->equipType == EquipType::PrimaryUse) {
      primary = handle.Get();
      break;
    }
  // Without a hand sticker nothing has changed yet: the InUse flags and previousPrimaryItem keep
  // their values.
  if (!primary) return;
  // An item without SavePreviousUse leaves the record alone: after a rifle that has the flag and a
  // medkit that lacks it, EquipPreviousPrimary brings back the rifle.
  if (entry->SavePreviousUse) previousPrimaryItem = collector;
  AddUpdateCount();
  // Clearing every flag before setting one keeps at most one slot of Items in use.
  for (auto& slot : Items) slot->InUse = false;
  collector->InUse = true;
  AttachSticker(primary, entry->ItemEquip, collector->ItemIndex);
  primary->ItemIndex = collector->ItemIndex;
  primary->itemCollector = collector;
  UpdatePrimaryInUse();
}

void CharacterInventory::UpdatePrimaryInUse() {
  for (auto& handle : itemStickers) {
    ItemSticker* sticker = handle.Get();
    // The hand and view stickers carry the slot in use themselves, so the rule below would hide
    // the very item being held.
    if (!sticker || !sticker->itemCollector || sticker->equipType == EquipType::PrimaryUse ||
        sticker->equipType == EquipType::FPSItemView)
      continue;
    sticker->Visible(!sticker->itemCollector->InUse);
  }
}

void CharacterInventory::EquipPreviousPrimary() {
  // With no previous item recorded the reference is null and ToggleUseEquipped returns at once.
  ToggleUseEquipped(previousPrimaryItem);
}

void CharacterInventory::ToggleInUseEquipped() {
  // The copy holds references, not slots, so the InUse flags read below are the live ones that
  // EquipPrimaryItem rewrites during the loop.
  std::vector<CollectorRef> slots = Items;
  for (auto& slot : slots)
    if (slot->InUse) ToggleUseEquipped(slot);
}

void CharacterInventory::OnViewChanged() {
  // The old view goes first, then the slot marked InUse supplies a new one; if no slot is in use,
  // the view stays empty.
  RemoveEquippedItem(FPSObject.Get());
  ToggleInUseEquipped();
}

// Returns no answer: it removes the first-person view once no slot in use has units left, and
// leaves the hand sticker as it is.
void CharacterInventory::IsPrimaryCollectorStillExist() {
  for (auto& slot : Items)
    if (slot->InUse && slot->Num > 0) return;
  RemoveEquippedItem(FPSObject.Get());
}

void CharacterInventory::MeleeMode() {
  // DefaultHand is attached without a slot, so the view has no stored rounds and no catalogue
  // stamp.
  AttachFPSItemView(DefaultHand);
}

void CharacterInventory::FreeHandsChecker() {
  if (IsFreeHanded()) MeleeMode();
}

void CharacterInventory::EquipmentOnAction(const Vec3& direction, uint8_t num, uint8_t spread,
                                           uint8_t seed) {
  if (ItemEquipment* view = TDEquipment.Get()) view->Action(direction, num, spread, seed);
}

// --- exchanging two stickers ---

void CharacterInventory::SwapEquppedSticker(ItemSticker* sticker1, ItemSticker* sticker2) {
  if (!sticker1 || !sticker2 || sticker1 == sticker2) return;
  // Both slots are looked up before either is placed, because placing rewrites EquipIndex and a
  // later lookup would find the wrong slot.
  CollectorRef c1 = GetItemCollectorByEquipIndex(sticker1->Index);
  CollectorRef c2 = GetItemCollectorByEquipIndex(sticker2->Index);
  if (!c1 && !c2) return;
  // An exchange happens only when each side's content fits the other sticker; a half swap
  // would leave one slot shown twice or two slots claiming one sticker.
  if (c1 && EquipTypeOf(EntryOf(*c1)) != sticker2->equipType) return;
  if (c2 && EquipTypeOf(EntryOf(*c2)) != sticker1->equipType) return;
  // Fills one side of the exchange; a null slot empties the sticker. With an item on sticker 3 and
  // nothing on 4, the item's index becomes 4 and sticker 3 is cleared.
  auto place = [&](ItemSticker& sticker, const CollectorRef& slot) {
    if (!slot) {
      RemoveSticker(&sticker);
      sticker.itemCollector = nullptr;
      return;
    }
    slot->EquipIndex = sticker.Index;
    AttachSticker(&sticker, EntryOf(*slot)->ItemEquip, slot->ItemIndex);
    sticker.itemCollector = slot;
    sticker.ItemIndex = slot->ItemIndex;
  };
  place(*sticker2, c1);
  place(*sticker1, c2);
  RemoveEquippedItem(FPSObject.Get());
  // AttachSticker marked the moved copies visible; taking the item in use in hand again ends in
  // UpdatePrimaryInUse, which hides its holstered copy.
  ToggleInUseEquipped();
}

}  // namespace kelto
