// The character motor on one world: the jump and its held extra, falling under double gravity,
// speeds by direction, steps, walls, steep ground, moving platforms and the remote ground probe.
#include <gmock/gmock.h>

#include <cmath>

#include "characters/motor_fixture.h"
#include "platform/physics/collider.h"

namespace kelto::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using MotorTest = MotorCourse;

TEST_F(MotorTest, SettlesOnTheGroundWithAnUpwardNormal) {
  CharacterMotor& m = Walker({0, 0.5f, 0}, 30);
  EXPECT_TRUE(m.IsGrounded());
  EXPECT_TRUE(m.IsGroundedTest());
  EXPECT_NEAR(m.groundNormal.y, 1, 1e-3);
  EXPECT_NEAR(Position(m).y, 0, 0.1f);
  EXPECT_FALSE(m.IsFalling());
}

struct JumpResult {
  float launchSpeed = 0, apex = 0;
  int launches = 0;
};

TEST_F(MotorTest, HoldingJumpLaunchesOnceAndTheHeldExtraLiftsHigher) {
  auto jump = [&](Vec3 start, bool hold) {
    CharacterMotor& m = Walker(start, 30);
    float ground = Position(m).y;
    JumpResult r;
    m.inputJump = true;
    Step();
    r.launchSpeed = m.movement.velocity.y;
    if (!hold) m.inputJump = false;
    for (int i = 0; i < 150; ++i) {  // 3 s: up, down, and a while on the ground
      Step();
      r.apex = std::max(r.apex, Position(m).y - ground);
    }
    r.launches = Log(m).Count("OnJump");
    EXPECT_TRUE(m.IsGrounded());
    EXPECT_EQ(Log(m).Count("OnLand"), 1);
    return r;
  };
  JumpResult held = jump({-20, 0.2f, 0}, true);
  JumpResult tapped = jump({-20, 0.2f, 5}, false);

  float launch = std::sqrt(2 * 1.6f * 10);  // 5.66
  EXPECT_NEAR(held.launchSpeed, launch, 0.01f);
  EXPECT_NEAR(tapped.launchSpeed, launch, 0.01f);
  EXPECT_EQ(held.launches, 1) << "a held button does not jump again on landing";
  EXPECT_EQ(tapped.launches, 1);
  // A tap rises under 2g: v²/(2·20) = 0.8 m. Held, gravity counts once for 1.6 / 5.66 s
  // (1.2 m), then twice from 2.83 m/s (0.2 m): 1.4 m.
  EXPECT_NEAR(tapped.apex, 0.8f, 0.08f);
  EXPECT_NEAR(held.apex, 1.4f, 0.08f);
}

TEST_F(MotorTest, AirborneFallAcceleratesAtTwiceGravityUpToTheTerminalSpeed) {
  CharacterMotor& m = Walker({-40, 60, 0}, 1);
  EXPECT_FALSE(m.IsGrounded());
  EXPECT_EQ(Log(m).Count("OnFall"), 1) << "started in the air: the ground was never found";
  Step(5);
  float v0 = m.movement.velocity.y;
  Step(10);
  float v1 = m.movement.velocity.y;
  EXPECT_NEAR((v1 - v0) / (10 * 0.02f), -20, 0.01f);
  EXPECT_TRUE(m.IsFalling());
  StepSeconds(1.0f);
  EXPECT_NEAR(m.movement.velocity.y, -20, 1e-3);
  StepSeconds(0.5f);
  EXPECT_NEAR(m.movement.velocity.y, -20, 1e-3) << "never faster than maxFallSpeed";
}

