// Health across peers: a room server and three worlds in one process on the simulated clock.
// Ann created the room and is the master client; the target belongs to Bob.
#include "characters/damage_fixture.h"
#include "platform/engine/scene_manager.h"
#include "platform/net/network_client.h"
#include "platform/net/network_view.h"
#include "support/captured_log.h"
#include "support/net_harness.h"

namespace kelto::testing {
namespace {

// Peer indices in the order the peers are added. Player numbers start at one, so Carl, index 2, is
// player 3 in the log lines.
constexpr int kAnn = 0, kBob = 1, kCarl = 2;

// On runs code inside one peer's world, stepping the net carries the messages, and the shared view
// id finds each peer's copy of the same target. Tests act on one copy, step until the change has
// arrived, then compare the copies.
class DamagePeers : public ::testing::Test {
 protected:
  DamagePeers() : net(Library()) {
    for (const char* name : {"Ann", "Bob", "Carl"}) {
      World& world = net.AddPeer(name);
      World::Scope scope(world);
      EXPECT_TRUE(world.Scenes().LoadSceneNow("level"));
    }
    EXPECT_TRUE(net.ConnectAll());
    EXPECT_TRUE(net.MeetInRoom("arena"));
  }
  static std::shared_ptr<ContentLibrary> Library() {
    auto library = std::make_shared<ContentLibrary>();
    AddDamageContent(*library);
    return library;
  }
  template <class F>
  auto On(int peer, F&& f) {
    return net.On(peer, std::forward<F>(f));
  }
  // Null until the spawn has reached the peer and again after the removal, so the tests can also
  // wait on it.
  HookedDamage* Target(int peer) {
    NetworkView* view = net.Client(peer).FindView(id);
    return view ? view->gameObject().GetComponent<HookedDamage>() : nullptr;
  }
  // Bob's target, on every peer, after its start everywhere.
  void SpawnBobsTarget() {
    id = On(kBob, [&] {
      return net.Client(kBob)
          .Instantiate("Target", {1, 0, 1}, QuatIdentity)
          ->GetComponent<NetworkView>()
          ->ViewId();
    });
    ASSERT_TRUE(net.StepUntil([&] { return Target(kAnn) && Target(kCarl); }));
    net.Step(2);
  }
  // A missing copy counts as false, so a wait on this holds until the target exists and meets the
  // condition on all three peers.
  bool Everywhere(const std::function<bool(HookedDamage&)>& condition) {
    for (int peer : {kAnn, kBob, kCarl}) {
      HookedDamage* target = Target(peer);
      if (!target || !On(peer, [&] { return condition(*target); })) return false;
    }
    return true;
  }
  HookLog& Hooks(int peer) { return net.Peer(peer).Local<HookLog>(); }
  int Bodies(int peer) {
    int n = 0;
    for (GameObject* o : net.Peer(peer).AllObjects()) n += o->name == "Body";
    return n;
  }

