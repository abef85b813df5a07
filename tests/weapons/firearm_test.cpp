// The first-person firearm on one peer (offline, so the shooter's peer is the master): the fire
// rate, one shot per press, reloading from the inventory's ammunition, infinite ammunition and
// aiming through a scope that removes the spread.
#include "platform/render/mesh_renderer.h"
#include "support/captured_log.h"
#include "weapons/firearm_fixture.h"

namespace kelto::testing {
namespace {

// Runs one world with a single shooter for the tests below. The constructor loads the range, goes
// offline, joins a room and only then instantiates the shooter through the network client. Tests
// then call Equip, drive the trigger through Controls and read the result from the weapon's fields
// and from the hits the wall recorded.
class Firearm : public ::testing::Test {
 protected:
  Firearm() : library(std::make_shared<ContentLibrary>()), world(library), scope(world) {
    AddFirearmContent(*library);
    EXPECT_TRUE(world.Scenes().LoadSceneNow("range"));
    NetworkClient::Of(world).SetOfflineMode(true);
    NetworkClient::Of(world).JoinRandomRoom();
    Step(2);
    shooter = NetworkClient::Of(world).Instantiate("Shooter", {0, 0, 0}, QuatIdentity);
    Step(2);
  }
  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) world.Frame(1.0f / 60);
  }
  // Rounds to the nearest whole frame, because the cast alone would cut off a product just below a
  // whole number; 0.2 s gives 12 frames.
  void StepSeconds(float seconds) { Step(int(seconds * 60 + 0.5f)); }
  CharacterInventory& Inventory() { return *shooter->GetComponent<CharacterInventory>(); }
  FPSController& Controls() { return *shooter->GetComponent<FPSController>(); }
  void Give(int index, int num) {
    Inventory().AddItemByItemData(ItemManager::Current()->GetItem(index), num, -1, -1);
  }
  // Puts the weapon of catalogue entry `index` in hand and lets it start.
  FPSWeaponEquipment& Equip(int index) {
    // The item has to be in the inventory before its collector can be looked up and toggled. The
    // weapon is read from FPSEquipment only after two frames.
    Give(index, 1);
    Inventory().ToggleUseEquipped(Inventory().GetItemCollectorByItemIndex(index));
    Step(2);
    auto* weapon = dynamic_cast<FPSWeaponEquipment*>(Inventory().FPSEquipment.Get());
    EXPECT_NE(weapon, nullptr);
    return *weapon;
  }
  // Holds the fire button for `frames` frames; the frames (counted from 0) in which a round
  // was spent.
  std::vector<int> HoldFire(FPSWeaponEquipment& weapon, int frames) {
    // A shot is recognised by Ammo falling across one frame, so a weapon that spends no rounds
    // reports none here. The trigger is set again before every frame, and the release at the end
    // gets a frame of its own, which makes the next call a new press.
    std::vector<int> shots;
    for (int f = 0; f < frames; ++f) {
      int before = weapon.Ammo;
      Controls().Trigger1(true);
      Step();
      if (weapon.Ammo < before) shots.push_back(f);
    }
    Controls().Trigger1(false);
    Step();
    return shots;
  }
  // The log keeps growing during a test, so counts cover every shot since the start unless the
  // test clears it.
  std::vector<Vec3> WallHits() {
    std::vector<Vec3> out;
    for (auto& h : world.Local<HitLog>().hits)
      if (h.object == "Wall" && h.message == "OnHit") out.push_back(h.pack.Position);
    return out;
  }

  // Members are built in this order and destroyed in reverse: the log is there before the world
  // and outlives it, the world needs the library, and the scope ends before its world does.
  CapturedLog log;
  std::shared_ptr<ContentLibrary> library;
  World world;
  World::Scope scope;
  GameObject* shooter = nullptr;
};

