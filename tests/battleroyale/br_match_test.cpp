// The battle royale match on one offline peer (the local player is the master client), on a
// fast fixed step: the countdown and the room, the bots, the stages with their broadcasts and
// damage, the end, the supply flight and the characters' jump and parachute.
#include <cmath>
#include <functional>

#include "battleroyale/br_fixture.h"
#include "bots/ai_character_shooter_nav.h"
#include "bots/enemy_spawner.h"
#include "platform/engine/scene_manager.h"
#include "platform/net/network_client.h"
#include "platform/net/network_view.h"
#include "support/captured_log.h"
#include "vehicles/character_driver.h"

namespace kelto::testing {
namespace {

class BattleRoyaleTest : public ::testing::Test {
 protected:
  explicit BattleRoyaleTest(int maxPlayers = 20) : world(BattleRoyaleContent()), scope(world) {
    EXPECT_TRUE(world.Scenes().LoadSceneNow("level"));
    Net().SetOfflineMode(true);
    RoomOptions options;
    options.maxPlayers = uint8_t(maxPlayers);
    EXPECT_TRUE(Net().CreateRoom("br", options));
    Step(2);
    EXPECT_TRUE(Net().InRoom());
  }
  NetworkClient& Net() { return NetworkClient::Of(world); }
  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) world.Frame(kFrame);
  }
  void StepFor(double seconds) { StepUntilTime(Now() + seconds); }
  void StepUntilTime(double time) {
    while (Now() < time - 1e-6) Step();
  }
  bool StepUntil(const std::function<bool()>& condition, int maxFrames = 3000) {
    for (int i = 0; i < maxFrames; ++i) {
      if (condition()) return true;
      Step();
    }
    return condition();
  }
  double Now() const { return world.time.time; }

  // The match object, configured by `setup` before its start.
  BattleRoyaleGamePlay& StartMatch(const std::function<void(BattleRoyaleGamePlay&)>& setup = {}) {
    GameObject* o = Net().InstantiateRoomObject("BRMatch", {}, QuatIdentity);
    EXPECT_NE(o, nullptr);
    auto& match = *o->GetComponent<BattleRoyaleGamePlay>();
    if (setup) setup(match);
    Step();
    return match;
  }
  // Runs the countdown out: the aeroplane has left.
  void Depart(BattleRoyaleGamePlay& match) {
    ASSERT_TRUE(StepUntil([&] { return bool(match.IsBattleStart); }));
    Step();  // the area display's first frame
  }
  // Game time at `after` seconds past the match's start (its level time).
  double MatchTime(const BattleRoyaleGamePlay& match, double after) const {
    return world.time.levelLoadTime + match.timeTmp + after;
  }
  CharacterSystem& Spawn(const char* name, Vec3 at) {
    GameObject* o = Net().Instantiate(name, at, QuatIdentity);
    EXPECT_NE(o, nullptr);
    Step();
    return *o->GetComponent<CharacterSystem>();
  }
  // Two characters at the centre, so the match does not end at departure for want of them.
  void KeepTheMatchGoing() {
    Spawn("Dummy", {100, 0, 50});
    Spawn("Dummy", {100, 0, 50});
  }
  RecordingHud& Hud() { return *world.FindObjectOfType<RecordingHud>(); }
  Airplane* Plane() { return world.FindObjectOfType<Airplane>(); }
  int Crates() { return int(world.FindObjectsOfType<CrateMark>().size()); }

  // 0.1 s frames: a ten-minute match is 6000 of them.
  static constexpr float kFrame = 0.1f;
  CapturedLog log;
  World world;
  World::Scope scope;
};

TEST_F(BattleRoyaleTest, CountdownShowsWholeSecondsAndTheRoomClosesFiveBefore) {
  BattleRoyaleGamePlay& match = StartMatch([](auto& m) { m.fillBots = 0; });
  const NetRoom& room = *Net().CurrentRoom();
  // Each moment is checked within the frame that follows it, so none sits on a whole second.
  struct Moment {
    double after;  // seconds after the match started
    const char* text;
    bool roomOpen;
  };
  for (Moment m : {Moment{0.52, "9", true}, Moment{4.82, "5", true}, Moment{5.12, "4", false},
                   Moment{8.82, "1", false}, Moment{9.12, "", false}}) {
    StepUntilTime(MatchTime(match, m.after));
    SCOPED_TRACE(m.after);
    EXPECT_EQ(Hud().CountdownText(), m.text);
    EXPECT_EQ(room.isOpen, m.roomOpen);
    EXPECT_EQ(room.isVisible, m.roomOpen);
    EXPECT_EQ(Hud().BroadcastText(), "Battle Starts in");
    EXPECT_FALSE(match.IsBattleStart);
  }
  Depart(match);
  Hud().BroadcastingText("", 0);
  Step(5);
  EXPECT_EQ(Hud().BroadcastText(), "");
}

