/*
 * Pushes small balls with forces, gravity and direct velocity changes, then compares their motion
 * with hand-worked values. Step advances 0.02 s at a time, and results that build up over time are
 * read after it; the offset push and the explosion are read at once, with no step between. Tests
 * where gravity would blur the numbers set it to zero first.
 */
#include <cmath>

#include "physics_fixture.h"
#include "platform/engine/log.h"

namespace kelto::testing {
namespace {

class RigidBodyTest : public PhysicsTest {
 protected:
  // The default mass of 2 enters the expected speeds: an impulse of 10 gives 10 / 2 = 5 m/s.
  RigidBody* Ball(const Vec3& position, float mass = 2) {
    GameObject* o = world.CreateObject("Ball");
    o->SetPosition(position);
    o->AddComponent<SphereCollider>();
    auto* body = o->AddComponent<RigidBody>();
    body->Mass = mass;
    body->AngularDrag = 0;
    return body;
  }
};

TEST_F(RigidBodyTest, FallsUnderGravityUnlessTurnedOff) {
  RigidBody* falling = Ball({0, 100, 0});
  RigidBody* floating = Ball({10, 100, 0});
  floating->UseGravity = false;
  Step(50);  // one second
  EXPECT_NEAR(falling->Velocity().y, -9.81f, 0.05f);
  // The tolerance leaves room for stepping error: semi-implicit Euler would drop 4.905 × 1.02 =
  // 5.003 m in 50 steps, not 4.905.
  EXPECT_NEAR(falling->gameObject().Position().y, 100 - 0.5f * 9.81f, 0.15f);
  EXPECT_NEAR(floating->gameObject().Position().y, 100, 1e-4);
  floating->UseGravity = true;
  Step(25);
  EXPECT_LT(floating->Velocity().y, -4.0f);
}

TEST_F(RigidBodyTest, ForceModesChangeVelocityByTheirRules) {
  Physics().SetGravity({0, 0, 0});
  struct Case {
    ForceMode mode;
    float expected;  // speed after one step of a 10 N (or 10 m/s) push on 2 kg
  };
  // Force and Acceleration act over the 0.02 s step, giving 0.1 and 0.2 m/s; Impulse and
  // VelocityChange give 5 and 10 whatever the step length.
  const Case cases[] = {{ForceMode::Force, 10.0f / 2 * 0.02f},
                        {ForceMode::Acceleration, 10.0f * 0.02f},
                        {ForceMode::Impulse, 10.0f / 2},
                        {ForceMode::VelocityChange, 10.0f}};
  for (const Case& c : cases) {
    RigidBody* body = Ball({0, 0, 0}, 2);
    body->AddForce({10, 0, 0}, c.mode);
    Step();
    EXPECT_NEAR(body->Velocity().x, c.expected, 1e-3) << int(c.mode);
    // The next case puts its ball on the same spot, where this one would overlap it.
    world.DestroyNow(&body->gameObject());
  }
}

TEST_F(RigidBodyTest, DragSlowsTheBodyDown) {
  Physics().SetGravity({0, 0, 0});
  RigidBody* body = Ball({0, 0, 0});
  body->Drag = 1;
  body->SetVelocity({10, 0, 0});
  Step(50);
  EXPECT_NEAR(body->Velocity().x, 10 * std::exp(-1.0f), 0.1f) << "e^-(drag × t)";
}

TEST_F(RigidBodyTest, ForceAtAnOffsetSpinsTheBody) {
  Physics().SetGravity({0, 0, 0});
  RigidBody* body = Ball({0, 0, 0});
  body->AddForceAtPosition({0, 0, 10}, {1, 0, 0}, ForceMode::Impulse);
  EXPECT_GT(body->Velocity().z, 4.9f);
  // Torque is offset × impulse: (1,0,0) × (0,0,10) = (0,-10,0). That spin carries the rim point at
  // +x towards +z, adding to the body's own speed.
  EXPECT_LT(body->AngularVelocity().y, -1.0f) << "a push on +x towards +z turns it about -y";
  Vec3 rim = body->GetPointVelocity({1, 0, 0});
  EXPECT_GT(rim.z, body->Velocity().z);
}

TEST_F(RigidBodyTest, ExplosionPushesAwayAndUpWithinItsRadius) {
  Physics().SetGravity({0, 0, 0});
  RigidBody* nearBall = Ball({3, 0, 0});
  RigidBody* farBall = Ball({20, 0, 0});
  nearBall->AddExplosionForce(1000, {0, 0, 0}, 10, 3, ForceMode::Impulse);
  farBall->AddExplosionForce(1000, {0, 0, 0}, 10, 3, ForceMode::Impulse);
  EXPECT_GT(nearBall->Velocity().x, 10);
  EXPECT_GT(nearBall->Velocity().y, 10) << "the upward modifier lifts";
  EXPECT_EQ(farBall->Velocity(), Vec3(0, 0, 0)) << "out of reach";
}

TEST_F(RigidBodyTest, KinematicBodyFollowsItsObjectAndPushesOthers) {
  Ground();
  GameObject* pusher = world.CreateObject("Pusher");
  pusher->SetPosition({-3, 1, 0});
  pusher->AddComponent<BoxCollider>()->Size = {1, 2, 2};
  pusher->AddComponent<RigidBody>()->IsKinematic = true;
  RigidBody* ball = Ball({0, 0.5f, 0});
  Step(10);
  for (int i = 0; i < 50; ++i) {
    // One jump of 5 m would put the box beyond the ball without touching it; small moves bring its
    // front face, ending at x = 2.5, against the ball.
    pusher->Translate({0.1f, 0, 0});
    Step();
  }
  EXPECT_NEAR(pusher->Position().x, 2, 1e-4);
  EXPECT_GT(ball->gameObject().Position().x, 2.4f) << "pushed ahead of the pusher";
}

TEST_F(RigidBodyTest, NonFiniteInputIsIgnoredAndLoggedOnce) {
  Physics().SetGravity({0, 0, 0});
  RigidBody* body = Ball({0, 0, 0});
  LogCapture log;
  const float nan = std::nanf(""), inf = INFINITY;
  for (int i = 0; i < 3; ++i) {
    body->AddForce({nan, 0, 0});
    body->AddForce({0, inf, 0}, ForceMode::Impulse);
    body->SetVelocity({nan, nan, nan});
    body->AddExplosionForce(nan, {0, 0, 0}, 5);
    body->Mass = nan;
    Step();
  }
  EXPECT_EQ(body->Velocity(), Vec3(0, 0, 0));
  EXPECT_EQ(body->gameObject().Position(), Vec3(0, 0, 0));
  // Three rounds of five bad inputs leave four messages, as both AddForce calls share one.
  EXPECT_EQ(log.Messages().size(), 4u);  // force, velocity, explosion, mass
  body->Mass = 2;
  body->AddForce({1, 0, 0}, ForceMode::VelocityChange);
  Step();
  EXPECT_NEAR(body->Velocity().x, 1, 1e-4);
}

TEST_F(RigidBodyTest, CentreOfMassFollowsTheCollidersUnlessSet) {
  GameObject* o = world.CreateObject("Hammer");
  Box("Head", {2, 0, 0}, {1, 1, 1}, o);
  Box("Handle", {0, 0, 0}, {0.1f, 0.1f, 0.1f}, o);
  auto* body = o->AddComponent<RigidBody>();
  // Weighted by volume, 1 against 0.001, the centre lies near 2 / 1.001 = 1.998; equal weights
  // would give 1.
  EXPECT_GT(body->CenterOfMass().x, 1.9f) << "the heavy head dominates";
  body->SetCenterOfMass({0, -1, 0});
  EXPECT_EQ(body->CenterOfMass(), Vec3(0, -1, 0));
  EXPECT_NEAR(body->WorldCenterOfMass().y, -1, 1e-4);
}

}  // namespace
}  // namespace kelto::testing
