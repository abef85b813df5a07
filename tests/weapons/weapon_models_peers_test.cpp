// The weapon models of the game's own Player: the first-person weapon with its arms before
// Bob's camera follows the item in his hand, the third-person weapon in his figure's right hand
// follows it on Ann's peer, and a reload's steps each end with the clip's event.
#include <algorithm>

#include "characters/fps_camera.h"
#include "items/item_sticker.h"
#include "platform/animation/animator.h"
#include "platform/engine/game_object.h"
#include "platform/render/mesh_renderer.h"
#include "weapons/fps_item_throw.h"
#include "weapons/fps_weapon_equipment.h"
#include "weapons/game_fixture.h"
#include "weapons/item_weapon_equipment.h"

namespace kelto::testing {
namespace {

class WeaponModels : public GamePeers {
 protected:
  int Index(const char* templateName) {
    return net.On(kAnn, [&] { return ItemManager::Current()->IndexOfTemplate(templateName); });
  }
  ItemSticker* Sticker(int peer, const char* tag) {
    for (auto& sticker : Player(peer)->inventory->itemStickers)
      if (sticker && sticker->Tag == tag) return sticker.Get();
    return nullptr;
  }
  // What Bob's first-person view holds, with the check that it holds one thing only.
  GameObject* FirstPersonItem() {
    std::vector<GameObject*> held = Sticker(kBob, "FPSView")->Attached();
    EXPECT_EQ(held.size(), 1u);
    return held.empty() ? nullptr : held.front();
  }
};

TEST_F(WeaponModels, TheFirstPersonModelFollowsTheItemInHandBeforeTheCamera) {
  ItemSticker* view = Sticker(kBob, "FPSView");
  ASSERT_NE(view, nullptr);
  GameObject& rig = view->gameObject().Parent() ? *view->gameObject().Parent() : view->gameObject();
  ASSERT_NE(rig.GetComponent<FPSCamera>(), nullptr) << "the view hangs on the camera rig";

  GameObject* rifle = FirstPersonItem();
  ASSERT_NE(rifle, nullptr);
  auto* weapon = rifle->GetComponent<FPSWeaponEquipment>();
  ASSERT_NE(weapon, nullptr);
  EXPECT_EQ(weapon->ItemIndex, Index("AssaultRifle"));
  for (const char* part :
       {"Model/Magazine", "Model/RightArm/RightHand", "Model/RightArm/RightForearm",
        "Model/LeftArm/LeftHand", "Model/LeftArm/LeftForearm", "Model/Muzzle"})
    EXPECT_NE(rifle->Find(part), nullptr) << part;
  // No part the camera can see comes near it: what lies within the view's cone stands well
  // beyond the near plane (the sleeves and the stock end out of sight, behind and below).
  int parts = 0;
  for (MeshRenderer* r : rifle->GetComponentsInChildren<MeshRenderer>(true)) {
    Vec3 p = rig.InverseTransformPoint(r->gameObject().Position());
    bool inView = p.z > 0 && glm::length(Vec2(p.x, p.y)) < p.z;  // within 45 degrees
    if (inView) {
      EXPECT_GT(glm::length(p), 0.15f) << r->gameObject().name << " is in the camera";
    }
    ++parts;
  }
  EXPECT_GE(parts, 12) << "barrel, body, grip, magazine, sights and two arms";
  float muzzle = rig.InverseTransformPoint(rifle->Find("Model/Muzzle")->Position()).z;
  EXPECT_GT(muzzle, 0.6f);

  // The grenades in hand replace the rifle; the rifle comes back with its key.
  Handle<GameObject> old = rifle;
  ASSERT_NE(TakeInHand<FPSItemThrow>(2), nullptr);
  EXPECT_TRUE(!old || old->IsDestroying()) << "the rifle's model stays in view";
  GameObject* grenade = FirstPersonItem();
  ASSERT_NE(grenade, nullptr);
  EXPECT_NE(grenade->GetComponent<FPSItemThrow>(), nullptr);
  ASSERT_NE(TakeInHand<FPSWeaponEquipment>(1), nullptr);
  EXPECT_EQ(FirstPersonItem()->GetComponent<FPSWeaponEquipment>()->ItemIndex,
            Index("AssaultRifle"));
}

TEST_F(WeaponModels, OthersSeeTheHeldWeaponInTheFiguresRightHand) {
  // Ann's own character stands near Bob's, so his inventory publishes what it shows.
  net.On(kAnn, [&] { net.Client(kAnn).Instantiate("Player", {3, 0.05f, 0}, QuatIdentity); });
  StepSeconds(1.5);
  auto handHolds = [&](int index) {
    return net.On(kAnn, [&] {
      ItemSticker* hand = Sticker(kAnn, "Hand");
      std::vector<GameObject*> held = hand->Attached();
      return hand->ItemIndex == index && held.size() == 1;
    });
  };
  ASSERT_TRUE(net.StepUntil([&] { return handHolds(Index("AssaultRifle")); }));
  net.On(kAnn, [&] {
    ItemSticker* hand = Sticker(kAnn, "Hand");
    ASSERT_NE(hand->gameObject().Parent(), nullptr);
    EXPECT_EQ(hand->gameObject().Parent()->name, "RightForearm") << "the hand part holds it";
    GameObject* rifle = hand->Attached().front();
    EXPECT_NE(rifle->GetComponent<ItemWeaponEquipment>(), nullptr);
    GameObject* palm = hand->gameObject().Parent()->Find("HandMesh");
    ASSERT_NE(palm, nullptr);
    EXPECT_LT(Distance(rifle->Position(), palm->Position()), 0.05f) << "the grip is in the hand";
  });
  ASSERT_NE(TakeInHand<FPSItemThrow>(2), nullptr);
  EXPECT_TRUE(net.StepUntil([&] { return handHolds(Index("FragGrenade")); }))
      << "the grenade replaces the rifle in the hand";
  net.On(kAnn, [&] {
    GameObject* held = Sticker(kAnn, "Hand")->Attached().front();
    EXPECT_EQ(held->GetComponent<ItemWeaponEquipment>(), nullptr) << "no rifle left in the hand";
  });
}

TEST_F(WeaponModels, EachReloadStepEndsWithTheClipsEventAndAddsItsRounds) {
  // The shotgun loads one shell per step: from 3 of 6 rounds, three steps of the reload clip.
  const int shotgun = Index("Shotgun"), shells = Index("ShotgunShells");
  net.On(kAnn, [&] { Player(kAnn)->PickupItemCallback(ItemManager::Current()->GetItem(shotgun)); });
  ASSERT_TRUE(net.StepUntil([&] {
    return net.On(kBob, [&] { return Player(kBob)->inventory->GetItemNumByIndex(shotgun); }) == 1;
  }));
  FPSWeaponEquipment* weapon = net.On(kBob, [&]() -> FPSWeaponEquipment* {
    CharacterInventory& inv = *Player(kBob)->inventory;
    inv.AddItemByItemData(ItemManager::Current()->GetItem(shells), 10, -1, -1);
    inv.ToggleUseEquipped(inv.GetItemCollectorByItemIndex(shotgun));
    return dynamic_cast<FPSWeaponEquipment*>(inv.FPSEquipment.Get());
  });
  ASSERT_NE(weapon, nullptr);
  StepSeconds(0.5);
  Animator* animator = weapon->animator.Get();
  ASSERT_TRUE(animator && animator->HasController()) << "the weapon plays its own clips";
  const float step = 1.2f;  // seconds of fps_reload

  struct Change {
    double time;
    int ammo;
    float reloadTimeBefore;  // how far the reload clip had played the frame before
  };
  std::vector<Change> changes;
  double start = 0;
  net.On(kBob, [&] {
    weapon->Ammo = 3;
    start = net.Peer(kBob).time.time;
    ASSERT_TRUE(weapon->Reload());
  });
  float played = 0;
  for (int frame = 0; frame < 600 && net.On(kBob, [&] { return weapon->reloading; }); ++frame) {
    int before = weapon->Ammo;
    net.Step();
    net.On(kBob, [&] {
      if (weapon->Ammo != before)
        changes.push_back({net.Peer(kBob).time.time - start, weapon->Ammo, played});
      AnimatorStateInfo state = animator->GetCurrentState(0);
      played = state.IsName("Reload") ? state.normalizedTime : 0;
    });
  }
  ASSERT_EQ(changes.size(), 3u);
  for (std::size_t k = 0; k < changes.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(changes[k].ammo, 4 + int(k)) << "one shell per step, in order";
    EXPECT_GT(changes[k].reloadTimeBefore, 0.9f) << "the round comes at the end of the clip";
    EXPECT_GE(changes[k].time, step * double(k + 1) - 0.02);
    EXPECT_LE(changes[k].time, (step + 0.15) * double(k + 1));
  }
  EXPECT_FALSE(weapon->reloading);
  EXPECT_EQ(net.On(kBob, [&] { return Player(kBob)->inventory->GetItemNumByIndex(shells); }), 7);
}

}  // namespace
}  // namespace kelto::testing