struct BotRow {
  int maxPlayers;
  int bots;
};

class BattleRoyaleBots : public BattleRoyaleTest, public ::testing::WithParamInterface<BotRow> {
 protected:
  BattleRoyaleBots() : BattleRoyaleTest(GetParam().maxPlayers) {}
};

TEST_P(BattleRoyaleBots, FillTheMatchAndThePlayersBoard) {
  CharacterSystem& hero = Spawn("Hero", {5, 0, 5});
  BattleRoyaleGamePlay& match = StartMatch();
  Depart(match);
  EXPECT_EQ(match.totalFillBots, GetParam().bots);
  EXPECT_EQ(int(world.FindGameObjectsWithTag("Enemy").size()), GetParam().bots);
  // Shared out between the level's two spawners.
  for (EnemySpawner* spawner : world.FindObjectsOfType<EnemySpawner>())
    EXPECT_EQ(spawner->LivingCount(), GetParam().bots / 2);
  EXPECT_EQ(match.PlayersAliveMax, GetParam().bots + 1);
  // The player sits in the aeroplane's first seat; bots do not board.
  Airplane* plane = Plane();
  ASSERT_NE(plane, nullptr);
  Step(2);
  EXPECT_EQ(plane->Seats[0]->PassengerID, hero.NetID());
  EXPECT_EQ(plane->Seats[1]->PassengerID, -1);
  EXPECT_EQ(match.PlayersAlive, GetParam().bots + 1);
  // They wait unarmed until the match arms them, once.
  ASSERT_EQ(match.AIs.size(), std::size_t(GetParam().bots));
  auto fighting = [&] {
    int n = 0;
    for (const Handle<GameObject>& bot : match.AIs)
      n += bot->GetComponent<AICharacterShooterNav>()->Fighting;
    return n;
  };
  EXPECT_EQ(fighting(), 0);
  match.gameObject().SendMessage("EquipItemAI");
  EXPECT_EQ(fighting(), GetParam().bots);
}

INSTANTIATE_TEST_SUITE_P(Room, BattleRoyaleBots,
                         ::testing::Values(BotRow{20, 30}, BotRow{50, 50}, BotRow{64, 50}),
                         [](const auto& info) { return Cat("Max", info.param.maxPlayers); });

TEST_F(BattleRoyaleTest, RetractingBroadcastsNameTheLastMinuteEveryTenSeconds) {
  BattleRoyaleGamePlay& match = StartMatch([](auto& m) {
    m.fillBots = 0;
    m.DeadAreas = {{120, 10, 300, 0, false}, {30, 10, 100, 5, false}};
  });
  KeepTheMatchGoing();
  Depart(match);
  double shrink = match.timeAreaTmp + 120;
  StepUntilTime(shrink + 1);
  std::vector<std::string> texts;
  for (const BroadcastLine& line : Hud().lines) {
    if (line.text.rfind("Retracting", 0) != 0) continue;
    texts.push_back(line.text);
    EXPECT_FLOAT_EQ(line.seconds, 3);
    EXPECT_LT(line.at, shrink);
    EXPECT_GT(line.at, shrink - 60);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "Retracting Area in 60 second", "Retracting Area in 50 second",
                       "Retracting Area in 40 second", "Retracting Area in 30 second",
                       "Retracting Area in 20 second", "Retracting Area in 10 second"}));
}

