/*
 * Hands a bot its item sets one after another on a timer, on the peer that controls it. That peer
 * picks the items, adds them to its own inventory, then sends the set and item numbers so the
 * other peers add the same ones. CurrentSet is the shared progress mark, moved on by OnFrame on
 * the controlling peer and by the remote call elsewhere. After a set is given the bot takes a
 * firearm in hand, and its shooter brain is allowed to fight.
 */
#include "bots/ai_item_starter.h"

#include "bots/ai_character_shooter_nav.h"
#include "bots/bot_body.h"
#include "characters/character_system.h"
#include "characters/fps_controller.h"
#include "items/character_inventory.h"
#include "items/fps_item_equipment.h"
#include "items/item_data.h"
#include "items/item_manager.h"
#include "network/sender_checks.h"
#include "platform/engine/time.h"
#include "platform/engine/world.h"
#include "platform/net/network_client.h"

namespace kelto {

void AIItemStarter::Describe(TypeBuilder<AIItemStarter>& type) {
  type.Field("ItemSets", &AIItemStarter::ItemSets)
      .Field("TimeWait", &AIItemStarter::TimeWait)
      .Field("CurrentSet", &AIItemStarter::CurrentSet)
      .Remote("RpcGiveItemSet", &AIItemStarter::RpcGiveItemSet, From::Master);
}

void AIItemStarter::OnStart() {
  if (!character) character = gameObject().GetComponent<CharacterSystem>();
  if (!ai) ai = gameObject().GetComponent<AICharacterShooterNav>();
  timeTmp = Clock().time;
  // The configured value is an upper bound: 10 becomes a first wait of 5 to 10 seconds, which
  // spreads out bots made together.
  TimeWait = GetWorld().random.Range(TimeWait / 2, TimeWait);
}

void AIItemStarter::OnFrame() {
  CharacterSystem* c = character.Get();
  if (!c || !c->IsControlledHere() || CurrentSet >= int(ItemSets.size())) return;
  double now = Clock().time;
  if (now - timeTmp < TimeWait) return;
  if (GiveItemSet(CurrentSet)) {
    ++CurrentSet;
    // A brain configured with Fighting off thus starts looking for targets once it has been given
    // something.
    if (AICharacterShooterNav* brain = ai.Get()) brain->Fighting = true;
  }
  // Restarted after a failure too, so a set that could not be given is tried again after another
  // TimeWait.
  timeTmp = now;
}

bool AIItemStarter::GiveItemSet(int k) {
  CharacterSystem* c = character.Get();
  if (!c || !c->inventory || k < 0 || k >= int(ItemSets.size())) return false;
  const ItemSet& set = ItemSets[k];
  World& world = GetWorld();
  // A NextTime of 20 gives a wait of 20 to 30 seconds before the following set.
  TimeWait = set.NextTime + world.random.Range(0.0f, set.NextTime / 2);
  // -1 stands for the whole set. The choice is made here once and sent as an index, because a draw
  // on each peer would give different items.
  int item =
      set.RandomEquipOne && !set.Items.empty() ? world.random.Range(0, int(set.Items.size())) : -1;
  if (!AddSet(k, item)) return false;
  // Sent only after the local add has succeeded. Buffering lets peers that join later receive the
  // set too; without a live view the items stay local.
  if (NetworkView* view = LiveView(*this))
    Net().Rpc(*view, "RpcGiveItemSet", RpcTarget::OthersBuffered, int32_t(k), int32_t(item));
  HoldFirstFirearm();
  c->inventory->UpdateInventoryToAll();
  return true;
}

void AIItemStarter::RpcGiveItemSet(int set, int item) {
  if (set < 0 || set >= int(ItemSets.size()) || item < -1 ||
      item >= int(ItemSets[set].Items.size())) {
    RefuseCall(*this, "RpcGiveItemSet", "no such item set or item");
    return;
  }
  // Keeps this peer's progress in step, so if control passes to it, it goes on with the next set
  // instead of repeating one. The maximum stops an older set from moving the mark back.
  if (AddSet(set, item)) CurrentSet = std::max(CurrentSet, set + 1);
}

// Expects a valid set index, which both callers check. Items the catalogue does not know are
// skipped and the result is still true; false means there was no inventory or catalogue to work
// with.
bool AIItemStarter::AddSet(int set, int item) {
  CharacterSystem* c = character.Get();
  CharacterInventory* inventory = c ? c->inventory.Get() : nullptr;
  ItemManager* catalogue = ItemManager::Current();
  if (!inventory || !catalogue) return false;
  const std::vector<TemplateRef>& items = ItemSets[set].Items;
  for (int i = 0; i < int(items.size()); ++i) {
    if (item >= 0 && i != item) continue;
    if (ItemData* entry = catalogue->GetItemByTemplate(items[i]))
      inventory->AddItemByItemData(entry, 1, -1, -1);
  }
  return true;
}

void AIItemStarter::HoldFirstFirearm() {
  CharacterSystem* c = character.Get();
  CharacterInventory* inventory = c ? c->inventory.Get() : nullptr;
  ItemManager* catalogue = ItemManager::Current();
  FPSController* controls = c ? bots::ControlsOf(*c) : nullptr;
  if (!inventory || !catalogue || !controls) return;
  if (FPSItemEquipment* held = inventory->FPSEquipment.Get(); held && held->Firearm()) return;
  // The number key a person would press: counted over the slots that can be held in hand.
  int number = 0;
  for (const CollectorRef& slot : inventory->Items) {
    ItemData* entry = slot && slot->Num > 0 ? catalogue->GetItem(slot->ItemIndex) : nullptr;
    // Skipped without raising the number, which must match what HoldItem counts. With a bandage
    // that cannot be held, a knife and a rifle in that order, the knife is 0 and the rifle 1, so
    // HoldItem gets 1.
    if (!entry || !entry->ItemFPS.IsSet()) continue;
    FPSItemEquipment* view = catalogue->GetFPSitem(slot->ItemIndex);
    if (view && view->Firearm()) {
      controls->HoldItem(number);
      return;
    }
    ++number;
  }
}

}  // namespace kelto
