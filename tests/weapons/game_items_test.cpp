// The game's own Player and items, as a player meets them: with the number keys' command the
// player takes the starter grenade, food and wall in hand; a grenade thrown explodes on both
// peers, the food heals through the master, and the wall stands on the ground.
#include "characters/fps_camera.h"
#include "items/object_placing.h"
#include "weapons/fps_item_placing.h"
#include "weapons/fps_item_throw.h"
#include "weapons/fps_item_using.h"
#include "weapons/game_fixture.h"

namespace kelto::testing {
namespace {

using GameItems = GamePeers;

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
