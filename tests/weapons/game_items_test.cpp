// The game's own Player and items, as a player meets them: with the number keys' command the
// player takes the starter grenade, food and wall in hand; a grenade thrown explodes on both
// peers, the food heals through the master, and the wall stands on the ground.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "apps/kelto/register_types.h"
#include "characters/fps_camera.h"
#include "characters/fps_controller.h"
#include "characters/human_character.h"
#include "items/character_inventory.h"
#include "items/item_manager.h"
#include "items/object_placing.h"
#include "platform/engine/content.h"
#include "platform/engine/scene_manager.h"
#include "support/captured_log.h"
#include "support/level_json.h"
#include "support/net_harness.h"
#include "weapons/fps_item_placing.h"
#include "weapons/fps_item_throw.h"
#include "weapons/fps_item_using.h"

namespace kelto::testing {
namespace {

constexpr int kAnn = 0, kBob = 1;

std::shared_ptr<ContentLibrary> GameContent() {
  RegisterAllTypes();
  std::vector<std::string> errors;
  auto library = ContentLibrary::Load(ContentLibrary::DefaultDirectory(), errors);
  for (auto& e : errors) ADD_FAILURE() << e;
  // The game's catalogue (an empty list takes content/catalogue.json) on a ground that takes
  // buildings, as the island's terrain does.
  library->AddScene("game_yard", Json(R"({"objects": [
      {"name": "Managers", "components": [{"type": "KeltoManager"}, {"type": "AIManager"},
        {"type": "GameManager", "fields": {"IsBattleStart": true}},
        {"type": "GameNetwork", "enabled": false}, {"type": "ItemManager"}]},
      {"name": "Floor", "layer": "Terrain", "position": [0, -0.5, 0], "components": [
        {"type": "BoxCollider", "fields": {"Size": [200, 1, 200]}},
        {"type": "PlacingArea", "fields": {"KeyPair": ["ground"]}}]}]})"));
  return library;
}

class GameItems : public ::testing::Test {
 protected:
  GameItems() : net(GameContent()) {
    for (const char* name : {"Ann", "Bob"}) {
      World& world = net.AddPeer(name);
      World::Scope scope(world);
      EXPECT_TRUE(world.Scenes().LoadSceneNow("game_yard"));
    }
    EXPECT_TRUE(net.ConnectAll());
    EXPECT_TRUE(net.MeetInRoom("arena"));
    playerId = net.On(kBob, [&] {
      return net.Client(kBob)
          .Instantiate("Player", {0, 0.05f, 0}, QuatIdentity)
          ->GetComponent<NetworkView>()
          ->ViewId();
    });
    EXPECT_TRUE(net.StepUntil([&] { return Player(kAnn) && Player(kBob); }));
    StepSeconds(0.5);
  }
  HumanCharacter* Player(int peer) {
    NetworkView* view = net.Client(peer).FindView(playerId);
    return view ? view->gameObject().GetComponent<HumanCharacter>() : nullptr;
  }
  FPSController& Controls() { return *Player(kBob)->gameObject().GetComponent<FPSController>(); }
  int Held(int peer, const char* templateName) {
    return net.On(peer, [&] {
      ItemManager* catalogue = ItemManager::Current();
      return Player(peer)->inventory->GetItemNumByIndex(catalogue->IndexOfTemplate(templateName));
    });
  }
  // Bob presses a number key (1 the rifle, 2 the grenades, 3 the food, 4 the walls).
  template <class Item>
  Item* TakeInHand(int key) {
    net.On(kBob, [&] { Controls().HoldItem(key - 1); });
    StepSeconds(1.2);  // past the item's rate
    return dynamic_cast<Item*>(Player(kBob)->inventory->FPSEquipment.Get());
  }
  void Click() {
    net.On(kBob, [&] {
      Controls().Trigger1(true);
      net.Step();
      Controls().Trigger1(false);
    });
  }
  // Objects named `name` that the network created, on a peer.
  int Networked(int peer, std::string_view name) {
    int n = 0;
    for (GameObject* o : net.Peer(peer).AllObjects()) {
      auto* view = o->GetComponent<NetworkView>();
      n += o->name == name && view && view->ViewId() != 0 && !o->IsDestroying();
    }
    return n;
  }
  void StepSeconds(double seconds) { net.Step(int(seconds / net.frameTime + 0.5)); }

  CapturedLog log;
  NetHarness net;
  int playerId = 0;
};

TEST_F(GameItems, APlayerThrowsAGrenadeThatExplodesEatsAndPlacesAWall) {
  ASSERT_EQ(Held(kBob, "FragGrenade"), 3);
  ASSERT_NE(TakeInHand<FPSItemThrow>(2), nullptr);
  Click();
  ASSERT_TRUE(net.StepUntil([&] {
    return Networked(kAnn, "FragGrenadeThrown") == 1 && Networked(kBob, "FragGrenadeThrown") == 1;
  }));
  EXPECT_EQ(Held(kBob, "FragGrenade"), 2);
  EXPECT_EQ(Held(kAnn, "FragGrenade"), 2);
  ASSERT_TRUE(net.StepUntil([&] { return Networked(kBob, "FragGrenadeThrown") == 0; }, 300));
  for (int peer : {kAnn, kBob}) EXPECT_NE(net.Peer(peer).Find("FragExplosion"), nullptr) << peer;

  net.On(kAnn, [&] { Player(kAnn)->SetHP(40); });
  ASSERT_NE(TakeInHand<FPSItemUsing>(3), nullptr);
  Click();
  EXPECT_TRUE(net.StepUntil([&] { return Player(kBob)->HP() >= 50; }));
  EXPECT_EQ(Held(kBob, "CannedFood"), 1);
  EXPECT_EQ(Held(kAnn, "CannedFood"), 1);

  FPSItemPlacing* wall = TakeInHand<FPSItemPlacing>(4);
  ASSERT_NE(wall, nullptr);
  net.On(kBob, [&] {
    // Bob looks down at the ground in front of him.
    auto* rig = Player(kBob)->gameObject().GetComponentInChildren<FPSCamera>(true);
    rig->gameObject().SetRotation(AngleAxis(50, Vector3::Right));
  });
  StepSeconds(0.1);
  Click();
  ASSERT_TRUE(net.StepUntil([&] { return Networked(kAnn, "WoodenWall") == 1; }));
  for (GameObject* o : net.Peer(kAnn).AllObjects())
    if (auto* placed = o->GetComponent<ObjectPlacing>();
        placed && o->name == "WoodenWall" && o->GetComponent<NetworkView>()->ViewId() != 0) {
      EXPECT_EQ(placed->ItemID(), Cat("KT", net.On(kAnn, [] {
                  return ItemManager::Current()->IndexOfTemplate("WoodenWall");
                })));
      EXPECT_NEAR(o->Position().y, 0, 0.01f) << "on the ground";
      EXPECT_GT(o->Position().z, 0.5f) << "in front of the player";
    }
  EXPECT_EQ(Held(kBob, "WoodenWall"), 3);
  EXPECT_EQ(Held(kAnn, "WoodenWall"), 3);
  for (auto& m : log.Messages()) EXPECT_EQ(m.text.find("refused"), std::string::npos) << m.text;
}

}  // namespace
}  // namespace kelto::testing
