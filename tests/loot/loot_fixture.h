#pragma once
// Level data for the loot tests: a catalogue of three items, a backpack, a rock, a hero that
// drops its inventory, and a flat ground whose top is y = 0 spanning x and z from -100 to 100
// (beyond it nothing is below).
//
//   catalogue: 0 Rifle (does not stack)  1 Ammo (stacks; a spawned one holds 5)  2 Medkit
//   Hero:      tag "Player"; CharacterSystem, CharacterInventory (one slot), CharacterItemDroper
//   Crate:     a falling crate: RigidBody, BoxCollider, AirDrop with a Parachute child
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ai/register.h"
#include "characters/character_system.h"
#include "characters/register.h"
#include "characters/register_damage.h"
#include "core/kelto.h"
#include "core/register.h"
#include "items/character_inventory.h"
#include "items/item_data.h"
#include "items/item_manager.h"
#include "items/register.h"
#include "loot/register.h"
#include "network/register.h"
#include "platform/engine/content.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/strings.h"
#include "platform/engine/world.h"
#include "platform/net/network_client.h"
#include "platform/physics/register.h"
#include "support/captured_log.h"
#include "support/level_json.h"

namespace kelto::testing {

inline void AddLootContent(ContentLibrary& library) {
  RegisterCoreTypes();
  RegisterNetworkTypes();
  RegisterDamageTypes();
  RegisterCharacterTypes();
  RegisterItemTypes();
  RegisterAITypes();
  RegisterPhysicsTypes();
  RegisterLootTypes();
  library.MutableProject().tags.push_back("Player");
  library.MutableProject().tags.push_back("Item");
  library.MutableProject().layers[8] = "Character";
  auto item = [&](const char* name, const char* fields) {
    library.AddTemplate(name, Json(Cat(R"({"name": ")", name, R"(", "tag": "Item", "components": [
        {"type": "NetworkView"}, {"type": "ItemData", "fields": )",
                                       fields, "}]}")));
  };
  item("Rifle", R"({"ItemName": "Rifle", "Stack": false})");
  item("Ammo", R"({"ItemName": "Ammo", "quantity": 5})");
  item("Medkit", R"({"ItemName": "Medkit"})");
  library.AddTemplate("Bag", Json(R"({"name": "Bag", "tag": "Item", "components": [
      {"type": "NetworkView"}, {"type": "ItemBackpack", "fields": {"ItemName": "Bag"}}]})"));
  library.AddTemplate("Rock", Json(R"({"name": "Rock", "components": [{"type": "NetworkView"}]})"));
  library.AddTemplate("Hero", Json(R"({"name": "Hero", "tag": "Player", "components": [
      {"type": "NetworkView"},
      {"type": "CharacterSystem", "fields": {"DestroyOnDead": false}},
      {"type": "CharacterInventory", "fields": {"Limited": true, "LimitedSlot": 1}},
      {"type": "CharacterItemDroper", "fields": {"Backpack": "Bag"}}]})"));
  library.AddTemplate("Crate", Json(R"({"name": "Crate", "components": [
      {"type": "NetworkView"},
      {"type": "RigidBody", "fields": {"Mass": 4}},
      {"type": "BoxCollider"},
      {"type": "AirDrop", "fields": {"Parachute": "Parachute", "Item": ["Ammo"]}}],
    "children": [{"name": "Parachute", "position": [0, 2, 0]}]})"));
  library.AddScene("level", Json(R"({"objects": [
      {"name": "Managers", "components": [{"type": "KeltoManager"}, {"type": "AIManager"},
        {"type": "ItemManager", "fields": {"ItemsList": ["Rifle", "Ammo", "Medkit"]}}]},
      {"name": "Ground", "position": [0, -0.5, 0],
       "components": [{"type": "BoxCollider", "fields": {"Size": [200, 1, 200]}}]}]})"));
}

// The world items lying in `world` (the catalogue's inactive copies left out).
inline std::vector<ItemData*> WorldItems(World& world) {
  std::vector<ItemData*> items;
  for (ItemData* item : world.FindObjectsOfType<ItemData>())
    if (!item->gameObject().IsDestroying()) items.push_back(item);
  return items;
}

// One offline world (a local room, the local player as master client) on the loot level.
class LootTest : public ::testing::Test {
 protected:
  LootTest() : library(std::make_shared<ContentLibrary>()), world(library), scope(world) {
    AddLootContent(*library);
    EXPECT_TRUE(world.Scenes().LoadSceneNow("level"));
    Net().SetOfflineMode(true);
    Net().JoinRandomRoom();
  }

  NetworkClient& Net() { return NetworkClient::Of(world); }
  ItemData* Item(std::string_view name) { return ItemManager::Current()->GetItemDataByName(name); }
  // Frames of a quarter second: spawners count game time, nothing here needs finer steps.
  void Step(int frames = 1, float seconds = 0.25f) {
    for (int i = 0; i < frames; ++i) world.Frame(seconds);
  }
  void StepSeconds(float seconds) { Step(int(seconds / 0.25f)); }
  std::vector<ItemData*> Items() { return WorldItems(world); }
  // An object carrying `component` (a loot component type) at `position` with `scale`.
  template <class T>
  T& Place(Vec3 position, Vec3 scale = {1, 1, 1}) {
    GameObject* object = world.CreateObject("Loot");
    object->SetPosition(position);
    object->SetLocalScale(scale);
    return *object->AddComponent<T>();
  }
  GameObject& Player(Vec3 position) {
    GameObject* player = world.CreateObject("Walker");
    player->tag = "Player";
    player->SetPosition(position);
    return *player;
  }
  CharacterSystem& Hero(Vec3 position) {
    GameObject* hero = Net().Instantiate("Hero", position, QuatIdentity);
    Step();
    return *hero->GetComponent<CharacterSystem>();
  }
  static CharacterInventory& Inventory(CharacterSystem& hero) {
    return *hero.gameObject().GetComponent<CharacterInventory>();
  }

  CapturedLog log;
  std::shared_ptr<ContentLibrary> library;
  World world;
  World::Scope scope;
};

}  // namespace kelto::testing