TEST_F(BattleRoyaleTest, StagesCloseTheBoundaryOntoANewCircleInsideTheOld) {
  BattleRoyaleGamePlay& match = StartMatch([](auto& m) { m.fillBots = 0; });
  KeepTheMatchGoing();
  Depart(match);
  // Stage 0 shows nothing.
  EXPECT_FALSE(match.DamageBoundary());
  EXPECT_FALSE(match.safeArea->ActiveSelf());
  ASSERT_TRUE(match.SafeArea());
  EXPECT_EQ(match.SafeArea()->centre, Vec3(100, 0, 50));
  EXPECT_EQ(match.TimeToNextArea(), 0);

  // Stage 1 waits with the boundary on the first circle and the new one inside it.
  ASSERT_TRUE(StepUntil([&] { return match.currentArea == 1; }));
  Step();
  auto boundary = match.DamageBoundary();
  ASSERT_TRUE(boundary);
  EXPECT_EQ(boundary->centre, Vec3(100, 0, 50));
  EXPECT_FLOAT_EQ(boundary->radius, 300);
  Vec3 centre = match.CentreArea;
  EXPECT_FLOAT_EQ(match.Radius, 100);
  EXPECT_LE(Distance(centre, Vec3(100, 0, 50)), 200 + 1e-3);
  EXPECT_EQ(match.lastDeadArea->LocalScale(), Vec3(600, 20, 600));
  EXPECT_EQ(match.safeArea->LocalScale(), Vec3(200, 20, 200));
  EXPECT_NEAR(match.TimeToNextArea(), 30, 0.25);

  // Halfway through the shrinking the boundary is halfway to the new circle.
  StepUntilTime(match.timeAreaTmp + 30 + 5);
  boundary = match.DamageBoundary();
  EXPECT_NEAR(match.LerpValue, 0.5f, 0.02f);
  EXPECT_NEAR(boundary->radius, 200, 5);
  EXPECT_EQ(match.TimeToNextArea(), 0);

  // The last stage holds its final circle.
  StepFor(30);
  EXPECT_EQ(match.currentArea, 1);
  EXPECT_FLOAT_EQ(match.LerpValue, 1);
  boundary = match.DamageBoundary();
  EXPECT_NEAR(Distance(boundary->centre, centre), 0, 1e-3);
  EXPECT_FLOAT_EQ(boundary->radius, 100);
  EXPECT_NEAR(match.lastDeadArea->LocalScale().x, 200, 1e-3);
}

TEST_F(BattleRoyaleTest, ZoneDamageFallsBeyondTheBoundaryOnceASecond) {
  BattleRoyaleGamePlay& match = StartMatch([](auto& m) {
    m.fillBots = 0;
    m.DeadAreas = {{1, 1, 50, 9, false}, {100, 10, 20, 7, false}};
  });
  // The first boundary: centre (100, 0, 50), radius 50.
  CharacterSystem& onEdge = Spawn("Dummy", {150, 0, 50});
  CharacterSystem& beyond = Spawn("Dummy", {151, 0, 50});
  CharacterSystem& above = Spawn("Dummy", {100, 60, 50});
  CharacterSystem& inside = Spawn("Dummy", {110, 0, 40});
  CharacterSystem& far = Spawn("Dummy", {900, 0, 900});
  const uint8_t full = far.HP();
  Depart(match);
  // Stage 0 deals no damage, even far away.
  ASSERT_TRUE(StepUntil([&] { return match.currentArea == 1; }));
  EXPECT_EQ(far.HP(), full);
  std::vector<double> hits;
  uint8_t last = beyond.HP();
  double until = Now() + 5;
  while (Now() < until) {
    Step();
    if (beyond.HP() != last) {
      EXPECT_EQ(last - beyond.HP(), 7);
      hits.push_back(Now());
      last = beyond.HP();
    }
  }
  ASSERT_GE(hits.size(), 4u);
  ASSERT_LE(hits.size(), 6u);
  for (std::size_t i = 1; i < hits.size(); ++i) EXPECT_NEAR(hits[i] - hits[i - 1], 1, 0.11);
  EXPECT_EQ(onEdge.HP(), full);
  EXPECT_EQ(inside.HP(), full);
  EXPECT_EQ(above.HP(), beyond.HP());  // sixty units up is outside a fifty-unit boundary
  EXPECT_EQ(far.HP(), beyond.HP());
}

