/*
 * Builds a content library of item, equipment and character templates with a level scene, and a
 * single-player test fixture on top of it. Templates refer to each other by name: an item names
 * its first-person and worn templates, and the worn template's itemType is matched to the
 * equipType of a sticker on the character. The fixture loads the level, joins an offline room and
 * then hands out catalogue items and characters, with time moving only when a test steps it.
 * Filling the library needs no world, so the multi-peer tests reuse the same content.
 */
#pragma once
// A world in offline mode (its own local room, the local player as master client) with a small
// catalogue and a character whose body has six stickers:
//
//   catalogue: 0 Rifle (PrimaryGun, unique, auto-equip, first-person weapon with UsingType 3)
//              1 Ammo (stackable)  2 Pistol (SecondaryGun)  3 Medkit (stackable, hand item)
//              4 Helmet (Head, unique)  5 Wall (placeable: WallPlaced)
//   stickers:  0 Hand (PrimaryUse)  1 View (FPSItemView)  2 Head  3 GunA, 4 GunB (PrimaryGun,
//              tags "A" and "B")  5 Side (SecondaryGun)
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/hud_interface.h"
#include "core/kelto.h"
#include "core/register.h"
#include "items/character_inventory.h"
#include "items/fps_item_equipment.h"
#include "items/item_data.h"
#include "items/item_equipment.h"
#include "items/item_manager.h"
#include "items/item_sticker.h"
#include "items/register.h"
#include "platform/engine/content.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/world.h"
#include "platform/net/network_client.h"
#include "support/captured_log.h"
#include "support/level_json.h"
#include "weapons/fps_weapon_equipment.h"
#include "weapons/register.h"

namespace kelto::testing {

// Records what the inventory tells its character.
class CharacterProbe : public Component, public InventoryCharacter {
  KELTO_COMPONENT(CharacterProbe, Component)
 public:
  static void Describe(TypeBuilder<CharacterProbe>& type) {
    // The handlers are bound to message names given as strings, so renaming a method here must
    // leave the string alone.
    type.Message("OnEquipChanged", &CharacterProbe::OnEquipChanged)
        .Message("PickupItemCallback", &CharacterProbe::PickupItemCallback)
        .Message("PickupItemBackpackCallback", &CharacterProbe::PickupItemBackpackCallback);
  }
  bool IsSeeAround() const override { return seeAround; }
  void OnEquipChanged(int usingType) { usingTypes.push_back(usingType); }
  // A null item still leaves an entry, "?", so the number of callbacks stays visible in the list.
  void PickupItemCallback(ItemData* item) { picked.push_back(item ? item->ItemID : "?"); }
  void PickupItemBackpackCallback(ItemBackpack* bag) { bags.push_back(bag->SyncItemdata); }

