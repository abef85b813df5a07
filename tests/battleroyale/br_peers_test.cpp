// The battle royale across peers: a room server and worlds in one process on a fast simulated
// clock. Ann created the room and is the master client; Bob owns a hero; Carl and Dave join
// later. The match's stage 0 lasts 6 s, so stage 1 begins 6 s after departure; the aeroplane
// puts its passengers out 5 s after departure.
#include <functional>

#include "battleroyale/br_fixture.h"
#include "match/players_manager.h"
#include "platform/engine/scene_manager.h"
#include "platform/net/network_client.h"
#include "platform/net/network_view.h"
#include "support/captured_log.h"
#include "support/net_harness.h"

namespace kelto::testing {
namespace {

constexpr int kAnn = 0, kBob = 1, kCarl = 2, kDave = 3;

class BattleRoyalePeers : public ::testing::Test {
 protected:
  BattleRoyalePeers() : net(BattleRoyaleContent()) {
    net.frameTime = 0.1f;
    net.AddPeerInScene("Ann", "level");
    net.AddPeerInScene("Bob", "level");
    EXPECT_TRUE(net.ConnectAll());
    EXPECT_TRUE(net.MeetInRoom("br"));
    hero = Spawn(kBob, "Hero", {5, 0.1f, 5});
  }
  template <class F>
  auto On(int peer, F&& f) {
    return net.On(peer, std::forward<F>(f));
  }
  template <class T>
  T* Find(int peer, int viewId) {
    return net.FindByView<T>(peer, viewId);
  }
  int Spawn(int creator, const char* name, Vec3 at) {
    int id = net.SpawnEverywhere(creator, name, at);
    EXPECT_NE(id, 0) << name;
    return id;
  }
  BattleRoyaleGamePlay* Match(int peer) {
    return net.Peer(peer).FindObjectOfType<BattleRoyaleGamePlay>();
  }
  CharacterSkyDriving* Sky(int peer, int id) { return Find<CharacterSkyDriving>(peer, id); }
  RecordingHud& Hud(int peer) { return *net.Peer(peer).FindObjectOfType<RecordingHud>(); }
  double Now(int peer) { return net.Peer(peer).time.time; }
  void StepFor(double seconds) {
    double until = Now(kAnn) + seconds;
    while (Now(kAnn) < until - 1e-6) net.Step();
  }
  // Ann starts the match without bots.
  void StartMatch() {
    On(kAnn, [&] {
      GameObject* o = net.Client(kAnn).InstantiateRoomObject("BRMatch", {}, QuatIdentity);
      o->GetComponent<BattleRoyaleGamePlay>()->fillBots = 0;
    });
    ASSERT_TRUE(net.StepUntil([&] { return Match(kBob) != nullptr; }));
  }
  // A new peer in the room, once the match object exists there.
  int Join(const char* name) {
    net.AddPeerInScene(name, "level");
    int peer = net.PeerCount() - 1;
    EXPECT_TRUE(net.Connect(peer));
    EXPECT_TRUE(net.Client(peer).JoinRoom("br"));
    EXPECT_TRUE(net.StepUntil([&] { return Match(peer) && Sky(peer, hero); }));
    net.Step(2);
    return peer;
  }
  // The peers agree on the match's replicated values.
  void ExpectSameMatch(int peer) {
    BattleRoyaleGamePlay& ann = *Match(kAnn);
    BattleRoyaleGamePlay& other = *Match(peer);
    EXPECT_EQ(other.CountdownToPlaneSync, ann.CountdownToPlaneSync);
    EXPECT_EQ(other.CentreArea.Get(), ann.CentreArea.Get());
    EXPECT_EQ(other.Radius, ann.Radius);
    EXPECT_NEAR(other.LerpValue, ann.LerpValue, 0.021f);  // a frame behind at most
    EXPECT_EQ(other.currentArea, ann.currentArea);
  }

