/*
 * Turns a dead character's inventory into world objects, in two stages. The peer in control asks
 * for the drop, and the handler on the master checks the character's state, reads the inventory
 * again and spawns either separate items or a backpack. A flag shared by the handler and the frame
 * update limits this to one drop per death.
 */
#include "loot/character_item_droper.h"

#include "characters/character_system.h"
#include "items/character_inventory.h"
#include "items/inventory_text.h"
#include "items/item_manager.h"
#include "items/item_spawn.h"
#include "network/sender_checks.h"
#include "platform/engine/log.h"
#include "platform/engine/strings.h"
#include "platform/engine/world.h"
#include "platform/net/network_client.h"

namespace kelto {

void CharacterItemDroper::Describe(TypeBuilder<CharacterItemDroper>& type) {
  type.Field("DropSplit", &CharacterItemDroper::DropSplit)
      .Field("Backpack", &CharacterItemDroper::Backpack)
      .Field("character", &CharacterItemDroper::character)
      .Message("DropItem", &CharacterItemDroper::DropItem)
      .Remote("CmdDropItem", &CharacterItemDroper::CmdDropItem, From::Owner);
}

void CharacterItemDroper::OnCreate() {
  if (!character.Get()) character = gameObject().GetComponent<CharacterSystem>();
}

void CharacterItemDroper::OnFrame() {
  // Being seen alive for one frame clears the flag, which readies the next death.
  if (CharacterSystem* body = character.Get(); body && body->IsAlive) droppedThisDeath = false;
}

CharacterInventory* CharacterItemDroper::Inventory() const {
  return gameObject().GetComponent<CharacterInventory>();
}

void CharacterItemDroper::DropItem() {
  CharacterSystem* body = character.Get();
  CharacterInventory* inventory = Inventory();
  // The message arrives on every peer; this test leaves one of them to make the request.
  if (!body || !inventory || !body->IsControlledHere()) return;
  std::string itemdata = inventory->GetItemDataText();
  if (NetworkView* view = LiveView(*this)) {
    Net().Rpc(*view, "CmdDropItem", RpcTarget::MasterClient, itemdata);
  } else {
    // Without a live view there is no master to ask, so the handler runs here directly and applies
    // the same checks.
    CmdDropItem(std::move(itemdata));
  }
}

void CharacterItemDroper::CmdDropItem(std::string itemdata) {
  if (LiveView(*this) && !Net().IsMasterClient()) return;
  CharacterSystem* body = character.Get();
  CharacterInventory* inventory = Inventory();
  if (!body || !inventory) return;
  // Both signs of death are needed: a character marked dead but with 5 HP left is still refused.
  if (body->IsAlive || body->HP() > 0) {
    RefuseCall(*this, "CmdDropItem", "the character is alive");
    return;
  }
  if (droppedThisDeath) {
    RefuseCall(*this, "CmdDropItem", "this death's inventory was dropped already");
    return;
  }
  // Set before anything spawns, so a repeated call is refused even if this one leaves nothing
  // behind.
  droppedThisDeath = true;
  std::string held = inventory->GetItemDataText();
  if (itemdata != held)
    Log::Warning(Cat("[Loot] ", gameObject().name, ": the dropped inventory text differs from ",
                     "what the character holds here; dropping what it holds."));
  // With DropSplit off and no Backpack set nothing is spawned, yet the death counts as used.
  if (DropSplit) {
    DropSlots(held);
  } else if (Backpack.IsSet()) {
    SpawnBackpack(GetWorld(), Backpack.name, held, gameObject().Position(), QuatIdentity);
  }
}

void CharacterItemDroper::DropSlots(const std::string& itemdata) {
  ItemManager* catalogue = ItemManager::Current();
  std::optional<InventoryTextRead> read = ReadInventoryText(itemdata, 4);
  // Without a catalogue or a readable text no slot is dropped.
  if (!catalogue || !read) return;
  Vec3 feet = gameObject().Position();
  for (const InventoryTextSlot& slot : read->slots) {
    int index = catalogue->GetIndexByID(slot.itemId);
    // An item id the catalogue does not know loses only its own slot; the rest still drop.
    if (index < 0) continue;
    SpawnWorldItem(GetWorld(), catalogue->TemplateName(index), slot.numTag, slot.num, feet,
                   QuatIdentity);
  }
}

}  // namespace kelto
