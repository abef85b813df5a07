// The game's own loot templates on one offline world: the supply crate floats down, loses its
// parachute on landing and opens for a player; the loot box breaks into one of its items; a
// player who dies leaves everything in one dropped backpack.
#include <gtest/gtest.h>

#include <algorithm>

#include "characters/character_system.h"
#include "items/character_inventory.h"
#include "items/item_data.h"
#include "items/item_manager.h"
#include "loot/air_drop.h"
#include "loot/loot_fixture.h"
#include "loot/treasure_box.h"
#include "platform/engine/content.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/world.h"
#include "platform/net/network_client.h"
#include "platform/net/network_view.h"
#include "support/captured_log.h"
#include "support/game_content.h"
#include "support/level_json.h"

namespace kelto::testing {
namespace {

// Runs the shipped loot templates in a small yard, offline, and follows each from spawning to the
// items it leaves behind. The constructor loads the game content, adds and loads the yard scene,
// then goes offline and joins a room, after which the tests can spawn networked objects. Tests
// advance time in frames of a thirtieth of a second and identify the resulting items by the
// template name on their network view.
class LootContent : public ::testing::Test {
 protected:
  LootContent() : library(Load()), world(library), scope(world) {
    // The managers the menu scene keeps alive, on a flat ground.
    library->AddScene("yard", Json(R"({"objects": [
        {"name": "Managers", "components": [{"type": "KeltoManager"}, {"type": "AIManager"},
                                            {"type": "ItemManager"}]},
        {"name": "Ground", "position": [0, -0.5, 0],
         "components": [{"type": "BoxCollider", "fields": {"Size": [200, 1, 200]}}]}]})"));
    EXPECT_TRUE(world.Scenes().LoadSceneNow("yard"));
    Net().SetOfflineMode(true);
    Net().JoinRandomRoom();
  }
  static std::shared_ptr<ContentLibrary> Load() { return LoadGameContent(); }
  NetworkClient& Net() { return NetworkClient::Of(world); }
  void StepSeconds(float seconds) {
    // Adding a half rounds to the nearest frame instead of cutting off: 2.9 s gives 87 frames even
    // if the product comes out just under 87.
    for (int i = 0; i < int(seconds * 30 + 0.5f); ++i) world.Frame(1.0f / 30);
  }
  std::vector<std::string> ItemTemplates() {
    std::vector<std::string> names;
    for (ItemData* item : WorldItems(world))
      names.push_back(item->gameObject().GetComponent<NetworkView>()->TemplateName());
    return names;
  }
  // Tells whether a spawned item's template is among those its container may release.
  static bool Lists(const std::vector<TemplateRef>& list, const std::string& name) {
    return std::ranges::count(list, TemplateRef{name}) > 0;
  }

  CapturedLog log;
  std::shared_ptr<ContentLibrary> library;
  World world;
  World::Scope scope;
};

TEST_F(LootContent, SupplyCrateFloatsDownLandsAndOpensForAPlayer) {
  GameObject* crate = Net().InstantiateRoomObject("SupplyCrate", {0, 40, 0}, QuatIdentity);
  AirDrop& drop = *crate->GetComponent<AirDrop>();
  StepSeconds(2.9f);  // a free fall from 40 m lasts 2.9 s
  // Without drag the crate would be down by now: the square root of 2 * 40 / 9.81 is about 2.86 s.
  // Still being above 20 shows that the parachute slows it.
  EXPECT_GT(crate->Position().y, 20);
  EXPECT_TRUE(drop.ParachuteShown());
  StepSeconds(20);
  // The ground box is 1 high and centred at -0.5, so its top is y = 0 and 0.6 is the crate's
  // resting height above it.
  EXPECT_NEAR(crate->Position().y, 0.6f, 0.05f);
  EXPECT_FALSE(drop.ParachuteShown());
  // Landing alone must release nothing; the player is created only after this check, so the items
  // that follow are due to its approach.
  EXPECT_TRUE(WorldItems(world).empty());

  // A bare object with the Player tag is enough to open the crate; it needs no character
  // components.
  GameObject* player = world.CreateObject("Walker");
  player->tag = "Player";
  player->SetPosition({2, 0, 0});
  StepSeconds(0.5f);
  std::vector<std::string> released = ItemTemplates();
  EXPECT_EQ(released.size(), std::size_t(drop.ItemNum));
  for (const std::string& name : released) EXPECT_TRUE(Lists(drop.Item, name)) << name;
}

TEST_F(LootContent, LootBoxBreaksIntoOneOfItsItems) {
  GameObject* object = Net().InstantiateRoomObject("LootBox", {3, 0, 3}, QuatIdentity);
  TreasureBox& box = *object->GetComponent<TreasureBox>();
  box.DropRate = 1;
  // The list is copied before the damage, because the box and its own list are gone by the time
  // the dropped item is compared.
  std::vector<TemplateRef> loot = box.Item;
  // The handle can be asked after the box is destroyed, when the raw pointer would dangle.
  Handle<GameObject> handle = object;
  StepSeconds(0.2f);
  box.ApplyDamage(255, {0, 0, 1}, -1, 0);
  StepSeconds(1);
  EXPECT_FALSE(handle.Get()) << "the broken box is gone";
  std::vector<std::string> dropped = ItemTemplates();
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_TRUE(Lists(loot, dropped[0])) << dropped[0];
}

TEST_F(LootContent, DeadPlayerLeavesItsInventoryInOneBackpack) {
  GameObject* player = Net().Instantiate("Player", {-4, 0, 4}, QuatIdentity);
  StepSeconds(0.5f);
  auto& character = *player->GetComponent<CharacterSystem>();
  auto& inventory = *player->GetComponent<CharacterInventory>();
  ItemManager& catalogue = *ItemManager::Current();
  // Clears whatever the player template starts with, so the expected text comes from the two items
  // added below.
  inventory.RemoveAllItem();
  inventory.AddItemByItemDataNoLimit(catalogue.GetItemByTemplate({"Medkit"}), 2, -1, -1);
  inventory.AddItemByItemDataNoLimit(catalogue.GetItemByTemplate({"PistolAmmo"}), 30, -1, -1);
  // Taken before the killing damage, since this is what the backpack must carry afterwards.
  std::string held = inventory.GetItemDataText();

  character.ApplyDamage(255, {0, 0, 1}, -1, 0);
  StepSeconds(0.5f);
  std::vector<ItemBackpack*> bags = world.FindObjectsOfType<ItemBackpack>();
  // Asserted rather than expected, because the lines below index the first bag. A separate bag for
  // each item would also fail here.
  ASSERT_EQ(bags.size(), 1u);
  EXPECT_EQ(bags[0]->SyncItemdata, held);
  EXPECT_EQ(bags[0]->gameObject().GetComponent<NetworkView>()->TemplateName(), "DroppedBackpack");
}

}  // namespace
}  // namespace kelto::testing