  // Answers IsSeeAround. While it is false the owner does not publish its stickers by itself; the
  // peers test turns it off, sees empty sticker text on the other peer, then turns it on and gets
  // the text.
  bool seeAround = true;
  std::vector<int> usingTypes;
  std::vector<std::string> picked;
  std::vector<std::string> bags;
};

// Stands in for a drawing component: hidden holsters switch it off.
class ModelRenderer : public Component {
  KELTO_COMPONENT(ModelRenderer, Component)
};

// Runs once for each test's new library, so the type registration below is repeated within one
// process and has to tolerate that.
inline void AddItemContent(ContentLibrary& library) {
  // Types are registered before any content is added, because the templates and the scene name
  // their components by string.
  RegisterCoreTypes();
  RegisterItemTypes();
  RegisterWeaponTypes();  // the firearms of the catalogue
  (void)CharacterProbe::StaticType();
  (void)ModelRenderer::StaticType();
  library.MutableProject().tags.push_back("Item");
  // The fields argument is the text of a whole JSON object, braces included, pasted in unchecked.
  // The name serves as both template name and object name, and ItemsList in the level must use the
  // same one.
  auto item = [&](const char* name, const char* fields) {
    library.AddTemplate(name, Json(Cat(R"({"name": ")", name, R"(", "tag": "Item", "components": [
        {"type": "NetworkView"}, {"type": "ItemData", "fields": )",
                                       fields, "}]}")));
  };
  // Nothing here says that the rifle is a primary gun; that comes from itemType in RifleTPS,
  // reached through ItemEquip.
  item("Rifle", R"({"ItemName": "Rifle", "Stack": false, "UniqueItem": true,
                    "ItemFPS": "RifleFPS", "ItemEquip": "RifleTPS"})");
  item("Ammo", R"({"ItemName": "Ammo"})");
  item("Pistol", R"({"ItemName": "Pistol", "Stack": false, "UniqueItem": true,
                     "ItemFPS": "PistolFPS", "ItemEquip": "PistolTPS"})");
  item("Medkit", R"({"ItemName": "Medkit", "ItemFPS": "MedkitFPS", "ItemEquip": "MedkitTPS",
                     "SavePreviousUse": false})");
  item("Helmet", R"({"ItemName": "Helmet", "Stack": false, "UniqueItem": true,
                     "ItemEquip": "HelmetTPS"})");
  // With no ItemEquip the wall has no worn model; its first-person template places WallPlaced
  // instead.
  item("Wall", R"({"ItemName": "Wall", "ItemFPS": "WallFPS"})");
  // Left out of ItemsList, so a bag has no catalogue index, and it carries ItemBackpack where the
  // other items carry ItemData.
  library.AddTemplate("Bag", Json(R"({"name": "Bag", "tag": "Item", "components": [
      {"type": "NetworkView"}, {"type": "ItemBackpack", "fields": {"ItemName": "Bag"}}]})"));
  library.AddTemplate("RifleFPS", Json(R"({"name": "RifleFPS", "components": [
      {"type": "FPSWeaponEquipment", "fields": {"UsingType": 3, "Ammo": 30}}]})"));
  library.AddTemplate("PistolFPS", Json(R"({"name": "PistolFPS", "components": [
      {"type": "FPSWeaponEquipment", "fields": {"UsingType": 2, "Ammo": 12}}]})"));
  library.AddTemplate("MedkitFPS", Json(R"({"name": "MedkitFPS", "components": [
      {"type": "FPSItemEquipment"}]})"));
  library.AddTemplate("WallFPS", Json(R"({"name": "WallFPS", "components": [
      {"type": "FPSItemPlacing", "fields": {"Item": "WallPlaced"}}]})"));
  library.AddTemplate("Hands", Json(R"({"name": "Hands", "components": [
      {"type": "FPSItemEquipment"}]})"));
  // The renderer sits on a child, so hiding the holstered rifle has to reach below the root
  // object.
  library.AddTemplate("RifleTPS", Json(R"({"name": "RifleTPS", "components": [
      {"type": "ItemEquipment", "fields": {"itemType": "PrimaryGun", "AutoEquip": true}}],
      "children": [{"name": "Model", "components": [{"type": "ModelRenderer"}]}]})"));
  library.AddTemplate("PistolTPS", Json(R"({"name": "PistolTPS", "components": [
      {"type": "ItemEquipment", "fields": {"itemType": "SecondaryGun", "AutoToggle": true}}]})"));
  library.AddTemplate("MedkitTPS", Json(R"({"name": "MedkitTPS", "components": [
      {"type": "ItemEquipment", "fields": {"itemType": "Use"}}]})"));
  library.AddTemplate("HelmetTPS", Json(R"({"name": "HelmetTPS", "components": [
      {"type": "ItemEquipment", "fields": {"itemType": "Head", "AutoEquip": true}}]})"));
  library.AddTemplate("WallPlaced", Json(R"({"name": "WallPlaced", "components": [
      {"type": "NetworkView"}, {"type": "ObjectPlacing"}]})"));
  // The order of the children fixes the sticker indices, and with them the sticker text: one entry
  // per sticker, -1 when empty. A rifle (catalogue 0) on GunA gives "-1,-1,-1,0,-1,-1," and a
  // helmet (catalogue 4) on Head gives "-1,-1,4,-1,-1,-1,". Inserting a child with a sticker
  // before the others would shift every index that tests use.
  library.AddTemplate("Character", Json(R"({"name": "Character", "components": [
      {"type": "NetworkView"}, {"type": "CharacterProbe"}, {"type": "CharacterInventory"}],
    "children": [
      {"name": "Hand", "components": [{"type": "ItemSticker", "fields": {"equipType": "PrimaryUse"}}]},
      {"name": "View", "components": [{"type": "ItemSticker", "fields": {"equipType": "FPSItemView"}}]},
      {"name": "Head", "components": [{"type": "ItemSticker", "fields": {"equipType": "Head"}}]},
      {"name": "GunA", "components": [{"type": "ItemSticker", "fields": {"equipType": "PrimaryGun", "Tag": "A"}}]},
      {"name": "GunB", "components": [{"type": "ItemSticker", "fields": {"equipType": "PrimaryGun", "Tag": "B"}}]},
      {"name": "Side", "components": [{"type": "ItemSticker", "fields": {"equipType": "SecondaryGun"}}]}]})"));
  // The position in ItemsList is the catalogue index and also the number in the item's ID: Ammo,
  // at 1, is "KT1" and Helmet, at 4, is "KT4". New items belong at the end, or existing IDs
  // change.
  library.AddScene("level", Json(R"({"objects": [
      {"name": "Managers", "components": [{"type": "KeltoManager"}, {"type": "ItemManager",
        "fields": {"ItemsList": ["Rifle", "Ammo", "Pistol", "Medkit", "Helmet", "Wall"]}}]},
      {"name": "Hud", "components": [{"type": "HudInterface"}]}]})"));
}

class ItemsTest : public ::testing::Test {
 protected:
  // The content must be in the library before the level loads from it, and offline mode must be on
  // before joining, so that the room is local. Failures use EXPECT because a constructor cannot
  // use ASSERT.
  ItemsTest() : library(std::make_shared<ContentLibrary>()), world(library), scope(world) {
    AddItemContent(*library);
    EXPECT_TRUE(world.Scenes().LoadSceneNow("level"));
    Net().SetOfflineMode(true);
    Net().JoinRandomRoom();
  }

  NetworkClient& Net() { return NetworkClient::Of(world); }
  // Works only after the level is loaded, since the ItemManager lives on its Managers object.
  ItemManager& Catalogue() { return *Kelto::Current().itemManager.Get(); }
  ItemData* Item(std::string_view name) { return Catalogue().GetItemDataByName(name); }
  // Each frame advances a fixed 1/60 second, so Step(60) is one second of world time.
  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) world.Frame(1.0f / 60);
  }
  // A character owned by the local player, created over the network, after its first frame.
  CharacterInventory& Character() {
    GameObject* o = Net().Instantiate("Character", {}, QuatIdentity);
    EXPECT_NE(o, nullptr);
    Step();
    return *o->GetComponent<CharacterInventory>();
  }
  // The index follows the sticker list above, 0 to 5; at() throws on anything outside the vector.
  static ItemSticker& Sticker(CharacterInventory& inv, int index) {
    return *inv.itemStickers.at(index);
  }

  // Declared first, so it is built before the world and destroyed after it, and lines logged
  // during setup and teardown are captured too.
  CapturedLog log;  // expected lines are checked, not printed (shown when a test fails)
  std::shared_ptr<ContentLibrary> library;
  World world;
  World::Scope scope;
};

}  // namespace kelto::testing
