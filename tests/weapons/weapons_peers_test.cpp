// Hit detection across peers: a room server and three worlds in one process on the simulated
// clock. Ann created the room and is the master client; the Dummy belongs to Bob. Every peer
// traces every shot from the same seed; only the master's hits change health.
#include "platform/net/network_client.h"
#include "platform/net/network_view.h"
#include "support/captured_log.h"
#include "support/net_harness.h"
#include "weapons/weapons_fixture.h"

namespace kelto::testing {
namespace {

constexpr int kAnn = 0, kBob = 1, kCarl = 2;

// Replays a hit-scan shot on every peer the way the character's attack call does.
class Gunner : public Component {
  KELTO_COMPONENT(Gunner, Component)
 public:
  static void Describe(TypeBuilder<Gunner>& type) {
    type.Remote("RpcdoDamage", &Gunner::RpcdoDamage,
                From::Anyone("the range's gun stands for whichever peer's weapon fires"));
  }
  void RpcdoDamage(Vec3 origin, Vec3 direction, uint8_t num, uint8_t spread, uint8_t seed,
                   uint8_t damage, float distance, uint8_t penetrate, int id, uint8_t team) {
    gameObject().GetComponent<FPSRayActive>()->ShootRay(origin, direction, num, spread, seed,
                                                        damage, distance, penetrate, id, team);
  }
};

class WeaponsPeers : public ::testing::Test {
 protected:
  WeaponsPeers() : net(Library()) {
    for (const char* name : {"Ann", "Bob", "Carl"}) net.AddPeerInScene(name, "range");
    EXPECT_TRUE(net.ConnectAll());
    EXPECT_TRUE(net.MeetInRoom("range"));
  }
  static std::shared_ptr<ContentLibrary> Library() {
    auto library = std::make_shared<ContentLibrary>();
    AddWeaponContent(*library);
    (void)Gunner::StaticType();
    // A screen of probes across the line of fire, 2 units in front of the Dummy's chest
    // (5 units ahead at height 1): every pellet leaves its direction on it and flies on.
    std::string probes = Cat(", ", ProbeObject("Screen", {0, 1, 3}));
    library->AddScene("range", Json(Cat(R"({"objects": [)", kManagersObject, R"(,
        {"name": "Gun", "components": [{"type": "NetworkView", "fields": {"viewId": 5}},
                                        {"type": "FPSRayActive"}, {"type": "Gunner"}]})",
                                        probes, "]}")));
    return library;
  }
  template <class F>
  auto On(int peer, F&& f) {
    return net.On(peer, std::forward<F>(f));
  }
  DamageManager* Dummy(int peer) {
    NetworkView* view = net.Client(peer).FindView(dummyId);
    return view ? view->gameObject().GetComponent<DamageManager>() : nullptr;
  }
  void SpawnBobsDummy() {
    dummyId = On(kBob, [&] {
      return net.Client(kBob)
          .Instantiate("Dummy", {0, 0, 5}, QuatIdentity)
          ->GetComponent<NetworkView>()
          ->ViewId();
    });
    ASSERT_TRUE(net.StepUntil([&] { return Dummy(kAnn) && Dummy(kCarl); }));
    net.Step(3);
  }
  bool HpEverywhere(uint8_t hp) {
    for (int peer : {kAnn, kBob, kCarl})
      if (!Dummy(peer) || Dummy(peer)->HP() != hp) return false;
    return true;
  }
  int Count(int peer, std::string_view name) {
    int n = 0;
    for (GameObject* o : net.Peer(peer).AllObjects()) n += o->name == name && !o->IsDestroying();
    return n;
  }
  HitLog& Hits(int peer) { return net.Peer(peer).Local<HitLog>(); }