TEST_F(MotorTest, TopSpeedFollowsAnEllipseBetweenTheThreeSpeeds) {
  CharacterMotor& m = Walker({0, 0.2f, 40});
  m.maxForwardSpeed = 6;
  m.maxSidewaysSpeed = 4;
  m.maxBackwardsSpeed = 2;
  struct Case {
    Vec3 local;
    float boost, speed;
  } cases[] = {
      {{0, 0, 1}, 1, 6},  {{0, 0, -1}, 1, 2},    {{1, 0, 0}, 1, 4},
      {{-1, 0, 0}, 1, 4}, {{0, 0, 0.25f}, 1, 6},  // the length does not matter, the motor scales by
                                                  // it later
      {{0, 0, 1}, 2, 48},  // the boost counts three times forwards (6 · 2³)
      {{1, 0, 0}, 2, 8},   // and once sideways
  };
  for (const Case& c : cases) {
    m.boostMults = c.boost;
    EXPECT_NEAR(m.MaxSpeedInDirection(c.local), c.speed, 1e-4)
        << c.local.x << "," << c.local.z << " boost " << c.boost;
  }
  m.boostMults = 1;
  EXPECT_EQ(m.MaxSpeedInDirection({0, 0, 0}), 0);
  // Diagonally, on the ellipse: forward 6, sideways 4 → 1 / sqrt(0.5/36 + 0.5/16) ≈ 4.71.
  EXPECT_NEAR(m.MaxSpeedInDirection(Normalized({1, 0, 1})), 1 / std::sqrt(0.5f / 36 + 0.5f / 16),
              1e-3);
}

TEST_F(MotorTest, WalkingSpeedScalesWithTheInputLength) {
  for (float length : {1.0f, 0.25f}) {
    CharacterMotor& m = Walker({-60, 0.2f, 20 + 10 * length});
    m.inputMoveDirection = Vec3(1, 0, 0) * length;  // forwards: the walker faces +x
    StepSeconds(1);
    float x0 = Position(m).x;
    StepSeconds(1);
    EXPECT_NEAR(Position(m).x - x0, 5 * length, 0.05f) << "input length " << length;
    EXPECT_NEAR(Magnitude(m.movement.velocity), 5 * length, 0.05f);
    EXPECT_TRUE(m.IsGrounded());
    // Letting go stops the walker within a few steps (30 m/s² on the ground).
    m.inputMoveDirection = {};
    Step(15);
    EXPECT_NEAR(Magnitude(m.movement.velocity), 0, 1e-3);
  }
}

TEST_F(MotorTest, CanControlOffIgnoresTheInput) {
  CharacterMotor& m = Walker({-60, 0.2f, -40});
  m.canControl = false;
  m.inputMoveDirection = {1, 0, 0};
  m.inputJump = true;
  Vec3 start = Position(m);
  StepSeconds(1);
  EXPECT_NEAR(Distance(Position(m), start), 0, 0.01f);
  EXPECT_EQ(m.inputMoveDirection, Vec3(0));
  EXPECT_EQ(Log(m).Count("OnJump"), 0);
}

TEST_F(MotorTest, WalksUpALowStep) {
  CharacterMotor& m = Walker({1, 0.2f, 0});
  m.inputMoveDirection = {1, 0, 0};
  StepSeconds(0.8f);
  EXPECT_GT(Position(m).x, 3.8f);
  EXPECT_NEAR(Position(m).y, 0.25f, 0.1f);
  EXPECT_TRUE(m.IsGrounded());
  EXPECT_EQ(Log(m).Count("OnJump"), 0);
}

TEST_F(MotorTest, WallStopsTheWalker) {
  CharacterMotor& m = Walker({0, 0.2f, 10});
  m.inputMoveDirection = {1, 0, 0};
  StepSeconds(2);
  EXPECT_LT(Position(m).x, 3.0f - 0.3f + 0.02f);
  EXPECT_GT(Position(m).x, 2.5f);
  EXPECT_NEAR(Position(m).z, 10, 0.01f);
  EXPECT_NEAR(m.movement.velocity.x, 0, 0.05f) << "no speed left against the wall";
  EXPECT_TRUE(m.movement.collisionFlags & kCollidedSides);
}

