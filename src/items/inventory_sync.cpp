// The inventory's network side: dropping, trading, the sticker-text synchronisation and the
// requests the master client executes.
#include <algorithm>
#include <cmath>
#include <type_traits>

#include "items/character_inventory.h"
#include "items/item_data.h"
#include "items/item_equipment.h"
#include "items/item_manager.h"
#include "items/item_spawn.h"
#include "items/item_sticker.h"
#include "network/sender_checks.h"
#include "platform/engine/log.h"
#include "platform/engine/strings.h"
#include "platform/engine/world.h"
#include "platform/net/network_client.h"

namespace kelto {

bool CharacterInventory::IsMine() const {
  auto* view = gameObject().GetComponent<NetworkView>();
  if (!view || view->ViewId() == 0) return true;  // not networked: this peer's own
  if (view->IsMine()) return true;
  return view->IsRoomObject() && NetworkClient::Of(GetWorld()).IsMasterClient();
}

template <class... Params>
void CharacterInventory::ToMaster(const char* call, void (CharacterInventory::*handler)(Params...),
                                  std::type_identity_t<Params>... args) {
  // Requests come from the inventory's owner only; the other copies stay quiet.
  if (!IsMine()) return;
  if (NetworkView* view = LiveView(*this)) {
    Net().Rpc(*view, call, RpcTarget::MasterClient, args...);
  } else {
    (this->*handler)(args...);
  }
}

bool CharacterInventory::TradeLinkOpen(std::string_view call) const {
  CharacterInventory* other = PeerTrade.Get();
  if (other && other->PeerTrade.Get() == this) return true;
  return RefuseCall(*this, call, "no trade is open");
}

void CharacterInventory::NoteDropAwaitingOwner(const std::string& itemid, int num) {
  if (!IsMine() && Net().IsMasterClient() && num > 0) dropsAwaitingOwner[itemid] += num;
}

bool CharacterInventory::SenderHolds(std::string_view call, const ItemData* item, int num) const {
  if (item && num >= 1 && CheckItem(item, num)) return true;
  return RefuseCall(*this, call, "the sender does not hold that many");
}

void CharacterInventory::OnFrame() {
  for (std::size_t i = 0; i < Items.size(); ++i) Items[i]->InventoryIndex = int(i);
  // The owner publishes what is attached whenever the master's change counter has moved, or
  // its own attachments changed since it last published (the item it took in hand: only the
  // master moves the counter), and someone is near enough to see it.
  auto* seen = dynamic_cast<InventoryCharacter*>(character.Get());
  if (IsReady && seen && seen->IsSeeAround() && IsMine()) {
    std::string shown = GenStickerTextData();
    if (LateUpdateCount != UpdateCount() ||
        (!publishedStickers.empty() && shown != publishedStickers)) {
      PublishStickers(shown);
      LateUpdateCount = UpdateCount();
    }
  }
  if (!IsReady && StickerTextData() != GenStickerTextData()) onReceivedStickers(StickerTextData());
}

// --- dropping ---

bool CharacterInventory::DropItem(const ItemData* itemdata, int num, int numtag) {
  AddUpdateCount();
  if (!itemdata) return false;
  std::string itemid = itemdata->ItemID;
  CollectorRef slot;
  for (auto& s : Items)
    if (s->Item && s->Item->ItemID == itemid) {
      slot = s;
      break;
    }
  int held = slot ? slot->Num : 0;
  if (!RemoveItem(itemdata, num)) return false;
  // Only the units that were there reach the ground.
  int dropped = std::min(num, held);
  NoteDropAwaitingOwner(itemid, dropped);
  ItemManager* catalogue = ItemManager::Current();
  Quat rotation = catalogue->TemplateRotation(catalogue->GetIndexByID(itemid));
  ToMaster("CmdDropitem", &CharacterInventory::CmdDropitem, itemid, numtag, dropped,
           gameObject().Position(), rotation);
  return true;
}

bool CharacterInventory::DropItemByCollector(const CollectorRef& item, int num) {
  AddUpdateCount();
  if (!item || !item->Item) return false;
  CollectorRef slot = item;  // keeps the record readable after it leaves the list
  std::string itemid = slot->Item->ItemID;
  int held = slot->Num;
  if (!RemoveItemByCollector(slot, num)) return false;
  int dropped = std::min(num, held);
  NoteDropAwaitingOwner(itemid, dropped);
  ItemManager* catalogue = ItemManager::Current();
  Quat rotation = catalogue->TemplateRotation(catalogue->GetIndexByID(itemid));
  ToMaster("CmdDropitem", &CharacterInventory::CmdDropitem, itemid, slot->NumTag, dropped,
           gameObject().Position(), rotation);
  return true;
}

bool CharacterInventory::DropItemBySticker(const ItemSticker* sticker) {
  if (!sticker) return false;
  CollectorRef slot = GetItemCollectorByEquipIndex(sticker->Index);
  return slot && DropItemByCollector(slot, slot->Num);
}

bool CharacterInventory::DropItemBySameEquipType(const ItemData* itemdata) {
  ItemManager* catalogue = ItemManager::Current();
  ItemEquipment* equip = catalogue ? catalogue->GetEquipment(itemdata) : nullptr;
  if (!equip) return false;
  EquipType type = equip->itemType;
  int stickers = 0;
  for (auto& handle : itemStickers)
    if (handle && handle->equipType == type) ++stickers;
  auto uniqueOfType = [&](const ItemCollector& slot) {
    ItemData* entry = EntryOf(slot);
    return entry && entry->UniqueItem && EquipTypeOf(entry) == type;
  };
  // A loose unique item of that type goes first.
  for (auto& slot : Items) {
    if (!uniqueOfType(*slot) || slot->EquipIndex != -1) continue;
    CollectorRef drop = slot;
    Log::Info(Cat("Drop from inventory ", drop->Item->ItemName));
    DropItemByCollector(drop, drop->Num);
    return true;
  }
  // Otherwise the first attached one once every sticker of the type is taken.
  int count = 0;
  for (auto& slot : Items) {
    if (!uniqueOfType(*slot)) continue;
    ++count;
    if (count < stickers || slot->EquipIndex == -1) continue;
    CollectorRef drop = slot;
    Log::Info(Cat("Drop from slot ", drop->Item->ItemName));
    DropItemByCollector(drop, drop->Num);
    return true;
  }
  return false;
}

void CharacterInventory::PickUpAllAround(float radius) {
  Vec3 origin = gameObject().Position();
  std::vector<Handle<GameObject>> around;
  for (GameObject* object : GetWorld().FindGameObjectsWithTag("Item"))
    if (Distance(object->Position(), origin) <= radius) around.push_back(object);
  GameObject* self = &gameObject();
  for (auto& object : around)
    if (object) object->SendMessage("Pickup", self);
}

// --- trading ---

void CharacterInventory::AddItemByCollectorSync(const ItemCollector& item) {
  AddItemByCollectorSync(item, item.Num, item.Shortcut);
}

void CharacterInventory::AddItemByCollectorSync(const ItemCollector& item, int num, int shortcut) {
  if (!item.Item) return;
  ToMaster("CmdAddItemSync", &CharacterInventory::CmdAddItemSync, item.Item->ItemID, num,
           item.NumTag, shortcut);
}

void CharacterInventory::RemoveItemByCollectorSync(const ItemCollector& itemcollector, int num) {
  CharacterInventory* other = PeerTrade.Get();
  int index = other ? other->IndexOf(&itemcollector) : -1;
  ToMaster("CmdRemoveItemSync", &CharacterInventory::CmdRemoveItemSync, index, num);
}

void CharacterInventory::PutCollectorSync(const ItemCollector& item, int invindex) {
  if (!item.Item) return;
  ToMaster("CmdPutCollector", &CharacterInventory::CmdPutCollector, item.Item->ItemID, invindex,
           item.Num, item.NumTag);
}

// --- starter items and publication ---

void CharacterInventory::ApplyStarterItem() {
  AddUpdateCount();
  IsReady = true;
  SetupStarterItem();
  IsReady = true;
  PublishStickers(GenStickerTextData());
}

void CharacterInventory::UpdateInventoryToAll() {
  IsReady = true;
  PublishStickers(GenStickerTextData());
}

void CharacterInventory::UpdateStickerToServer(const std::string& text) {
  SetStickerTextData(text);
  // The loaded text itself: on a peer that is not the master the setter above changes nothing.
  PublishStickers(text);
  IsReady = true;
}

void CharacterInventory::PublishStickers(const std::string& text) {
  ToMaster("CmdUpdateOtherInventory", &CharacterInventory::CmdUpdateOtherInventory, text);
  if (IsMine()) publishedStickers = text;
}

void CharacterInventory::OnInventoryChanged(const std::string& text) {
  SetStickerTextData(text);
  if (!IsMine()) onReceivedStickers(text);
}

// --- requests executed by the master client ---

void CharacterInventory::CmdUpdateOtherInventory(std::string text) {
  if (!Net().IsMasterClient()) return;
  if (text != StickerTextData()) SetStickerTextData(text);
}

void CharacterInventory::CmdDropitem(std::string itemid, int numtag, int num, Vec3 position,
                                     Quat rotation) {
  ItemManager* catalogue = ItemManager::Current();
  if (!Net().IsMasterClient() || !catalogue) return;
  int index = catalogue->GetIndexByID(itemid);
  if (index < 0) return;
  if (!InsideLevel(position)) {
    RefuseCall(*this, "CmdDropitem", "the position is outside the level");
    return;
  }
  // The sender's own peer removed the units before asking; the master's copy of a remote
  // sender's inventory must still hold them, and follows the removal.
  if (!SentFromHere(*this)) {
    ItemData* entry = catalogue->GetItem(index);
    auto awaiting = entry ? dropsAwaitingOwner.find(entry->ItemID) : dropsAwaitingOwner.end();
    if (num >= 1 && awaiting != dropsAwaitingOwner.end() && awaiting->second >= num) {
      awaiting->second -= num;  // removed here already, by the same rule as on the owner's copy
    } else {
      if (!SenderHolds("CmdDropitem", entry, num)) return;
      RemoveItem(entry, num);
    }
  } else if (num < 1) {
    return;
  }
  float length = std::sqrt(rotation.x * rotation.x + rotation.y * rotation.y +
                           rotation.z * rotation.z + rotation.w * rotation.w);
  rotation = std::isfinite(length) && length > 1e-6f ? rotation / length : QuatIdentity;
  SpawnWorldItem(GetWorld(), catalogue->TemplateName(index), numtag, num, position, rotation);
}

void CharacterInventory::CmdAddItemSync(std::string itemid, int num, int numtag, int shortcut) {
  if (!Net().IsMasterClient() || !TradeLinkOpen("CmdAddItemSync")) return;
  Log::Info(Cat("***Reciev Trad from ", itemid));
  ItemManager* catalogue = ItemManager::Current();
  ItemData* item = catalogue ? catalogue->GetItemDataByID(itemid) : nullptr;
  if (!item || !SenderHolds("CmdAddItemSync", item, num)) return;
  PeerTrade->AddItemByItemData(item, num, numtag, shortcut);
  // The sender removes the units from its own copy after asking; the master's copy of a remote
  // sender's inventory does the same.
  if (!SentFromHere(*this)) RemoveItem(item, num);
}

void CharacterInventory::CmdRemoveItemSync(int index, int num) {
  if (!Net().IsMasterClient() || !TradeLinkOpen("CmdRemoveItemSync")) return;
  Log::Info(Cat("Remove ", PeerTrade->Name(), " index ", index));
  CharacterInventory& box = *PeerTrade;
  if (index < 0 || index >= int(box.Items.size()) || num < 1) return;
  ItemCollector taken = *box.Items[index];
  taken.Num = std::min(num, taken.Num);
  if (!box.RemoveItemByCollectorIndex(index, num)) return;
  // The sender added the units to its own copy before asking; so does the master's copy of a
  // remote sender's inventory, which later requests are checked against.
  if (!SentFromHere(*this)) AddItemByCollector(taken, taken.Num);
}

void CharacterInventory::CmdPutCollector(std::string itemid, int invid, int num, int numtag) {
  if (!Net().IsMasterClient() || !TradeLinkOpen("CmdPutCollector")) return;
  ItemManager* catalogue = ItemManager::Current();
  ItemData* item = catalogue ? catalogue->GetItemDataByID(itemid) : nullptr;
  if (!item) return;
  // A slot written into the box comes from the sender's bag or from another slot of the box.
  if (num < 1 || !(CheckItem(item, num) || PeerTrade->CheckItem(item, num))) {
    RefuseCall(*this, "CmdPutCollector", "neither the sender nor the box holds that many");
    return;
  }
  ItemCollector record;
  record.Item = item;
  record.Num = num;
  record.NumTag = numtag;
  PeerTrade->PutCollector(record, invid);
}

}  // namespace kelto