  CapturedLog log;
  NetHarness net;
  int dummyId = 0;
};

TEST_F(WeaponsPeers, EveryPeerTracesTheSameRaysButOnlyTheMastersHitsHurt) {
  SpawnBobsDummy();
  // Carl fires a 12-pellet shot through the screen (penetration 3) at Bob's Dummy.
  On(kCarl, [&] {
    NetworkView& gun = *net.Client(kCarl).FindView(5);
    return net.Client(kCarl).Rpc(gun, "RpcdoDamage", RpcTarget::All, Vec3(0, 1, 0), Vec3(0, 0, 1),
                                 uint8_t(12), uint8_t(60), uint8_t(77), uint8_t(1), 100.0f,
                                 uint8_t(3), 2000001, uint8_t(0));
  });
  ASSERT_TRUE(net.StepUntil([&] {
    return !Hits(kAnn).hits.empty() && !Hits(kBob).hits.empty() && !Hits(kCarl).hits.empty();
  }));
  net.Step(5);

  // The same rays in the same order on every peer: the probes see identical directions.
  std::vector<Vec3> directions = Hits(kAnn).Directions();
  EXPECT_EQ(Hits(kBob).Directions(), directions);
  EXPECT_EQ(Hits(kCarl).Directions(), directions);
  EXPECT_EQ(Hits(kBob).Objects(), Hits(kAnn).Objects());
  EXPECT_EQ(Hits(kCarl).Objects(), Hits(kAnn).Objects());
  auto expected = FPSRayActive::ShotDirections({0, 0, 1}, 12, 60, 77);
  for (const Vec3& d : directions)
    EXPECT_NE(std::find(expected.begin(), expected.end(), d), expected.end());
  std::sort(expected.begin(), expected.end(), [](const Vec3& a, const Vec3& b) {
    return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z);
  });
  EXPECT_EQ(std::adjacent_find(expected.begin(), expected.end()), expected.end())
      << "the seed spreads the pellets";

  // Each pellet that reached the chest left a spark there on every peer, and hurt it by 2 (its
  // multiplier) once: the master's trace, replicated; the other peers' traces changed nothing.
  int chestHits = Count(kAnn, "Spark");
  ASSERT_GT(chestHits, 0) << "some pellets reach the chest";
  EXPECT_EQ(Count(kBob, "Spark"), chestHits);
  EXPECT_EQ(Count(kCarl, "Spark"), chestHits);
  EXPECT_TRUE(HpEverywhere(uint8_t(100 - 2 * chestHits))) << Dummy(kAnn)->HP();
}

TEST_F(WeaponsPeers, ARoomProjectileEndsForEverybodyAndItsBlastRunsOnEveryPeer) {
  SpawnBobsDummy();
  GameObject* grenade = On(kAnn, [&] {
    return net.Client(kAnn).InstantiateRoomObject("Grenade", {0, 1, 3}, QuatIdentity);
  });
  ASSERT_NE(grenade, nullptr);
  grenade->GetComponent<Projectile>()->OwnerID = 2000001;
  int id = grenade->GetComponent<NetworkView>()->ViewId();
  ASSERT_TRUE(net.StepUntil(
      [&] { return net.Client(kBob).FindView(id) && net.Client(kCarl).FindView(id); }));

  ASSERT_TRUE(net.StepUntil([&] {
    return Count(kAnn, "Blast") == 1 && Count(kBob, "Blast") == 1 && Count(kCarl, "Blast") == 1;
  }));
  for (int peer : {kAnn, kBob, kCarl}) EXPECT_EQ(Count(peer, "Grenade"), 0) << "peer " << peer;
  // Chest (× 2) and head in range: 20 + 10, dealt once although three blasts went off.
  ASSERT_TRUE(net.StepUntil([&] { return HpEverywhere(70); }));
  net.Step(30);
  EXPECT_TRUE(HpEverywhere(70));
  EXPECT_EQ(Dummy(kAnn)->LastHitByID(), -1);
  for (auto& m : log.Messages()) EXPECT_EQ(m.text.find("Refused"), std::string::npos) << m.text;
}

}  // namespace
}  // namespace kelto::testing
