// A firearm's shot across peers: Ann created the room (master client), Bob shoots, Carl
// watches. The shot is one call with the catalogue index and a seed; every peer traces the
// catalogue weapon's rays from it, and the peers that do not own the shooter replay it on the
// third-person weapon.
#include "support/captured_log.h"
#include "support/net_harness.h"
#include "weapons/firearm_fixture.h"

namespace kelto::testing {
namespace {

constexpr int kAnn = 0, kBob = 1, kCarl = 2;

class FirearmPeers : public ::testing::Test {
 protected:
  FirearmPeers() : net(Library()) {
    for (const char* name : {"Ann", "Bob", "Carl"}) net.AddPeerInScene(name, "range");
    EXPECT_TRUE(net.ConnectAll());
    EXPECT_TRUE(net.MeetInRoom("range"));
  }
  static std::shared_ptr<ContentLibrary> Library() {
    auto library = std::make_shared<ContentLibrary>();
    AddFirearmContent(*library);
    return library;
  }
  template <class F>
  auto On(int peer, F&& f) {
    return net.On(peer, std::forward<F>(f));
  }
  CharacterSystem* Shooter(int peer) {
    NetworkView* view = net.Client(peer).FindView(shooterId);
    return view ? view->gameObject().GetComponent<CharacterSystem>() : nullptr;
  }
  CharacterInventory& Inventory(int peer) { return *Shooter(peer)->inventory; }
  void SpawnBobsShooter() {
    shooterId = On(kBob, [&] {
      return net.Client(kBob)
          .Instantiate("Shooter", {0, 0, 0}, QuatIdentity)
          ->GetComponent<NetworkView>()
          ->ViewId();
    });
    ASSERT_TRUE(net.StepUntil([&] { return Shooter(kAnn) && Shooter(kCarl); }));
    net.Step(2);
  }
  // The master hands Bob's shooter the weapon (every copy of the inventory receives it); Bob
  // takes it in hand, and the others show it in the shooter's hand, as its sticker text would.
  void ArmBob(int index) {
    On(kAnn, [&] { Shooter(kAnn)->PickupItemCallback(ItemManager::Current()->GetItem(index)); });
    ASSERT_TRUE(net.StepUntil([&] {
      for (int peer : {kAnn, kBob, kCarl})
        if (On(peer, [&] { return Inventory(peer).GetItemNumByIndex(index); }) < 1) return false;
      return true;
    }));
    On(kBob, [&] {
      Inventory(kBob).ToggleUseEquipped(Inventory(kBob).GetItemCollectorByItemIndex(index));
    });
    for (int peer : {kAnn, kCarl})
      On(peer, [&] {
        Inventory(peer).EquipPrimaryItem(Inventory(peer).GetItemCollectorByItemIndex(index));
      });
    net.Step(70);  // past the fire rate
  }
  void BobPulls() {
    On(kBob, [&] {
      auto& controls = *Shooter(kBob)->gameObject().GetComponent<FPSController>();
      controls.Trigger1(true);
      net.Step();
      controls.Trigger1(false);
    });
  }
  std::vector<Vec3> WallHits(int peer) {
    std::vector<Vec3> out;
    for (auto& h : net.Peer(peer).Local<HitLog>().hits)
      if (h.object == "Wall" && h.message == "OnHit") out.push_back(h.pack.Position);
    return out;
  }
  std::vector<GameObject*> Streaks(int peer) {
    std::vector<GameObject*> out;
    for (GameObject* o : net.Peer(peer).AllObjects())
      if (o->name == "Streak" && !o->IsDestroying()) out.push_back(o);
    return out;
  }

  CapturedLog log;
  NetHarness net;
  int shooterId = 0;
};

TEST_F(FirearmPeers, AShotgunTracesEightPelletsEverywhereAndNoTracerToOthers) {
  SpawnBobsShooter();
  ArmBob(kShotgun);
  BobPulls();
  ASSERT_TRUE(
      net.StepUntil([&] { return WallHits(kAnn).size() == 8 && WallHits(kCarl).size() == 8; }));
  net.Step(5);
  std::vector<Vec3> pellets = WallHits(kBob);
  ASSERT_EQ(pellets.size(), 8u);
  EXPECT_EQ(WallHits(kAnn), pellets) << "the same rays from the same seed";
  EXPECT_EQ(WallHits(kCarl), pellets);
  EXPECT_EQ(Streaks(kBob).size(), 8u) << "the shooter's own weapon draws its tracers";
  EXPECT_TRUE(Streaks(kAnn).empty());
  EXPECT_TRUE(Streaks(kCarl).empty());
}

TEST_F(FirearmPeers, AOneRayShotShowsOthersATracerAlongTheTracedRay) {
  SpawnBobsShooter();
  ArmBob(kRifle);
  BobPulls();
  ASSERT_TRUE(
      net.StepUntil([&] { return WallHits(kAnn).size() == 1 && WallHits(kCarl).size() == 1; }));
  net.Step(5);
  ASSERT_EQ(WallHits(kBob).size(), 1u);
  Vec3 hit = WallHits(kBob)[0];
  EXPECT_EQ(WallHits(kAnn)[0], hit);
  for (int peer : {kAnn, kCarl}) {
    std::vector<GameObject*> streaks = Streaks(peer);
    ASSERT_EQ(streaks.size(), 1u) << "peer " << peer;
    // From the third-person weapon in the hand (at the body's origin) along the shot's ray.
    Vec3 ray = Normalized(hit - Vec3(0, 1.5f, 0));
    Vec3 forward = streaks[0]->Forward();
    EXPECT_NEAR(forward.x, ray.x, 1e-4f) << "peer " << peer;
    EXPECT_NEAR(forward.y, ray.y, 1e-4f) << "peer " << peer;
    EXPECT_NEAR(forward.z, ray.z, 1e-4f) << "peer " << peer;
  }
  for (auto& m : log.Messages()) EXPECT_EQ(m.text.find("refused"), std::string::npos) << m.text;
}

}  // namespace
}  // namespace kelto::testing
