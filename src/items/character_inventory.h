#pragma once
// What one character (player, bot) or storage box carries: an ordered list of slots
// (ItemCollector), the attachment points on its body (ItemSticker) with the third-person
// equipment shown there, the item in hand with its first-person view, quick slots, and the
// other inventory of an open trade (PeerTrade).
//
// Every peer keeps a copy of every inventory. Slot contents change on each copy as the
// character's own remote calls arrive; what is attached where travels as sticker text, which the
// owning peer publishes ("CmdUpdateOtherInventory") and the master client relays
// (StickerTextData). UpdateCount is a change counter that only the master client moves: every
// mutating operation asks to increment it, and the owner publishes again whenever it moved or
// what its own copy shows changed (the item it took in hand).
//
// Texts:
//  - inventory text: four "|"-separated sections (item ids, counts, auxiliary numbers, quick
//    slots), every element followed by "," (inventory_text.h). Saves, backpacks and storage
//    boxes use it.
//  - sticker text: one element per sticker, in sticker order, each followed by ",": the
//    catalogue index shown there when something visible is attached, else -1.
//
// Requests to the master client come from the peer that owns the inventory (declared with each
// call; for a room-owned inventory the master client itself); trade requests run only while
// this inventory and its PeerTrade are linked to each other. The master checks drops and trades
// against its own copy of the sender's inventory and makes that copy follow what the sender did
// to its own (removals on drops and offers, additions on takes from the box).
//
// Messages sent: "OnAttached" (GameObject* instance) to a sticker's object, "OnEquipChanged"
// (int UsingType) to this object, "Pickup" (GameObject* character) to world items. Answered:
// "OnViewChanged".
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "items/equip_type.h"
#include "items/item_records.h"
#include "network/replicated.h"
#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/math.h"
#include "platform/engine/refs.h"
#include "platform/net/network_view.h"

namespace kelto {

class FPSItemEquipment;
class ItemData;
class ItemEquipment;
class ItemManager;
class ItemSticker;

// What an inventory reads from the character on its object; the character core implements it.
// An inventory without one (a storage box) never publishes sticker text on its own.
class InventoryCharacter {
 public:
  // Another player is near enough to see this character (the owner publishes only then).
  virtual bool IsSeeAround() const = 0;

 protected:
  ~InventoryCharacter() = default;
};

class CharacterInventory : public NetworkCallbacks {
  KELTO_COMPONENT(CharacterInventory, NetworkCallbacks)
 public:
  static void Describe(TypeBuilder<CharacterInventory>& type);

  TemplateRef DefaultHand;  // first-person bare hands, shown when nothing is in hand
  std::vector<Handle<ItemSticker>> itemStickers;
  std::vector<CollectorRef> Items;
  Handle<FPSItemEquipment> FPSEquipment;  // the first-person instance in hand
  Handle<ItemEquipment> TDEquipment;      // the third-person instance on the hand sticker
  std::vector<ItemDataPackage> StarterItems;
  bool Limited = false;
  int LimitedSlot = 30;
  bool IsReady = false;
  Handle<ItemSticker> FPSObject;  // the sticker of type FPSItemView
  Handle<GameObject> Pointer;     // the first-person camera's ray pointer
  bool EquipStarter = false;
  Handle<CharacterInventory> PeerTrade;
  Handle<ItemSticker> stickerTarget;  // where the next received item goes (inventory screen)
  CollectorRef previousPrimaryItem;
  CollectorRef collectorAttachedTemp;  // the slot whose first-person view is shown
  int LateUpdateCount = 0;
  std::string publishedStickers;  // the sticker text the owner last published; empty: none yet

  // --- replicated values ---
  int UpdateCount() const { return updateCount; }
  void SetUpdateCount(int value) { updateCount.Set(value); }
  const std::string& StickerTextData() const { return stickerTextData; }
  void SetStickerTextData(const std::string& text) { stickerTextData.Set(text); }
  // Owned by this peer (or room-owned and this peer is the master client, or not networked).
  bool IsMine() const;

