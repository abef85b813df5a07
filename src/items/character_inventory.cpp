// The inventory's slots: lifecycle, adding, removing, queries, quick slots and the texts.
// Attaching lives in inventory_equip.cpp, the network side in inventory_sync.cpp.
#include "items/character_inventory.h"

#include <algorithm>
#include <limits>

#include "items/fps_item_equipment.h"
#include "items/inventory_text.h"
#include "items/item_data.h"
#include "items/item_equipment.h"
#include "items/item_manager.h"
#include "items/item_sticker.h"
#include "platform/engine/content.h"
#include "platform/engine/log.h"
#include "platform/engine/strings.h"
#include "platform/engine/world.h"

namespace kelto {

void CharacterInventory::Describe(TypeBuilder<CharacterInventory>& type) {
  using I = CharacterInventory;
  type.Field("DefaultHand", &I::DefaultHand)
      .Field("StarterItems", &I::StarterItems)
      .Field("Limited", &I::Limited)
      .Field("LimitedSlot", &I::LimitedSlot)
      .Field("Pointer", &I::Pointer)
      .Field("EquipStarter", &I::EquipStarter)
      .Message("OnViewChanged", &I::OnViewChanged)
      .Remote("CmdUpdateOtherInventory", &I::CmdUpdateOtherInventory, From::Owner)
      .Remote("CmdDropitem", &I::CmdDropitem, From::Owner)
      .Remote("CmdAddItemSync", &I::CmdAddItemSync, From::Owner)
      .Remote("CmdRemoveItemSync", &I::CmdRemoveItemSync, From::Owner)
      .Remote("CmdPutCollector", &I::CmdPutCollector, From::Owner);
  Replicate(type, &I::stickerTextData);
  Replicate(type, &I::updateCount);
}

CharacterInventory::CharacterInventory() {
  stickerTextData.onChange = [this] { OnInventoryChanged(StickerTextData()); };
}

// --- lifecycle ---

void CharacterInventory::OnCreate() {
  // InventoryCharacter is not itself a Component, so the cast finds the component that implements
  // it and the handle keeps that component. The first match wins; a storage box has none and
  // leaves the handle unset.
  for (auto& component : gameObject().Components()) {
    if (dynamic_cast<InventoryCharacter*>(component.get())) {
      character = component.get();
      break;
    }
  }
  itemStickers.clear();
  std::vector<ItemSticker*> stickers = gameObject().GetComponentsInChildren<ItemSticker>(true);
  for (std::size_t i = 0; i < stickers.size(); ++i) {
    ItemSticker* sticker = stickers[i];
    // -1 stands for showing nothing. Index is the sticker's position in itemStickers, the same
    // number that a slot's EquipIndex and the order of the sticker text refer to, so the list must
    // not be reordered afterwards.
    sticker->ItemIndex = -1;
    sticker->Index = int(i);
    itemStickers.push_back(sticker);
    if (sticker->equipType == EquipType::FPSItemView && !FPSObject) FPSObject = sticker;
  }
  // Numbered first, moved after: a sticker's index never depends on the part it hangs on.
  for (auto& sticker : itemStickers) sticker->MoveToPart(gameObject());
}

void CharacterInventory::OnStart() {
  if (EquipStarter) ApplyStarterItem();
  IsReady = true;
}

void CharacterInventory::OnLateFrame() {
  // Bare hands whenever nothing else is in the first-person view.
  if (IsFreeHanded() && DefaultHand.IsSet() && GetWorld().Content().Template(DefaultHand.name)) {
    MeleeMode();
    AddUpdateCount();
  }
}

// --- helpers ---

ItemData* CharacterInventory::EntryOf(const ItemCollector& slot) const {
  ItemManager* catalogue = ItemManager::Current();
  return catalogue ? catalogue->CloneItemData(slot.Item.Get()) : nullptr;
}

// None covers a missing catalogue as well as an entry without equipment, so callers can compare
// the result without a null check of their own.
EquipType CharacterInventory::EquipTypeOf(const ItemData* entry) const {
  ItemManager* catalogue = ItemManager::Current();
  ItemEquipment* equip = catalogue ? catalogue->GetEquipment(entry) : nullptr;
  return equip ? equip->itemType : EquipType::None;
}

int CharacterInventory::IndexOf(const ItemCollector* slot) const {
  for (std::size_t i = 0; i < Items.size(); ++i)
    if (Items[i].get() == slot) return int(i);
  return -1;
}

int CharacterInventory::OccupiedSlots() const {
  return int(std::count_if(Items.begin(), Items.end(), [](auto& s) { return bool(s->Item); }));
}

bool CharacterInventory::IsFull() const {
  // Without Limited the inventory is never full. The test is >= because unlimited adds can push
  // the count past the limit: with a LimitedSlot of 30, both 30 and 35 occupied slots count as
  // full.
  return Limited && OccupiedSlots() >= LimitedSlot;
}

namespace {

bool SameId(const ItemCollector& slot, const ItemData& item) {
  return slot.Item && slot.Item->ItemID == item.ItemID;
}

// Counts from texts and the network may be anything; a stack never wraps around.
int SaturatingAdd(int a, int b) {
  // The sum of two ints always fits in long long. 2147483647 + 1 therefore stays at 2147483647
  // instead of turning negative, which RemoveFrom would take for an empty slot.
  long long sum = (long long)a + b;
  return int(
      std::clamp<long long>(sum, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

// --- adding ---

CollectorRef CharacterInventory::Add(const AddRequest& request) {
  // The counter moves before the checks, so a refused request moves it too. The slot then stores
  // the entry that the catalogue returned, not the caller's pointer.
  AddUpdateCount();
  ItemManager* catalogue = ItemManager::Current();
  if (!catalogue || !request.item || request.num < 1) return nullptr;
  ItemData* entry = catalogue->CloneItemData(request.item);
  if (!entry) return nullptr;

  // Merging ignores the slot limit and never attaches anything.
  for (auto& slot : Items) {
    bool same = request.key == MergeKey::ItemID ? SameId(*slot, *entry)
                                                : slot->ItemIndex == entry->ItemIndex;
    if (!same) continue;
    // The first matching slot decides. A stackable item grows it and is done; for a non-stackable
    // one further matches could not help either, so the loop ends and a new slot is opened. Two
    // identical rifles thus take two slots.
    if (entry->Stack) {
      slot->Num = SaturatingAdd(slot->Num, request.num);
      return slot;
    }
    break;
  }
  // Tested after merging, so a full inventory still accepts more units of a stack it already
  // holds.
  if (request.limited && IsFull()) return nullptr;

  auto slot = std::make_shared<ItemCollector>();
  slot->Item = entry;
  slot->ItemIndex = entry->ItemIndex;
  slot->EquipIndex = -1;
  slot->NumTag = request.numTag;
  slot->Shortcut = request.shortcut;
  slot->Num = entry->Stack ? request.num : 1;  // a non-stackable item is always one unit
  Items.push_back(slot);

  if (request.attach == AutoAttach::Never) return slot;
  if (ItemEquipment* equip = catalogue->GetEquipment(entry->ItemIndex)) {
    // AutoEquip attaches under both remaining modes, AutoToggle only under EquipOrToggle. An item
    // with AutoToggle alone is therefore attached by AddItemByIndex but not by AddItemByItemData.
    bool attach =
        equip->AutoEquip || (request.attach == AutoAttach::EquipOrToggle && equip->AutoToggle);
    if (attach) EquipItemByCollector(slot);
  }
  return slot;
}

CollectorRef CharacterInventory::AddItemByItemData(const ItemData* item, int num, int numtag,
                                                   int shortcut) {
  // The fields are filled by position. num, numTag and shortcut are all ints, so reordering them
  // in AddRequest would still compile and silently mix them up here and in the calls below.
  return Add({item, num, numtag, shortcut, MergeKey::ItemID, true, AutoAttach::Equip});
}

CollectorRef CharacterInventory::AddItemByItemDataNoLimit(const ItemData* item, int num, int numtag,
                                                          int shortcut) {
  return Add({item, num, numtag, shortcut, MergeKey::ItemID, false, AutoAttach::Never});
}

CollectorRef CharacterInventory::AddItemByIndex(int index, int num, int numtag) {
  ItemManager* catalogue = ItemManager::Current();
  ItemData* item = catalogue ? catalogue->GetItem(index) : nullptr;
  // An unknown index gives a null item, which Add refuses. Slots are matched by catalogue index
  // here, while the other adders match by ItemID.
  return Add({item, num, numtag, -1, MergeKey::ItemIndex, true, AutoAttach::EquipOrToggle});
}

CollectorRef CharacterInventory::AddItemByCollector(const ItemCollector& item) {
  return AddItemByCollector(item, item.Num, item.Shortcut);
}

CollectorRef CharacterInventory::AddItemByCollector(const ItemCollector& item, int num) {
  return AddItemByCollector(item, num, item.Shortcut);
}

CollectorRef CharacterInventory::AddItemByCollector(const ItemCollector& item, int num,
                                                    int shortcut) {
  // The source record is only read. A caller that moves units from one inventory to another has to
  // take them off the source itself.
  return Add({item.Item.Get(), num, item.NumTag, shortcut, MergeKey::ItemID, true,
              AutoAttach::EquipOrToggle});
}

// --- tests and queries ---

bool CharacterInventory::AddItemTest(const ItemCollector& item, int num) const {
  return AddItemTest(item.Item.Get(), num);
}

bool CharacterInventory::AddItemTest(const ItemData* itemdata, int num) const {
  ItemManager* catalogue = ItemManager::Current();
  if (num <= 0 || !catalogue) return false;
  ItemData* entry = catalogue->CloneItemData(itemdata);
  if (!entry) return false;
  // Mirrors the limited adds without changing anything: a stackable item that is already held fits
  // even when all slots are taken. Otherwise one free slot is enough whatever num is, since Add
  // opens at most one slot per request.
  if (entry->Stack)
    for (auto& slot : Items)
      if (SameId(*slot, *entry)) return true;
  return !IsFull();
}

int CharacterInventory::GetItemNum(const ItemData* itemdata) const {
  if (!itemdata) return 0;
  // Gives the units of the first matching slot, not a total: with two rifles in two slots of one
  // unit each the answer is 1, and CheckItem for 2 fails in the same way.
  for (auto& slot : Items)
    if (SameId(*slot, *itemdata)) return slot->Num;
  return 0;
}

int CharacterInventory::GetItemNumByIndex(int index) const {
  ItemManager* catalogue = ItemManager::Current();
  return catalogue ? GetItemNum(catalogue->GetItem(index)) : 0;
}

bool CharacterInventory::CheckItem(const ItemData* itemdata, int num) const {
  if (num < 1 || !itemdata) return false;
  for (auto& slot : Items)
    if (SameId(*slot, *itemdata)) return slot->Num >= num;  // only the first such slot counts
  return false;
}

bool CharacterInventory::CheckItemByIndex(int index, int num) const {
  ItemManager* catalogue = ItemManager::Current();
  return catalogue && CheckItem(catalogue->GetItem(index), num);
}

CollectorRef CharacterInventory::GetItemCollectorByItemIndex(int index) const {
  for (auto& slot : Items)
    if (slot->ItemIndex == index) return slot;
  return nullptr;
}

// Slots without a quick slot carry -1, so asking for -1 returns the first of those rather than
// null. The lookup by EquipIndex below behaves the same for slots that are not attached.
CollectorRef CharacterInventory::GetItemCollectorByShortCutIndex(int index) const {
  for (auto& slot : Items)
    if (slot->Shortcut == index) return slot;
  return nullptr;
}

CollectorRef CharacterInventory::GetItemCollectorByEquipIndex(int index) const {
  for (auto& slot : Items)
    if (slot->EquipIndex == index) return slot;
  return nullptr;
}

CollectorRef CharacterInventory::GetLatestItemCollector() const {
  return Items.empty() ? nullptr : Items.back();
}

ItemSticker* CharacterInventory::GetStickerByItemCollector(const ItemCollector& collector) const {
  int index = collector.EquipIndex;
  // The range test also covers -1, the value of a slot that is not attached.
  if (index < 0 || index >= int(itemStickers.size())) return nullptr;
  return itemStickers[index].Get();
}

ItemSticker* CharacterInventory::GetItemSticker(EquipType type, const std::string& tag) const {
  for (auto& handle : itemStickers)
    if (ItemSticker* sticker = handle.Get();
        sticker && sticker->equipType == type && sticker->Tag == tag)
      return sticker;
  return nullptr;
}

int CharacterInventory::GetCollectorFPSindex() const {
  int index = IndexOf(collectorAttachedTemp.get());
  // 0 is returned both for the first slot and when no slot's view is shown, so the result alone
  // does not tell the two apart.
  return index < 0 ? 0 : index;
}

bool CharacterInventory::IsFreeHanded() const {
  // A body without a first-person sticker counts as not free-handed, which keeps OnLateFrame from
  // calling MeleeMode for it.
  return FPSObject && FPSObject->IsEmpty();
}

std::vector<ItemCollector> CharacterInventory::GetAllItemAround(float radius) const {
  std::vector<ItemCollector> around;
  Vec3 origin = gameObject().Position();
  for (GameObject* object : GetWorld().FindGameObjectsWithTag("Item")) {
    auto* item = object->GetComponent<ItemData>();
    // An item exactly at the radius is included. The records are fresh values outside Items, so
    // changing one changes no slot.
    if (!item || Distance(object->Position(), origin) > radius) continue;
    ItemCollector record;
    record.Item = item;
    record.ItemIndex = item->ItemIndex;
    record.Num = item->Quantity();
    record.NumTag = item->NumTag();
    around.push_back(record);
  }
  return around;
}

// --- removing ---

bool CharacterInventory::RemoveFrom(CollectorRef slot, int num, RemoveLog log) {
  if (slot->Num <= 0) {
    if (log == RemoveLog::NoMore)
      Log::Info(Cat(slot->Item ? slot->Item->ItemName : std::string("(none)"), " Is no more"));
    return false;
  }
  // The shortfall of a slot that holds less is never taken from another slot.
  slot->Num = slot->Num >= num ? slot->Num - num : 0;
  if (slot->Num <= 0) {
    // The equipment comes off while the slot is still in Items. Asked to take 8 units from a slot
    // of 5, the code above leaves 0, the slot goes, and the result is still true; a caller that
    // needs the full amount has to ask CheckItem first.
    RemoveEquipItemByCollector(slot);
    // slot is a reference of its own, passed by value. A reference to the element inside Items
    // would change under std::erase while it is still being compared.
    std::erase(Items, slot);
  }
  return true;
}

bool CharacterInventory::RemoveItem(const ItemData* itemdata, int num) {
  AddUpdateCount();
  if (!ItemManager::Current() || !itemdata || num < 1) return false;
  // Returning straight from the loop matters: RemoveFrom may erase from Items, after which the
  // loop's iterators are no longer valid.
  for (auto& slot : Items)
    if (SameId(*slot, *itemdata)) return RemoveFrom(CollectorRef(slot), num, RemoveLog::NoMore);
  return false;
}

bool CharacterInventory::RemoveItemByCollector(const CollectorRef& collector, int num) {
  AddUpdateCount();
  if (!ItemManager::Current() || !collector || num < 1) return false;
  if (IndexOf(collector.get()) < 0) return false;  // not a slot of this inventory
  return RemoveFrom(collector, num, RemoveLog::NoMore);
}

bool CharacterInventory::RemoveItemByIndex(int index, int num) {
  AddUpdateCount();
  if (!ItemManager::Current() || num < 1) return false;
  CollectorRef slot = GetItemCollectorByItemIndex(index);
  return slot && RemoveFrom(slot, num, RemoveLog::Silent);
}

bool CharacterInventory::RemoveItemByCollectorIndex(int index, int num) {
  AddUpdateCount();
  if (!ItemManager::Current() || num < 1 || index < 0 || index >= int(Items.size())) return false;
  return RemoveFrom(CollectorRef(Items[index]), num, RemoveLog::NoMore);
}

void CharacterInventory::RemoveAllItem() {
  // Works on a copy, so the loop does not depend on Items staying unchanged while equipment comes
  // off. Num is zeroed because others may still hold a CollectorRef to a slot; RemoveFrom then
  // finds nothing left to take.
  std::vector<CollectorRef> slots = Items;
  for (auto& slot : slots) {
    slot->Num = 0;
    RemoveEquipItemByCollector(slot);
  }
  // Stickers are cleared on their own as well, since onReceivedStickers can show an item for which
  // this copy has no slot.
  for (auto& sticker : itemStickers) RemoveSticker(sticker.Get());
  RemoveEquippedItem(FPSObject.Get());
  Items.clear();
}

// --- quick slots and slot moves ---

void CharacterInventory::SwarpShortcut(ItemCollector& item1, ItemCollector& item2) {
  std::swap(item1.Shortcut, item2.Shortcut);
  AddUpdateCount();
}

void CharacterInventory::DeleteShortcut(ItemCollector& itemCollector, int shortcut) {
  // Keeps a quick slot number with a single owner: if another slot has 2 and itemCollector is
  // given 2, the other falls back to -1. The update counter is not moved here, unlike in
  // SwarpShortcut.
  for (auto& slot : Items)
    if (slot.get() != &itemCollector && slot->Shortcut == shortcut) slot->Shortcut = -1;
  itemCollector.Shortcut = shortcut;
}

void CharacterInventory::CopyCollector(ItemCollector& item, const ItemCollector& source) {
  // Copies field by field into the existing object. A field added to ItemCollector has to be added
  // here too, or SwarpCollector will leave it behind.
  item.Active = source.Active;
  item.ItemIndex = source.ItemIndex;
  item.Item = source.Item;
  item.Num = source.Num;
  item.NumTag = source.NumTag;
  item.Shortcut = source.Shortcut;
  item.EquipIndex = source.EquipIndex;
}

void CharacterInventory::SwarpCollector(ItemCollector& item1, ItemCollector& item2) {
  // The contents trade places, not the objects. A CollectorRef held elsewhere, such as
  // collectorAttachedTemp, keeps pointing at the same object, which now describes the other item.
  // EquipIndex travels along, so each item still names its own sticker.
  ItemCollector first;
  CopyCollector(first, item1);
  CopyCollector(item1, item2);
  CopyCollector(item2, first);
  AddUpdateCount();
}

void CharacterInventory::PutCollector(const ItemCollector& item, int invindex) {
  AddUpdateCount();
  // Overwrites an existing slot and never appends, so invindex must already be in use as a
  // position in Items.
  if (invindex < 0 || invindex >= int(Items.size()) || item.Num < 1) return;
  ItemData* entry = EntryOf(item);
  if (!entry) return;
  ItemCollector& slot = *Items[invindex];
  slot.Item = entry;
  slot.ItemIndex = entry->ItemIndex;
  slot.Num = item.Num;
  slot.NumTag = item.NumTag;
  // The new item does not inherit the quick slot of the one it replaces.
  slot.Shortcut = -1;
}

// --- starter items ---

void CharacterInventory::SetupStarterItem() {
  // Emptying first means that a repeated call does not pile a second set onto the first, though
  // the inventory also ends up empty when there is no catalogue.
  RemoveAllItem();
  ItemManager* catalogue = ItemManager::Current();
  if (!catalogue) return;
  int shortcut = 0;
  for (auto& starter : StarterItems) {
    ItemData* item = catalogue->GetItemByTemplate(starter.item);
    if (!item) continue;
    // Numbers are used up only by starters the catalogue knows: if the second of three is unknown,
    // the first gets 0 and the third gets 1.
    AddItemByItemData(item, starter.Num, -1, shortcut++);
  }
  // The first weapon goes to its holster and, when it has a first-person view, into the hand.
  for (auto& slot : Items) {
    ItemData* entry = EntryOf(*slot);
    EquipType type = EquipTypeOf(entry);
    if (type != EquipType::PrimaryGun && type != EquipType::SecondaryGun &&
        type != EquipType::MeleeWeapon)
      continue;
    // Not null here: EquipTypeOf made the same lookup and returned a weapon type, which it can
    // only read from existing equipment.
    ItemEquipment* equip = catalogue->GetEquipment(entry);
    // This returns rather than continues, so the first weapon alone decides. If it is neither
    // AutoEquip nor AutoToggle, later weapons are not tried.
    if (!equip->AutoEquip && !equip->AutoToggle) return;
    CollectorRef weapon = slot;
    EquipItemByCollector(weapon);
    if (entry->ItemFPS.IsSet()) {
      EquipPrimaryItem(weapon);
      AttachFPSItemViewAndCollector(entry->ItemFPS, weapon);
      AddUpdateCount();
    }
    return;
  }
}

// --- texts ---

std::string CharacterInventory::GetItemDataText() const {
  std::vector<InventoryTextSlot> slots;
  for (auto& slot : Items)
    if (slot->Item) slots.push_back({slot->Item->ItemID, slot->Num, slot->NumTag, slot->Shortcut});
  // Slots without an item are left out, so an element's position in the text can differ from its
  // index in Items. What is attached is not part of this text.
  return WriteInventoryText(slots);
}

void CharacterInventory::ApplyTextSlots(const std::string& text, int sections, bool withShortcuts) {
  // Used below without a null check, so callers must have made sure that a catalogue exists.
  ItemManager* catalogue = ItemManager::Current();
  std::optional<InventoryTextRead> read = ReadInventoryText(text, sections);
  if (!read) return;
  // Four sections replace the contents, three add to them. Clearing comes after the read has
  // succeeded, so a text that cannot be read leaves the inventory as it was.
  if (sections == 4) RemoveAllItem();
  int unknown = 0;
  for (auto& slot : read->slots) {
    ItemData* item = catalogue->GetItemDataByID(slot.itemId);
    if (!item) {
      ++unknown;
      continue;
    }
    // The unlimited adder lets a text with more slots than LimitedSlot load whole, and attaches
    // nothing. Elements of the same stackable item merge, and the first one's auxiliary number and
    // quick slot remain.
    AddItemByItemDataNoLimit(item, slot.num, slot.numTag, withShortcuts ? slot.shortcut : -1);
  }
  if (unknown > 0)
    Log::Warning(Cat("[Inventory] ", Name(), ": ", unknown,
                     " slot(s) of an inventory text name items the catalogue does not have."));
  if (read->slotsWithoutCount > 0)
    Log::Warning(Cat("[Inventory] ", Name(), ": ", read->slotsWithoutCount,
                     " slot(s) of an inventory text have no count and were left out."));
}

void CharacterInventory::SetItemsFromText(const std::string& text) {
  AddUpdateCount();
  if (!ItemManager::Current()) return;
  ApplyTextSlots(text, 4, true);
}

void CharacterInventory::AddItemFromText(const std::string& text) {
  AddUpdateCount();
  if (!ItemManager::Current()) return;
  ApplyTextSlots(text, 3, false);
}

std::string CharacterInventory::GenStickerTextData() const {
  std::string text;
  for (auto& handle : itemStickers) {
    ItemSticker* sticker = handle.Get();
    // A missing, empty or hidden sticker still writes its -1, because the reader matches elements
    // by position. Three stickers with only the second showing entry 7 give "-1,7,-1,".
    bool shown = sticker && !sticker->IsEmpty() && sticker->IsVisible;
    text += Cat(shown ? sticker->ItemIndex : -1, ',');
  }
  return text;
}

void CharacterInventory::onReceivedStickers(const std::string& text) {
  // An empty text returns before IsReady is set and leaves the stickers alone.
  if (text.empty()) return;
  IsReady = true;
  ItemManager* catalogue = ItemManager::Current();
  std::vector<std::string_view> elements = SplitText(text, ',');
  // Elements beyond the stickers this body has are ignored.
  std::size_t count = std::min(elements.size(), itemStickers.size());
  for (std::size_t k = 0; k < count; ++k) {
    std::optional<int> value = ParseNumber<int>(elements[k]);
    ItemSticker* sticker = itemStickers[k].Get();
    // An element that is not a number leaves its sticker as it is, and the following elements keep
    // their positions.
    if (!value || !sticker) continue;
    if (ItemData* entry = catalogue ? catalogue->GetItem(*value) : nullptr) {
      // Already showing it: nothing to rebuild.
      if (sticker->ItemIndex == *value && !sticker->IsEmpty() && sticker->IsVisible) continue;
      AttachSticker(sticker, entry->ItemEquip, *value);
      // Recorded once the sticker is attached; the test above compares against it when the next
      // text arrives, and GenStickerTextData writes it out.
      sticker->ItemIndex = *value;
    } else if (*value == -1) {
      // Only -1 clears a sticker. Another index that the catalogue does not know changes nothing.
      RemoveSticker(sticker);
    }
  }
}

}  // namespace kelto