TEST_F(Firearm, HeldTriggerFiresAtTheFireRateAndWithoutHoldFireOncePerPress) {
  FPSWeaponEquipment& rifle = Equip(kRifle);
  StepSeconds(0.2f);
  std::vector<int> shots = HoldFire(rifle, 60);
  // At 60 frames a second, 0.09 s is passed on the sixth frame after a shot, never sooner.
  ASSERT_GE(shots.size(), 9u);
  for (std::size_t i = 1; i < shots.size(); ++i) EXPECT_EQ(shots[i] - shots[i - 1], 6) << i;
  // The rifle's template sets no Ammo, so the 30 is what the component starts with.
  EXPECT_EQ(rifle.Ammo, 30 - int(shots.size()));
  EXPECT_EQ(WallHits().size(), shots.size()) << "every round is traced once";
  EXPECT_NE(Controls().kickPower, Vec2(0, 0)) << "the shots kicked the camera";
  GameObject* muzzle = rifle.gameObject().Find("Model");
  // The hold lasts about one second, so the first flash is still there when the last one appears.
  EXPECT_GE(muzzle->Children().size(), 10u) << "a flash at the muzzle for each shot of 2 s";
  StepSeconds(2.1f);
  EXPECT_TRUE(muzzle->Children().empty()) << "the flashes are gone after 2 s";

  FPSWeaponEquipment& shotgun = Equip(kShotgun);
  StepSeconds(1);
  // 120 frames span more than two fire intervals of 0.9 s, so the rate alone would have allowed
  // further shots.
  EXPECT_EQ(HoldFire(shotgun, 120).size(), 1u) << "two seconds held, one shot";
  EXPECT_EQ(HoldFire(shotgun, 60).size(), 1u) << "a new press fires again";
  EXPECT_EQ(shotgun.Ammo, 4);
}

TEST_F(Firearm, TheLastRoundStartsTheReloadAndAnEmptyTriggerDoesNothing) {
  Give(kRifleAmmo, 10);
  FPSWeaponEquipment& rifle = Equip(kRifle);
  rifle.Ammo = 1;
  StepSeconds(0.2f);
  // The round is spent inside this call, before any frame runs; the reload begins only with the
  // next frame.
  Controls().Trigger1(true);
  EXPECT_EQ(rifle.Ammo, 0);
  EXPECT_FALSE(rifle.reloading);
  Step();
  EXPECT_TRUE(rifle.reloading) << "the empty weapon reloads on its own";
  // These 21 frames last 0.35 s, less than the ReloadTime of 0.5 s, so the trigger is held
  // entirely within the reload.
  EXPECT_TRUE(HoldFire(rifle, 20).empty()) << "no round, no shot";
  EXPECT_EQ(WallHits().size(), 1u);

  StepSeconds(0.5f);
  EXPECT_FALSE(rifle.reloading) << "ten items were all there was";
  EXPECT_EQ(rifle.Ammo, 10);
  EXPECT_EQ(Inventory().GetItemNumByIndex(kRifleAmmo), 0);
  EXPECT_EQ(rifle.Info, "10/0");

  // Spent again with nothing left to load: the reload request is refused, and stays so.
  rifle.Ammo = 0;
  Step();
  EXPECT_FALSE(rifle.Reload());
  EXPECT_FALSE(rifle.reloading);
  EXPECT_EQ(rifle.Info, "0/0");
}