TEST_F(MotorTest, SlidesDownGroundSteeperThanTheSlopeLimit) {
  // The 60° ramp descends towards -x: a walker dropped on its upper part slides down and off
  // it without any input.
  GameObject* ramp = world.Find("Ramp");
  ASSERT_NE(ramp, nullptr);
  Vec3 up = ramp->Up();
  Vec3 downhill = Normalized(Vec3(up.x, 0, up.z));
  Vec3 uphill = glm::cross(up, glm::cross(Vector3::Up, up));  // along the surface, upwards
  Vec3 top = ramp->Position() + up * 0.5f + Normalized(uphill) * 3.0f + Vec3(0, 0.6f, 0);
  CharacterMotor& m = Walker(top, 1);
  float startAlong = glm::dot(Position(m), downhill);
  bool sawSteep = false;
  for (int i = 0; i < 50; ++i) {
    Step();
    if (m.IsGrounded() && m.TooSteep()) sawSteep = true;
  }
  EXPECT_TRUE(sawSteep) << "stood on the ramp as steep ground";
  EXPECT_GT(glm::dot(Position(m), downhill) - startAlong, 2.0f) << "slid downhill";
  EXPECT_LT(Position(m).y, top.y - 1.0f);
}

TEST_F(MotorTest, WalkingOffALowStepStepsDownWithoutFalling) {
  CharacterMotor& m = Walker({3.5f, 0.5f, 0}, 20);  // on the 0.25 m step
  ASSERT_NEAR(Position(m).y, 0.25f, 0.1f);
  Log(m).events.clear();
  m.inputMoveDirection = {1, 0, 0};
  StepSeconds(1);
  m.inputMoveDirection = {};
  StepSeconds(0.5f);
  EXPECT_GT(Position(m).x, 5.3f);
  EXPECT_NEAR(Position(m).y, 0, 0.1f);  // the controller's skin width above the ground
  EXPECT_TRUE(m.IsGrounded());
  // Push-down keeps a walker on the ground over a drop this low: no fall, no landing, no jump.
  EXPECT_THAT(Log(m).events, IsEmpty());
}

TEST_F(MotorTest, WalkingOffAHighLedgeFallsOnceAndLandsOnce) {
  library->AddTemplate("Ledge", Json(R"({"name": "Ledge", "layer": 12, "components": [
      {"type": "BoxCollider", "fields": {"Size": [2, 1.5, 4]}}]})"));
  ASSERT_NE(world.Instantiate("Ledge", {4, 0.75f, 60}, QuatIdentity), nullptr);
  CharacterMotor& m = Walker({3.5f, 1.8f, 60}, 30);
  ASSERT_NEAR(Position(m).y, 1.5f, 0.1f) << "stands on the ledge";
  ASSERT_TRUE(m.IsGrounded());
  Log(m).events.clear();
  m.inputMoveDirection = {1, 0, 0};
  StepSeconds(1);
  m.inputMoveDirection = {};
  StepSeconds(1);
  EXPECT_GT(Position(m).x, 5.3f);
  EXPECT_NEAR(Position(m).y, 0, 0.1f);
  EXPECT_TRUE(m.IsGrounded());
  EXPECT_THAT(Log(m).events, ElementsAre("OnFall", "OnLand")) << "a fall, never a jump";
}

TEST_F(MotorTest, StanceSetsTheCapsuleAndAnIndexOutsideThePresetsLeavesIt) {
  CharacterMotor& m = Walker({0, 0.2f, 50});
  MotorPreset crouch{{0, 0.6f, 0}, 1.2f, 0.35f, {0, 1, 0}};
  m.MotorPreset.push_back(crouch);
  m.MovementIndex = 1;
  Step();
  auto* c = m.gameObject().GetComponent<CharacterController>();
  EXPECT_FLOAT_EQ(c->Height, 1.2f);
  EXPECT_FLOAT_EQ(c->Radius, 0.35f);
  EXPECT_EQ(c->Center, crouch.Center);
  m.MovementIndex = 7;
  Step();
  EXPECT_FLOAT_EQ(c->Height, 1.2f);
  m.MovementIndex = 0;
  Step();
  EXPECT_FLOAT_EQ(c->Height, 1.8f);
  EXPECT_FLOAT_EQ(c->Radius, 0.3f);
}