  CapturedLog log;
  NetHarness net;
  int id = 0;
};

TEST_F(DamagePeers, OnlyTheMastersHitChangesHealthWhileEveryPeerPlaysThePain) {
  SpawnBobsTarget();
  // Bob's own peer traces the hit too, but is not the master.
  On(kBob, [&] { Target(kBob)->ApplyDamage(30, Vector3::Forward, 5, 0); });
  // Nothing is expected to change, so there is no condition to wait for; five steps give an
  // unwanted health change time to arrive.
  net.Step(5);
  EXPECT_TRUE(Everywhere([](HookedDamage& t) { return t.HP() == 100; }));
  EXPECT_EQ(PainPlays(net.Peer(kBob), *Target(kBob)), 1);

  On(kAnn, [&] { Target(kAnn)->ApplyDamage(30, Vector3::Forward, 5, 0); });
  // Read before any step: the sound plays inside ApplyDamage on the peer that calls it and is not
  // sent to the others, hence the 0 for Carl below.
  EXPECT_EQ(PainPlays(net.Peer(kAnn), *Target(kAnn)), 1);
  ASSERT_TRUE(
      net.StepUntil([&] { return Everywhere([](HookedDamage& t) { return t.HP() == 70; }); }));
  EXPECT_EQ(PainPlays(net.Peer(kCarl), *Target(kCarl)), 0) << "Carl did not trace this hit";
}

TEST_F(DamagePeers, ADeathOnTheMasterHidesKillsAndRemovesTheObjectOnEveryPeer) {
  SpawnBobsTarget();
  // One hit from full health: every peer still leaves a dead body.
  On(kAnn, [&] { Target(kAnn)->ApplyDamage(100, Vector3::Forward, 42, 0); });
  ASSERT_TRUE(
      net.StepUntil([&] { return Hooks(kBob).Count("killed") && Hooks(kCarl).Count("killed"); }));
  for (int peer : {kAnn, kBob, kCarl}) {
    SCOPED_TRACE(peer);
    EXPECT_FALSE(Target(peer)->IsAlive);
    EXPECT_EQ(Target(peer)->LastHitByID(), 42);
    // Each peer makes its own body, as the Body template has no network view. The exact list
    // allows one body and one death, in the same order on every peer.
    EXPECT_THAT(Hooks(peer).lines,
                ::testing::ElementsAre("body Body", "dead", Cat("killed 42 ", id, " Kill")));
    EXPECT_EQ(Bodies(peer), 1);
  }
  ASSERT_TRUE(
      net.StepUntil([&] { return !Target(kAnn) && !Target(kBob) && !Target(kCarl); }, 60 * 4));
}

TEST_F(DamagePeers, TheOwnersRespawnRequestRestoresTheObjectOnEveryPeer) {
  SpawnBobsTarget();
  On(kAnn, [&] {
    Target(kAnn)->DestroyOnDead = false;
    Target(kAnn)->ApplyDamage(100, Vector3::Forward, 42, 0);
  });
  ASSERT_TRUE(
      net.StepUntil([&] { return Everywhere([](HookedDamage& t) { return !t.IsAlive; }); }));

  // On the owner's peer ReSpawn sends a request to the master, which restores the object for
  // everyone; 3 is the team and 2 the spawner.
  On(kBob, [&] { Target(kBob)->ReSpawn(3, 2); });
  ASSERT_TRUE(net.StepUntil([&] {
    return Everywhere([](HookedDamage& t) { return t.IsAlive && t.HP() == 100 && t.Team() == 3; });
  }));
  ASSERT_TRUE(net.StepUntil([&] { return Hooks(kCarl).Count("respawn 2") == 1; }));
  EXPECT_EQ(Hooks(kAnn).Count("respawn 2"), 1);
  EXPECT_EQ(Hooks(kBob).Count("respawn 2"), 1);
}

TEST_F(DamagePeers, RequestsForgedByOtherPlayersChangeNothing) {
  SpawnBobsTarget();
  On(kAnn, [&] {
    Target(kAnn)->DestroyOnDead = false;
    Target(kAnn)->ApplyDamage(100, Vector3::Forward, 42, 0);
  });
  ASSERT_TRUE(
      net.StepUntil([&] { return Everywhere([](HookedDamage& t) { return !t.IsAlive; }); }));

  // Carl asks the master to respawn Bob's object; Bob himself plays the master.
  On(kCarl, [&] {
    // Carl is neither owner nor master. The call goes straight to the master's handler with team 1
    // and spawner -1, without passing through ReSpawn.
    net.Client(kCarl).Rpc(Target(kCarl)->View(), "CmdRespawn", RpcTarget::MasterClient, uint8_t(1),
                          int32_t(-1));
  });
  On(kBob, [&] {
    NetworkView& view = Target(kBob)->View();
    net.Client(kBob).Rpc(view, "RpcSetHp", RpcTarget::Others, uint8_t(77));
    // All includes the sender, so Bob's own copy has to refuse these too: owning the object gives
    // no right to send the master's messages.
    net.Client(kBob).Rpc(view, "RpcRespawn", RpcTarget::All, uint8_t(1), int32_t(-1));
    net.Client(kBob).Rpc(view, "RpcOnDead", RpcTarget::All, int32_t(1), int32_t(id),
                         std::string("Kill"));
  });
  net.Step(10);
  EXPECT_TRUE(Everywhere([](HookedDamage& t) { return !t.IsAlive && t.HP() == 0; }));
  for (int peer : {kAnn, kBob, kCarl}) {
    EXPECT_EQ(Hooks(peer).Count("respawn"), 0);
    EXPECT_EQ(Hooks(peer).Count("killed"), 1) << "only the master's death message counted";
  }
  EXPECT_TRUE(log.Contains("CmdRespawn on Target from player 3 refused: only the owner"));
  EXPECT_TRUE(log.Contains("RpcSetHp on Target from player 2 refused: only the master client"));
}

TEST_F(DamagePeers, TheOwnersRespawnOfALivingObjectIsRefused) {
  SpawnBobsTarget();
  On(kAnn, [&] { Target(kAnn)->ApplyDamage(30, Vector3::Forward, 5, 0); });
  ASSERT_TRUE(
      net.StepUntil([&] { return Everywhere([](HookedDamage& t) { return t.HP() == 70; }); }));
  On(kBob, [&] { Target(kBob)->ReSpawn(3, 2); });
  net.Step(10);
  // An accepted request would have given 100 points and team 3. Bob passes the owner check here;
  // it is the living target that stops the request.
  EXPECT_TRUE(Everywhere([](HookedDamage& t) { return t.HP() == 70 && t.Team() == 0; }));
  EXPECT_EQ(Hooks(kCarl).Count("respawn"), 0);
  EXPECT_TRUE(log.Contains(
      LogLevel::Warning, "[Net] CmdRespawn on Target from player 2 refused: the object is alive."));
}

TEST_F(DamagePeers, ALateJoinerSeesTheDeadDeadWithTheirTeamAndKiller) {
  SpawnBobsTarget();
  On(kAnn, [&] {
    Target(kAnn)->DestroyOnDead = false;
    Target(kAnn)->SetTeam(2);
    // The hit comes from team 0, so team 2 does not spare the target, and the 100 damage kills it
    // before Dan connects.
    Target(kAnn)->ApplyDamage(100, Vector3::Forward, 42, 0);
  });
  ASSERT_TRUE(
      net.StepUntil([&] { return Everywhere([](HookedDamage& t) { return !t.IsAlive; }); }));
  World& dan = net.AddPeer("Dan");
  On(3, [&] { EXPECT_TRUE(dan.Scenes().LoadSceneNow("level")); });
  ASSERT_TRUE(net.Connect(3));
  On(3, [&] { net.Client(3).JoinRoom("arena"); });
  ASSERT_TRUE(net.StepUntil([&] { return Target(3) && Target(3)->HP() == 0; }));
  // Zero health is only the first sign of the death; these steps leave time for the rest of it to
  // be applied to Dan's copy.
  net.Step(5);
  HookedDamage& late = *Target(3);
  EXPECT_FALSE(late.IsAlive);
  EXPECT_EQ(late.Team(), 2);
  EXPECT_EQ(late.LastHitByID(), 42);
}

}  // namespace
}  // namespace kelto::testing
