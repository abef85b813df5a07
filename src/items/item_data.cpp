/*
 * Gives world items their catalogue identity, hands them to a character once, shows their hover
 * text and removes them. Identity is sought on creation and again at start while the index is
 * still unknown. A pickup first claims the item, then messages the character with a pointer to it,
 * and only then removes it, so the pointer is sent while the item still exists. Links also have a
 * separate local path that opens the address without claiming or removing the item.
 */
#include "items/item_data.h"

#include "core/hud_interface.h"
#include "core/kelto.h"
#include "items/item_manager.h"
#include "items/web_link.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/strings.h"
#include "platform/engine/world.h"
#include "platform/net/network_client.h"

namespace kelto {

void ItemData::Describe(TypeBuilder<ItemData>& type) {
  type.Field("ImageSprite", &ItemData::ImageSprite)
      .Field("IconColor", &ItemData::IconColor)
      .Field("ItemName", &ItemData::ItemName)
      .Field("Description", &ItemData::Description)
      .Field("Stack", &ItemData::Stack)
      .Field("UniqueItem", &ItemData::UniqueItem)
      .Field("HideOnUse", &ItemData::HideOnUse)
      .Field("ItemFPS", &ItemData::ItemFPS)
      .Field("ItemEquip", &ItemData::ItemEquip)
      .Field("quantity", &ItemData::quantity)
      .Field("numTag", &ItemData::numTag)
      .Field("SoundPickup", &ItemData::SoundPickup)
      .Field("ItemID", &ItemData::ItemID)
      .Field("SavePreviousUse", &ItemData::SavePreviousUse)
      .Message("Pickup", &ItemData::Pickup)
      .Message("GetInfo", &ItemData::GetInfo)
      .Message("SetupDrop", &ItemData::SetupDrop);
  Replicate(type, &ItemData::quantity);
  Replicate(type, &ItemData::numTag);
}

void ItemData::OnCreate() {
  ResolveIdentity();
}

void ItemData::OnStart() {
  // The catalogue may have been created after this item in the same scene.
  if (ItemIndex < 0) ResolveIdentity();
}

// An ItemID that is already set decides alone: if the catalogue does not know it, neither template
// nor name is tried. Without one, the network template comes first and the display name second. A
// failed search leaves index at -1, for which GetItem returns null, so both fields keep their
// values and OnStart can try again.
void ItemData::ResolveIdentity() {
  ItemManager* catalogue = ItemManager::Current();
  if (!catalogue) return;
  int index = -1;
  if (!ItemID.empty()) {
    index = catalogue->GetIndexByID(ItemID);
  } else {
    auto* view = gameObject().GetComponent<NetworkView>();
    if (view) index = catalogue->IndexOfTemplate(view->TemplateName());
    if (index < 0) index = catalogue->GetIndexByName(ItemName);
  }
  if (ItemData* entry = catalogue->GetItem(index)) {
    ItemID = entry->ItemID;
    ItemIndex = index;
  }
}

bool ItemData::TakeForPickup() {
  if (pickedUp || gameObject().IsDestroying()) return false;
  // Set before any message goes out, so a further pickup arriving while the callback runs is
  // already refused. The claim is not given back afterwards.
  pickedUp = true;
  return true;
}

void ItemData::Pickup(GameObject* character) {
  // The character is checked first, so a call without one does not use up the claim.
  if (!character || !TakeForPickup()) return;
  character->SendMessage("PickupItemCallback", this);
  RemoveItem();
}

void ItemData::RemoveItem() {
  NetworkClient& net = NetworkClient::Of(GetWorld());
  // An item with a live network view has to be destroyed through the network client; one without a
  // view is known only to this world.
  if (LiveView(*this)) {
    net.Destroy(gameObject());
  } else {
    GetWorld().Destroy(&gameObject());
  }
}

void ItemData::SetupDrop(int numtag, int num) {
  SetNumTag(numtag);
  SetQuantity(num);
}

void ItemData::GetInfo() {
  HudInterface* hud = Kelto::Current().Hud.Get();
  if (!hud) return;
  hud->ShowInfo(Cat("Press F to Pickup\n", ItemName, " x ", Quantity()), gameObject().Position());
}

// --- backpack ---

void ItemBackpack::Describe(TypeBuilder<ItemBackpack>& type) {
  type.Field("SyncItemdata", &ItemBackpack::SyncItemdata)
      .Message("SetDropItem", &ItemBackpack::SetDropItem);
}

// The base class registers "Pickup" through a pointer to a virtual method, so the same message
// runs this override on a backpack.
void ItemBackpack::Pickup(GameObject* character) {
  if (!character || !TakeForPickup()) return;
  character->SendMessage("PickupItemBackpackCallback", this);
  RemoveItem();
}

// --- link ---

void LinkActive::Describe(TypeBuilder<LinkActive>& type) {
  type.Field("Link", &LinkActive::Link).Message("PickupLocal", &LinkActive::PickupLocal);
}

void LinkActive::PickupLocal(GameObject* character) {
  if (!character || opened || gameObject().IsDestroying()) return;
  // The local ray of the picker's own peer: the address opens on that player's own machine.
  auto* view = character->GetComponent<NetworkView>();
  // A view id of 0 counts as having no network identity and lets the link open. Another peer's
  // character is turned away before opened is set, so the owner's own ray can still open it here.
  if (view && view->ViewId() != 0 && !view->IsMine()) return;
  opened = true;
  GetWorld().Local<LinkOpener>().Open(Link);
}

}  // namespace kelto