TEST_F(MotorTest, RemoteCharacterIsGroundedOnAnythingItsCapsuleCouldStandOn) {
  // Not controlled here: the motor only probes down, against every layer the walker (layer 8)
  // collides with. Its own feet collider is under the ray as well, and never counts.
  Physics::World().SetLayersCollide(8, 14, false);
  struct Box {
    const char* name;
    int layer;
    float x;
  };
  for (const Box& b : {Box{"Crate", 0, 40}, Box{"Ghost", 14, 50}}) {
    GameObject* box = world.CreateObject(b.name);
    box->layer = b.layer;
    box->SetPosition({b.x, 0.5f, 0});
    box->AddComponent<BoxCollider>()->Size = {2, 1, 2};
  }
  Step();
  struct Case {
    const char* what;
    Vec3 position;
    bool grounded;
  } cases[] = {
      {"on the ground, on the walker's own layer", {-80, 0.05f, 0}, true},
      {"0.25 up: still within the step offset (0.3)", {-80, 0.25f, 4}, true},
      {"too high: only its own feet are under the ray", {-80, 0.6f, 8}, false},
      {"on the step, on the terrain layer", {4, 0.3f, 0}, true},
      {"on a crate on the default layer", {40, 1.05f, 0}, true},
      {"on a box of a layer the walker passes through", {50, 1.05f, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameObject* o = world.Instantiate("Walker", c.position, Euler(0, 90, 0));
    auto* m = o->GetComponent<CharacterMotor>();
    m->isEnabled = false;
    Step(3);
    EXPECT_EQ(m->IsGrounded(), c.grounded);
    EXPECT_NEAR(o->Position().y, c.position.y, 1e-5) << "a remote motor never moves";
  }
}

TEST_F(MotorTest, ExternalVelocityLeavesTheGroundAndIsAnnounced) {
  CharacterMotor& m = Walker({0, 0.2f, 60}, 30);
  m.SetVelocity({0, 6, 0});
  EXPECT_FALSE(m.IsGrounded());
  Step();
  EXPECT_GT(Position(m).y, 0.05f);
  EXPECT_EQ(Log(m).events.front(), "OnExternalVelocity");
  StepSeconds(1.5f);
  EXPECT_TRUE(m.IsGrounded());
  EXPECT_EQ(Log(m).Count("OnLand"), 1);
}

// A platform moved by game code before every physics step.
class Mover : public Component {
  KELTO_COMPONENT(Mover, Component)
 public:
  Vec3 velocity{1, 0, 0};
  float yawSpeed = 0;  // degrees a second
  void OnFixedStep() override {
    float dt = Clock().fixedDeltaTime;
    gameObject().Translate(velocity * dt);
    gameObject().Rotate({0, yawSpeed * dt, 0});
  }
};

TEST_F(MotorTest, RidesAMovingPlatformAndKeepsItsVelocityWhenJumpingOff) {
  GameObject* platform = world.CreateObject("Platform");
  platform->layer = 12;
  platform->SetPosition({0, 1, 80});
  platform->AddComponent<BoxCollider>()->Size = {6, 0.5f, 6};
  Mover* mover = platform->AddComponent<Mover>();
  mover->velocity = {1, 0, 0};
  CharacterMotor& m = Walker({0, 1.5f, 80}, 20);
  ASSERT_TRUE(m.IsGrounded());
  ASSERT_EQ(m.movingPlatform.activePlatform.Get(), platform);
  float offset = Position(m).x - platform->Position().x;
  StepSeconds(1.5f);
  EXPECT_NEAR(Position(m).x - platform->Position().x, offset, 0.05f) << "carried along";
  EXPECT_NEAR(Position(m).y, 1.25f, 0.1f);
  EXPECT_NEAR(m.movingPlatform.platformVelocity.x, 1, 0.01f);

  // Jumping off: the platform's velocity is transferred (PermaTransfer) and carried in the air.
  m.inputJump = true;
  Step();
  m.inputJump = false;
  EXPECT_NEAR(m.movement.frameVelocity.x, 1, 0.01f);
  float x0 = Position(m).x;
  Step(20);
  EXPECT_GT(Position(m).x - x0, 0.3f);
}

}  // namespace
}  // namespace kelto::testing