TEST_F(Firearm, AReloadStepTakesWhatTheWeaponLacksFromTheAmmunitionItems) {
  Give(kRifleAmmo, 10);
  FPSWeaponEquipment& rifle = Equip(kRifle);
  rifle.Ammo = 5;
  Step();
  EXPECT_EQ(rifle.Info, "5/10");
  shooter->GetComponent<CharacterSystem>()->Reload();  // the character's reload command
  EXPECT_TRUE(rifle.reloading);
  StepSeconds(0.6f);
  // The weapon lacks 25 rounds but only 10 items exist, so it takes them all: 5 + 10 = 15.
  EXPECT_EQ(rifle.Ammo, 15);
  EXPECT_EQ(Inventory().GetItemNumByIndex(kRifleAmmo), 0);
  EXPECT_FALSE(rifle.reloading);
  EXPECT_EQ(rifle.Info, "15/0");
  EXPECT_EQ(rifle.CollectorSlot->NumTag, 15) << "the slot keeps the rounds";

  // One round per step, each step ended by the animation's event, until full.
  FPSWeaponEquipment& shotgun = Equip(kShotgun);
  shotgun.Ammo = 3;
  ASSERT_TRUE(shotgun.Reload());
  // Sending the event by hand completes a step without any frame passing. With ClipSize 1 the
  // three events take the weapon from 3 to 4, 5 and 6, where AmmoMax ends the chain.
  shotgun.gameObject().SendMessage("ReloadComplete");
  EXPECT_EQ(shotgun.Ammo, 4);
  EXPECT_TRUE(shotgun.reloading) << "the next step began";
  shotgun.gameObject().SendMessage("ReloadComplete");
  shotgun.gameObject().SendMessage("ReloadComplete");
  EXPECT_EQ(shotgun.Ammo, 6);
  EXPECT_FALSE(shotgun.reloading);
  EXPECT_FALSE(shotgun.Reload()) << "a full weapon does not reload";
}

TEST_F(Firearm, InfiniteAmmunitionNeverRunsOutAndShowsInfinity) {
  FPSWeaponEquipment& knife = Equip(kKnife);
  StepSeconds(0.2f);
  std::vector<int> uses;
  for (int f = 0; f < 60; ++f) {
    // Uses are counted by new wall hits, since HoldFire looks for a drop in Ammo and the knife's
    // stays at 1.
    std::size_t before = WallHits().size();
    Controls().Trigger1(true);
    Step();
    if (WallHits().size() > before) uses.push_back(f);
  }
  EXPECT_GE(uses.size(), 5u);
  EXPECT_EQ(knife.Ammo, 1);
  EXPECT_FALSE(knife.reloading);
  EXPECT_EQ(knife.Info, "Infinity");
}

TEST_F(Firearm, AimingThroughAScopeThatRemovesTheSpreadSendsEveryShotWithoutSpread) {
  FPSWeaponEquipment& scoped = Equip(kScoped);
  auto* model = scoped.gameObject().GetComponentInChildren<MeshRenderer>(true);
  ASSERT_NE(model, nullptr);
  StepSeconds(0.2f);
  auto offCentre = [&](const std::vector<Vec3>& hits) {
    int n = 0;
    // Exact comparison works because a ray without spread leaves the eye at x 0, y 1.5 along +z
    // and keeps both values.
    for (const Vec3& p : hits) n += p.x != 0 || p.y != 1.5f;
    return n;
  };
  // A FireRate of 0.06 s is passed on the fourth frame, so 80 frames give 20 shots. Both holds
  // together use 40 of the 60 rounds, so no reload interrupts them.
  ASSERT_EQ(HoldFire(scoped, 80).size(), 20u);
  EXPECT_GT(offCentre(WallHits()), 15) << "from the hip the shots spread";

  Controls().Trigger2(true);
  Step();
  EXPECT_TRUE(Controls().zooming);
  EXPECT_FLOAT_EQ(Controls().fovTarget, 20);
  EXPECT_FALSE(model->Enabled()) << "the weapon hides behind its scope";
  // Drops the hip shots, so that only aimed ones are judged below.
  world.Local<HitLog>().hits.clear();
  ASSERT_EQ(HoldFire(scoped, 80).size(), 20u);
  std::vector<Vec3> aimed = WallHits();
  ASSERT_EQ(aimed.size(), 20u);
  EXPECT_EQ(offCentre(aimed), 0) << "seed 0: every ray straight down the sights";
  for (const Vec3& p : aimed) EXPECT_NEAR(p.z, kWallFace, 1e-3f);

  // Aiming is a toggle: a second call with true, with no release between, leaves the zoom.
  Controls().Trigger2(true);
  Step();
  EXPECT_FALSE(Controls().zooming);
  EXPECT_TRUE(model->Enabled());
}

}  // namespace
}  // namespace kelto::testing
