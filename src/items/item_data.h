#pragma once
// ItemData is both a catalogue record and the component of an item lying in the world. The
// catalogue (ItemManager) holds one inactive copy of every item template and stamps it with its
// identity (ItemID = prefix + index, ItemIndex); a world item is a room object spawned from the
// same template, which finds its identity in the catalogue when it is created. Inventories only
// ever point at the catalogue's copies.
//
// A world item's Quantity and NumTag are replicated: the master client sets them, every other
// peer follows, and a player entering the room is sent both.
//
// Messages it answers: "Pickup" (GameObject* character, on the master client), "GetInfo" (the
// look ray's hover) and "SetupDrop" (int numtag, int num; the spawn request of a dropped item). It
// sends "PickupItemCallback" (ItemData*) or, for a backpack, "PickupItemBackpackCallback"
// (ItemBackpack*) to the picking character.
#include <string>

#include "network/replicated.h"
#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/engine/refs.h"
#include "platform/net/network_view.h"

namespace kelto {

class GameObject;

class ItemData : public NetworkCallbacks {
  KELTO_COMPONENT(ItemData, NetworkCallbacks)
 public:
  static void Describe(TypeBuilder<ItemData>& type);

  SpriteRef ImageSprite;
  Color IconColor;  // flat icon colour where no sprite is drawn
  std::string ItemName;
  std::string Description;
  bool Stack = true;        // units merge into one inventory slot
  bool UniqueItem = false;  // no more of its equipment type than there are stickers for it
  bool HideOnUse = true;
  TemplateRef ItemFPS;    // first-person template (an FPSItemEquipment)
  TemplateRef ItemEquip;  // third-person template (an ItemEquipment)
  SoundRef SoundPickup;
  std::string ItemID;  // prefix + catalogue index, stamped by the catalogue
  int ItemIndex = -1;  // catalogue index, -1 until known
  bool SavePreviousUse = true;

  int Quantity() const { return quantity; }
  int NumTag() const { return numTag; }
  void SetQuantity(int value) { quantity.Set(value); }
  void SetNumTag(int value) { numTag.Set(value); }

  // Hands this item to `character` and removes it from the world (master client).
  virtual void Pickup(GameObject* character);
  // Destroys the item across the room.
  void RemoveItem();
  void SetupDrop(int numtag, int num);
  // Shows "Press F to Pickup\n<name> x <quantity>" at the item through the HUD.
  void GetInfo();

  void OnCreate() override;
  void OnStart() override;

 protected:
  // Fills ItemID and ItemIndex of a world item from the catalogue (by the template the network
  // created it from, else by its ItemID or its name).
  void ResolveIdentity();
  // True once this item has been handed to someone (a second pickup in the same frame fails).
  bool TakeForPickup();

 private:
  Replicated<int, "RpcSetQuantity"> quantity{this, 1};
  Replicated<int, "RpcSetNumTag"> numTag{this, -1};
  bool pickedUp = false;
};

// A backpack lying in the world, holding a whole inventory as inventory text. The text is set
// on the master client, which spawned it, and is not replicated.
class ItemBackpack : public ItemData {
  KELTO_COMPONENT(ItemBackpack, ItemData)
 public:
  static void Describe(TypeBuilder<ItemBackpack>& type);

  std::string SyncItemdata;

  void Pickup(GameObject* character) override;
  void SetDropItem(std::string itemdata) { SyncItemdata = std::move(itemdata); }
};

// An item that opens a web address when picked up. The pickup itself runs on the master client
// ("Pickup"); the address opens on the peer of the player who picked it up, when that peer's own
// interaction ray reaches the item ("PickupLocal" with its own character), once. Only http and
// https addresses open, and never through a shell.
class LinkActive : public ItemData {
  KELTO_COMPONENT(LinkActive, ItemData)
 public:
  static void Describe(TypeBuilder<LinkActive>& type);

  std::string Link;

  void PickupLocal(GameObject* character);

 private:
  bool opened = false;
};

}  // namespace kelto