TEST_F(BattleRoyaleTest, TheFinalCircleKeepsHurtingSoTheMatchEnds) {
  BattleRoyaleGamePlay& match = StartMatch([](auto& m) {
    m.fillBots = 0;
    m.DeadAreas = {{1, 1, 50, 0, false}, {1, 1, 10, 50, false}};
  });
  CharacterSystem& a = Spawn("Dummy", {100, 0, 50});
  CharacterSystem& b = Spawn("Dummy", {100, 0, 50});
  Depart(match);
  ASSERT_TRUE(StepUntil([&] { return match.currentArea == 1; }));
  StepFor(3);  // the last stage has shrunk
  ASSERT_FLOAT_EQ(match.LerpValue, 1);
  // The two survivors step outside the final circle: the zone still ends the match.
  Vec3 centre = match.CentreArea;
  a.gameObject().SetPosition(centre + Vec3(0, 0, 30));
  b.gameObject().SetPosition(centre - Vec3(0, 0, 30));
  ASSERT_TRUE(StepUntil([&] { return bool(match.IsBattleEnded); }, 40));
  EXPECT_EQ(match.PlayersAlive, 0);
}

// After the end the zone stands still: the stage that was due never starts, nobody outside
// the boundary is hurt any more and no supply flight leaves.
TEST_F(BattleRoyaleTest, TheZoneStopsOnceTheMatchIsOver) {
  BattleRoyaleGamePlay& match = StartMatch([](auto& m) {
    m.fillBots = 0;
    m.DeadAreas = {{1, 1, 50, 0, false}, {6, 1, 40, 9, true}, {2, 1, 30, 9, true}};
  });
  CharacterSystem& winner = Spawn("Dummy", {900, 0, 900});  // outside every circle
  CharacterSystem& loser = Spawn("Dummy", {100, 0, 50});
  Depart(match);
  ASSERT_TRUE(StepUntil([&] { return match.currentArea == 1; }));
  ASSERT_TRUE(StepUntil([&] { return winner.HP() < loser.HP(); }, 30));
  // The flight of stage 1 is on its way; the one of stage 2 must never leave.
  StepFor(2);
  int planesBefore = int(world.FindObjectsOfType<Airplane>().size());
  ASSERT_EQ(match.currentArea, 1);
  loser.ApplyDamage(255, Vector3::Up, -1, 0);
  ASSERT_TRUE(StepUntil([&] { return bool(match.IsBattleEnded); }, 5));
  const uint8_t hp = winner.HP();
  log.Clear();
  StepFor(10);
  EXPECT_EQ(match.currentArea, 1);
  EXPECT_EQ(winner.HP(), hp);
  EXPECT_TRUE(winner.IsAlive);
  EXPECT_FALSE(log.Contains("[BattleRoyale] Stage"));
  EXPECT_LE(int(world.FindObjectsOfType<Airplane>().size()), planesBefore);
  EXPECT_FALSE(log.Contains("Spawn plane"));
}

struct EndRow {
  const char* name;
  int dummies;
  int bots;
  int killed;  // dummies killed in one frame
  bool ended;
  bool won;
  const char* told;  // the log's line of the end
};

class BattleRoyaleEnd : public BattleRoyaleTest, public ::testing::WithParamInterface<EndRow> {};

TEST_P(BattleRoyaleEnd, AtMostOneAliveEndsTheMatch) {
  const EndRow& row = GetParam();
  BattleRoyaleGamePlay& match = StartMatch([&](auto& m) { m.fillBots = row.bots; });
  std::vector<CharacterSystem*> dummies;
  for (int i = 0; i < row.dummies; ++i) dummies.push_back(&Spawn("Dummy", {float(i), 0, 0}));
  Depart(match);
  Step(2);
  EXPECT_FALSE(match.IsBattleEnded);
  for (int i = 0; i < row.killed; ++i) dummies[i]->ApplyDamage(255, Vector3::Up, -1, 0);
  Step(3);
  EXPECT_EQ(bool(match.IsBattleEnded), row.ended);
  EXPECT_EQ(Hud().IsPanelOpened("Win"), row.won);
  EXPECT_EQ(match.EndgameRanked, row.won ? 1 : 0);
  EXPECT_EQ(log.Contains(Cat("[BattleRoyale] The match is over: ", row.told)), row.ended);
}