  // --- adding (each returns the slot that received the units, or null) ---
  CollectorRef AddItemByItemData(const ItemData* item, int num, int numtag, int shortcut);
  CollectorRef AddItemByItemDataNoLimit(const ItemData* item, int num, int numtag, int shortcut);
  CollectorRef AddItemByIndex(int index, int num, int numtag);
  CollectorRef AddItemByCollector(const ItemCollector& item);
  CollectorRef AddItemByCollector(const ItemCollector& item, int num);
  CollectorRef AddItemByCollector(const ItemCollector& item, int num, int shortcut);

  // --- tests and queries ---
  bool AddItemTest(const ItemCollector& item, int num) const;
  bool AddItemTest(const ItemData* itemdata, int num) const;
  int GetItemNum(const ItemData* itemdata) const;
  int GetItemNumByIndex(int index) const;
  bool CheckItem(const ItemData* itemdata, int num) const;
  bool CheckItemByIndex(int index, int num) const;
  CollectorRef GetItemCollectorByItemIndex(int index) const;
  CollectorRef GetItemCollectorByShortCutIndex(int index) const;
  CollectorRef GetItemCollectorByEquipIndex(int index) const;
  CollectorRef GetLatestItemCollector() const;
  ItemSticker* GetStickerByItemCollector(const ItemCollector& collector) const;
  ItemSticker* GetItemSticker(EquipType type, const std::string& tag) const;
  int GetCollectorFPSindex() const;
  bool IsFreeHanded() const;
  // One new record per world item within `radius`: Item is the world item itself.
  std::vector<ItemCollector> GetAllItemAround(float radius) const;
  // Occupied slots, and whether the slot limit is reached.
  int OccupiedSlots() const;
  bool IsFull() const;

  // --- removing (true when units were removed) ---
  bool RemoveItem(const ItemData* itemdata, int num);
  bool RemoveItemByCollector(const CollectorRef& collector, int num);
  bool RemoveItemByIndex(int index, int num);
  bool RemoveItemByCollectorIndex(int index, int num);
  void RemoveAllItem();

  // --- attaching and the hand ---
  void EquipItemByCollector(const CollectorRef& collector);
  void EquipItem(const CollectorRef& collector);
  void EquipItemByItemIndex(int index);
  bool EquipItemToStickerByCollector(const CollectorRef& collector, const std::string& tag);
  bool EquipItemToStickerByCollector(const CollectorRef& collector, ItemSticker* sticker);
  void AutoEquiping(const ItemData* itemdata);
  void UnEquipItem(const CollectorRef& collector) { RemoveEquipItemByCollector(collector); }
  void RemoveEquipItemByCollector(const CollectorRef& collector);
  void ToggleUseEquipped(const CollectorRef& collector);
  void EquipPrimaryItem(const CollectorRef& collector);
  void EquipPreviousPrimary();
  void ToggleInUseEquipped();
  void OnViewChanged();
  void UpdatePrimaryInUse();
  void SwapEquppedSticker(ItemSticker* sticker1, ItemSticker* sticker2);
  // Shows an equipment template on a sticker; `itemIndex` names the catalogue entry it shows
  // (so the instance gets the catalogue's identity), -1 when unknown.
  void AttachSticker(ItemSticker* sticker, const TemplateRef& equip, int itemIndex = -1);
  void AttachFPSItemView(const TemplateRef& item);
  void AttachFPSItemViewAndCollector(const TemplateRef& item, const CollectorRef& itemcollector);
  void RemoveSticker(ItemSticker* sticker);
  void RemoveEquippedItem(ItemSticker* sticker);
  void UnEquippedItem(ItemSticker* sticker);
  void RemovePrimaryEquip(const CollectorRef& item);
  void IsPrimaryCollectorStillExist();
  void MeleeMode();
  void FreeHandsChecker();
  void EquipmentOnAction(const Vec3& direction, uint8_t num, uint8_t spread, uint8_t seed);
  void SaveDataToItemCollector(FPSItemEquipment* fpsprefab, const CollectorRef& item);

  // --- quick slots and slot moves ---
  void SwarpShortcut(ItemCollector& item1, ItemCollector& item2);
  void CopyShortcut(ItemCollector& item, const ItemCollector& source) {
    item.Shortcut = source.Shortcut;
  }
  void DeleteShortcut(ItemCollector& itemCollector, int shortcut);
  void SwarpCollector(ItemCollector& item1, ItemCollector& item2);
  void CopyCollector(ItemCollector& item, const ItemCollector& source);
  void PutCollector(const ItemCollector& item, int invindex);