  CapturedLog log;
  NetHarness net;
  int hero = 0;  // Bob's
};

TEST_F(BattleRoyalePeers, OthersAndLateJoinersFollowTheMatchAndTheParachute) {
  Spawn(kAnn, "Dummy", {100, 0, 50});  // a second character alive: the match goes on
  StartMatch();
  net.Step(15);
  ASSERT_GT(Match(kAnn)->CountdownToPlaneSync, 5);
  ExpectSameMatch(kBob);
  EXPECT_EQ(Hud(kBob).CountdownText(), Cat(int(Match(kAnn)->CountdownToPlaneSync)));
  // Carl joins before the room closes: he is sent the countdown at once.
  int carl = Join("Carl");
  ASSERT_EQ(carl, kCarl);
  ExpectSameMatch(kCarl);
  EXPECT_EQ(Match(kCarl)->CentreArea.Get(), Vec3(100, 0, 50));

  // Departure: Bob's hero boards; five seconds on it is put out and falls, five more and its
  // parachute opens by itself, on every peer.
  ASSERT_TRUE(net.StepUntil([&] { return Match(kBob)->IsBattleStart.Get(); }, 200));
  double departed = Now(kAnn);
  ASSERT_TRUE(net.StepUntil([&] { return Sky(kBob, hero)->IsJumped(); }, 80));
  EXPECT_TRUE(Sky(kAnn, hero)->IsJumped());
  EXPECT_EQ(Sky(kBob, hero)->character->MovementIndex(), CharacterSkyDriving::kFalling);
  EXPECT_FALSE(Sky(kBob, hero)->Released());
  StepFor(departed + 11 - Now(kAnn));
  for (int peer : {kAnn, kBob, kCarl}) {
    SCOPED_TRACE(peer);
    EXPECT_TRUE(Sky(peer, hero)->Released());
    EXPECT_TRUE(Sky(peer, hero)->Parachute->ActiveSelf());
    EXPECT_EQ(Sky(peer, hero)->character->MovementIndex(), CharacterSkyDriving::kParachute);
  }
  // Stage 1 has begun: its circle, radius and stage reach the others.
  ASSERT_EQ(Match(kAnn)->currentArea, 1);
  EXPECT_FLOAT_EQ(Match(kBob)->Radius, 100);
  ExpectSameMatch(kBob);
  ExpectSameMatch(kCarl);
  ASSERT_TRUE(Match(kBob)->DamageBoundary());
  EXPECT_FLOAT_EQ(Match(kBob)->DamageBoundary()->radius, 300);

  // The room is closed from five seconds before departure; opened again here, it shows what a
  // player joining now is sent.
  EXPECT_FALSE(net.Client(kAnn).CurrentRoom()->isOpen);
  On(kAnn, [&] { net.Client(kAnn).SetRoomOpen(true); });
  int dave = Join("Dave");
  ASSERT_EQ(dave, kDave);
  ExpectSameMatch(kDave);
  EXPECT_TRUE(Sky(kDave, hero)->Released());
  ASSERT_TRUE(Match(kDave)->DamageBoundary());
  EXPECT_EQ(Match(kDave)->DamageBoundary()->centre, Match(kAnn)->DamageBoundary()->centre);

  // Halfway through stage 1's shrinking everybody shows the same progress.
  StepFor(Match(kAnn)->timeAreaTmp + 35 - Now(kAnn));
  EXPECT_NEAR(Match(kAnn)->LerpValue, 0.5f, 0.02f);
  for (int peer : {kBob, kCarl, kDave}) {
    SCOPED_TRACE(peer);
    ExpectSameMatch(peer);
    // A frame of shrinking (a fiftieth of the 200 units) behind at most.
    EXPECT_NEAR(Match(peer)->DamageBoundary()->radius, Match(kAnn)->DamageBoundary()->radius, 4.1);
  }
}

// The bots are room objects: when the master's process ends, the new master counts them as
// it counted them before, and the match goes on instead of handing Bob a win.
TEST_F(BattleRoyalePeers, ANewMasterCountsTheBotsTheOldOneSpawned) {
  On(kAnn, [&] {
    GameObject* o = net.Client(kAnn).InstantiateRoomObject("BRMatch", {}, QuatIdentity);
    o->GetComponent<BattleRoyaleGamePlay>()->fillBots = 3;
  });
  ASSERT_TRUE(net.StepUntil([&] { return Match(kBob) && Match(kBob)->IsBattleStart.Get(); }, 300));
  ASSERT_TRUE(net.StepUntil([&] { return Match(kBob)->PlayersAlive == 4; }));
  net.RemovePeer(kAnn);
  ASSERT_TRUE(net.StepUntil([&] { return net.Client(0).IsMasterClient(); }));
  net.Step(20);
  EXPECT_EQ(Match(0)->PlayersAlive, 4);  // Bob's hero and the three bots
  EXPECT_FALSE(Match(0)->IsBattleEnded);
}

// Carl joins three seconds into the count-down and so started his own clock later; when Ann and
// Bob leave, he departs when Ann would have.
TEST_F(BattleRoyalePeers, ANewMasterDepartsWhenTheOldOneWould) {
  StartMatch();
  StepFor(3);
  int carl = Join("Carl");
  // Ann's departure, within a frame, on Carl's clock (his world began when he joined).
  const double departure = Now(carl) + Match(kAnn)->timeTmp + Match(kAnn)->CountdownToPlane -
                           net.Peer(kAnn).time.TimeSinceLevelLoad();
  net.Step(5);
  net.RemovePeer(kBob);
  net.RemovePeer(kAnn);
  carl = 0;
  ASSERT_TRUE(net.StepUntil([&] { return net.Client(carl).IsMasterClient(); }));
  ASSERT_FALSE(Match(carl)->IsBattleStart);
  ASSERT_TRUE(net.StepUntil([&] { return Match(carl)->IsBattleStart.Get(); }, 200));
  EXPECT_NEAR(Now(carl), departure, 1.1);
}

// Ann's process ends some seconds after departure and Bob takes over the stages from his own
// copies: he must keep to the stage timeline the match was on, neither cutting stage 0 short
// (his peer never ran it) nor starting a shrink that was under way over again.
class BattleRoyaleHandOver : public BattleRoyalePeers {
 protected:
  // Bob's clock at departure, once Ann has left `afterDeparture` seconds later.
  double DepartAndLoseAnnAfter(double afterDeparture) {
    Spawn(kBob, "Dummy", {100, 0, 50});  // a second character alive: the match goes on
    StartMatch();
    EXPECT_TRUE(net.StepUntil([&] { return Match(kBob)->IsBattleStart.Get(); }, 200));
    double departed = Now(kBob);
    StepFor(departed + afterDeparture - Now(kBob));
    net.RemovePeer(kAnn);
    EXPECT_TRUE(net.StepUntil([&] { return net.Client(0).IsMasterClient(); }));
    return departed;
  }
};

TEST_F(BattleRoyaleHandOver, StageZeroLastsItsTimeFromTheDeparture) {
  double departed = DepartAndLoseAnnAfter(1);
  ASSERT_EQ(Match(0)->currentArea, 0);
  ASSERT_TRUE(net.StepUntil([&] { return Match(0)->currentArea == 1; }, 100));
  EXPECT_NEAR(Now(0), departed + 6, 0.35);  // stage 0: 4 s waiting, 2 s shrinking
}

TEST_F(BattleRoyaleHandOver, AShrinkUnderWayGoesOnWhereItStood) {
  // Stage 1 begins 6 s after departure and shrinks from 30 s into it for 10 s: halfway at 41.
  double departed = DepartAndLoseAnnAfter(41);
  ASSERT_EQ(Match(0)->currentArea, 1);
  for (int i = 0; i < 10; ++i) {
    net.Step();
    ASSERT_GT(Match(0)->LerpValue, 0.45f) << "the boundary does not jump back out";
  }
  ASSERT_TRUE(net.StepUntil([&] { return Match(0)->LerpValue >= 1.0f; }, 100));
  EXPECT_NEAR(Now(0), departed + 46, 0.35);
}

// A dead bot's row leaves the table when the master clears the body away; if the master's
// process ends before the body's removal reaches Bob, his peer still holds the body when he
// takes over, and must not enter it in the table again as a living character.
TEST_F(BattleRoyalePeers, ANewMasterDoesNotReviveADeadBotInTheTable) {
  On(kAnn, [&] {
    GameObject* o = net.Client(kAnn).InstantiateRoomObject("BRMatch", {}, QuatIdentity);
    o->GetComponent<BattleRoyaleGamePlay>()->fillBots = 3;
  });
  ASSERT_TRUE(net.StepUntil([&] { return Match(kBob) && Match(kBob)->PlayersAlive == 4; }, 300));
  int bot = On(kAnn, [&] {
    CharacterSystem& c = *Match(kAnn)->AIs.front()->GetComponent<CharacterSystem>();
    c.ApplyDamage(255, Vector3::Up, -1, 0);
    return c.NetID();
  });
  auto table = [&](int peer) { return Match(peer)->playersManager.Get(); };
  On(kAnn, [&] { table(kAnn)->AddScore(bot, 0, 1); });  // the death, as the score keeper counts it
  ASSERT_TRUE(net.StepUntil([&] {
    return table(kBob)->GetPlayerData(bot).Dead == 1 && !Find<CharacterSystem>(kBob, bot)->IsAlive;
  }));
  On(kAnn, [&] { table(kAnn)->RemovePlayer(bot); });
  ASSERT_TRUE(net.StepUntil([&] { return table(kBob)->GetPlayerData(bot).ID != bot; }));
  ASSERT_NE(Find<CharacterSystem>(kBob, bot), nullptr) << "the body is still on Bob's peer";
  net.RemovePeer(kAnn);
  ASSERT_TRUE(net.StepUntil([&] { return net.Client(0).IsMasterClient(); }));
  net.Step(5);
  EXPECT_NE(table(0)->GetPlayerData(bot).ID, bot);
  EXPECT_EQ(Match(0)->PlayersAlive, 3);
}

TEST_F(BattleRoyalePeers, AnotherPeerCannotJumpLandOrResetSomeonesCharacter) {
  int annHero = Spawn(kAnn, "Hero", {-5, 0.1f, -5});
  // Bob's hero sits in an aeroplane high up and is put out by the master.
  int plane = Spawn(kAnn, "Plane", {0, 301, 0});
  On(kAnn, [&] {
    Airplane& a = *Find<Airplane>(kAnn, plane);
    a.Speed = 0;
    net.Client(kAnn).Rpc(*LiveView(a), "RpcGetInVehicle", RpcTarget::All, int32_t(hero),
                         int32_t(0));
  });
  net.Step(3);
  On(kAnn, [&] { Find<Airplane>(kAnn, plane)->EjectAllSeat(); });
  ASSERT_TRUE(net.StepUntil([&] { return Sky(kBob, hero)->IsJumped(); }, 20));

  auto send = [&](int id, const char* call) {
    On(kBob, [&] {
      NetworkView* view = net.Client(kBob).FindView(id);
      net.Client(kBob).Rpc(*view, call, RpcTarget::MasterClient);
    });
    net.Step(3);
  };
  struct Attempt {
    int id;
    const char* call;
  };
  // Ann's own hero never left an aeroplane; Bob's is falling and neither landed nor respawned.
  for (Attempt a : {Attempt{annHero, "CmdJumpOutThePlane"}, Attempt{annHero, "CmdReleaseParachute"},
                    Attempt{hero, "CmdLanded"}, Attempt{hero, "CmdResetParachute"}}) {
    SCOPED_TRACE(a.call);
    log.Clear();
    send(a.id, a.call);
    EXPECT_TRUE(log.Contains(Cat("[Net] ", a.call))) << "refused with a line";
  }
  EXPECT_FALSE(Sky(kAnn, annHero)->IsJumped());
  EXPECT_FALSE(Sky(kAnn, annHero)->Released());
  EXPECT_TRUE(Sky(kAnn, hero)->IsJumped());
  EXPECT_FALSE(Sky(kAnn, hero)->IsGrounded());
  // Bob opening his own falling hero's parachute is his to do.
  send(hero, "CmdReleaseParachute");
  EXPECT_TRUE(Sky(kAnn, hero)->Released());
  EXPECT_TRUE(Sky(kBob, hero)->Released());
}

}  // namespace
}  // namespace kelto::testing