INSTANTIATE_TEST_SUITE_P(Match, BattleRoyaleEnd,
                         ::testing::Values(EndRow{"LastOneWins", 2, 0, 1, true, true, ""},
                                           EndRow{"NobodyLeftNoWinner", 2, 0, 2, true, false,
                                                  "nobody is left"},
                                           EndRow{"ABotLivesOn", 2, 1, 1, false, false, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BattleRoyaleTest, ASupplyFlightDropsOneCrateOverItsTarget) {
  BattleRoyaleGamePlay& match = StartMatch([](auto& m) { m.fillBots = 0; });
  Step();
  match.SpawnPlane(true, {0, 0, 0});
  Handle<Airplane> plane = Plane();
  ASSERT_TRUE(plane);
  EXPECT_TRUE(plane->DropSupply);
  EXPECT_EQ(plane->dropPos, Vec3(0, 0, 0));
  int framesOver = 0;
  for (int frame = 0; frame < 90 && plane; ++frame) {
    Vec3 p = plane->gameObject().Position();
    EXPECT_NEAR(p.y, 301, 1e-3);  // level flight towards the target
    if (std::hypot(p.x, p.z) <= 20) ++framesOver;
    Step();
  }
  EXPECT_GT(framesOver, 10);  // "CmdDrop" went out on each of them
  EXPECT_EQ(Crates(), 1);
  // The aeroplane removes itself once it has flown FlyDistance.
  StepFor(2);
  EXPECT_FALSE(plane);
}

// --- the jump and the parachute ---

class SkyDrivingTest : public BattleRoyaleTest {
 protected:
  // The hero seated in an aeroplane at `height`, then put out: it has jumped.
  CharacterSkyDriving& JumpFrom(float height) {
    CharacterSystem& hero = Spawn("Hero", {0, 0.1f, 0});
    hero.gameObject().SetPosition({0, height, 0});
    GameObject* o = Net().InstantiateRoomObject("Plane", {0, height + 1, 0}, QuatIdentity);
    Step();
    Airplane& plane = *o->GetComponent<Airplane>();
    plane.Speed = 0;
    plane.RpcGetInVehicle(hero.NetID(), 0);
    Step(2);
    sky = hero.gameObject().GetComponent<CharacterSkyDriving>();
    EXPECT_FALSE(sky->IsJumped());
    plane.EjectAllSeat();
    jumpedAt = Now();
    EXPECT_TRUE(sky->IsJumped());
    return *sky;
  }
  CharacterSkyDriving* sky = nullptr;
  double jumpedAt = 0;
};

TEST_F(SkyDrivingTest, TheParachuteOpensByItselfFiveSecondsAfterTheJump) {
  CharacterSkyDriving& s = JumpFrom(400);
  EXPECT_EQ(s.character->MovementIndex(), CharacterSkyDriving::kFalling);
  StepUntilTime(jumpedAt + 4.85);
  EXPECT_FALSE(s.Released());
  EXPECT_FALSE(s.Parachute->ActiveSelf());
  StepUntilTime(jumpedAt + 5.15);
  EXPECT_TRUE(s.Released());
  EXPECT_TRUE(s.Parachute->ActiveSelf());
  EXPECT_EQ(s.character->MovementIndex(), CharacterSkyDriving::kParachute);
}

TEST_F(SkyDrivingTest, ThePlayerMayOpenItEarlierAndItLiftsTheFall) {
  CharacterSkyDriving& s = JumpFrom(400);
  StepFor(1);
  s.ReleaseParachute();
  EXPECT_TRUE(s.Released());
  EXPECT_EQ(s.character->MovementIndex(), CharacterSkyDriving::kParachute);
  // A lift far above the fall's speed shows it is applied: the character rises.
  s.UpForce = 200;
  float y = s.gameObject().Position().y;
  StepFor(0.5);
  EXPECT_GT(s.gameObject().Position().y, y);
}

TEST_F(SkyDrivingTest, LandingCountsOnlyAfterTwoSecondsAndARespawnResets) {
  CharacterSkyDriving& s = JumpFrom(0.5f);
  // On the ground within a few frames, but not landed yet.
  StepUntilTime(jumpedAt + 1.9);
  EXPECT_TRUE(s.character->Motor->grounded);
  EXPECT_FALSE(s.IsGrounded());
  StepUntilTime(jumpedAt + 2.15);
  EXPECT_TRUE(s.IsGrounded());
  EXPECT_FALSE(s.Released());
  EXPECT_EQ(s.character->MovementIndex(), CharacterSkyDriving::kLanded);
  // The respawn clears the jump; a new jump needs a new exit from a parachute vehicle.
  s.gameObject().SendMessage("Respawn");
  EXPECT_FALSE(s.IsJumped());
  EXPECT_FALSE(s.parachuteActive);
  s.CmdJumpOutThePlane();
  EXPECT_FALSE(s.IsJumped());
  EXPECT_TRUE(log.Contains("CmdJumpOutThePlane"));
}

}  // namespace
}  // namespace kelto::testing