  // --- dropping and trading ---
  bool DropItem(const ItemData* itemdata, int num, int numtag);
  bool DropItemByCollector(const CollectorRef& item, int num);
  bool DropItemBySticker(const ItemSticker* sticker);
  bool DropItemBySameEquipType(const ItemData* itemdata);
  void AddItemByCollectorSync(const ItemCollector& item);
  void AddItemByCollectorSync(const ItemCollector& item, int num, int shortcut);
  void RemoveItemByCollectorSync(const ItemCollector& itemcollector, int num);
  void PutCollectorSync(const ItemCollector& item, int invindex);
  void PickUpAllAround(float radius);

  // --- starter items, publication and the texts ---
  void SetupStarterItem();
  void ApplyStarterItem();
  void UpdateInventoryToAll();
  void UpdateStickerToServer(const std::string& text);
  std::string GenStickerTextData() const;
  std::string GetItemDataText() const;
  void SetItemsFromText(const std::string& text);
  void AddItemFromText(const std::string& text);
  void onReceivedStickers(const std::string& text);
  void OnInventoryChanged(const std::string& text);

  // --- remote calls ---
  void CmdUpdateOtherInventory(std::string text);
  void CmdDropitem(std::string itemid, int numtag, int num, Vec3 position, Quat rotation);
  void CmdAddItemSync(std::string itemid, int num, int numtag, int shortcut);
  void CmdRemoveItemSync(int index, int num);
  void CmdPutCollector(std::string itemid, int invid, int num, int numtag);

  CharacterInventory();
  void OnCreate() override;
  void OnStart() override;
  void OnFrame() override;
  void OnLateFrame() override;

 private:
  enum class AutoAttach { Never, Equip, EquipOrToggle };
  enum class MergeKey { ItemID, ItemIndex };
  struct AddRequest {
    const ItemData* item = nullptr;
    int num = 0;
    int numTag = -1;
    int shortcut = -1;
    MergeKey key = MergeKey::ItemID;
    bool limited = true;
    AutoAttach attach = AutoAttach::Never;
  };
  CollectorRef Add(const AddRequest& request);
  enum class RemoveLog { NoMore, Silent };
  bool RemoveFrom(CollectorRef slot, int num, RemoveLog log);
  void AddUpdateCount() { SetUpdateCount(UpdateCount() + 1); }
  // The slot's catalogue entry, through the current catalogue.
  ItemData* EntryOf(const ItemCollector& slot) const;
  EquipType EquipTypeOf(const ItemData* entry) const;
  // Attaches `slot` to `sticker` (step 4 of choosing a sticker).
  void AttachTo(ItemSticker& sticker, const CollectorRef& slot);
  void DestroyAttached(ItemSticker& sticker);
  GameObject* InstantiateOn(ItemSticker& sticker, const TemplateRef& templ, int itemIndex);
  int IndexOf(const ItemCollector* slot) const;
  void ApplyTextSlots(const std::string& text, int sections, bool withShortcuts);
  // Sends a request to the master client (runs it here when this inventory is not networked).
  template <class... Params>
  void ToMaster(const char* call, void (CharacterInventory::*handler)(Params...),
                std::type_identity_t<Params>... args);
  // The owner sends what it shows to the master client ("CmdUpdateOtherInventory") and
  // remembers it, so a later change of its own is published again.
  void PublishStickers(const std::string& text);
  bool TradeLinkOpen(std::string_view call) const;
  // This copy holds `num` units of `item` (on the master: its copy of the sender's inventory).
  bool SenderHolds(std::string_view call, const ItemData* item, int num) const;
  // On the master's copy of a remote owner's inventory, a drop that every copy makes by the same
  // rule (the unique-item rule when an item arrives) removes the units here too; the owner's
  // request to put them on the ground then draws on this credit instead of the holdings.
  void NoteDropAwaitingOwner(const std::string& itemid, int num);

  Replicated<std::string, "RpcSetStickerTextData"> stickerTextData{this};
  Replicated<int, "RpcSetUpdateCount"> updateCount{this, 0};
  Handle<Component> character;
  std::map<std::string, int, std::less<>> dropsAwaitingOwner;  // catalogue id → units
};

}  // namespace kelto
