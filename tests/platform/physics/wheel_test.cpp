/*
 * Builds a car on four sprung wheels, lets it settle, then checks its rest, drive, braking and
 * steering. Drive writes the wheel inputs and Step makes them act; the inputs stay set until the
 * next Drive call. The tests read both the body's motion and the wheels' own ground contacts and
 * Rpm.
 */
#include <cmath>

#include "physics_fixture.h"

namespace kelto::testing {
namespace {

// A 1000 kg car with four wheels on a large flat ground.
class WheelTest : public PhysicsTest {
 protected:
  void SetUp() override {
    Ground(2000);
    car = world.CreateObject("Car");
    car->SetPosition({0, 0.2f, 0});
    body = car->AddComponent<RigidBody>();
    body->Mass = 1000;
    Box("Chassis", {0, 1.0f, 0}, {1.8f, 0.6f, 4}, car);
    // Well below the chassis box's middle at 1.0, which helps the car stay upright in turns.
    body->SetCenterOfMass({0, 0.3f, 0});
    // Order matters: Drive steers indices 0 and 1, the front pair at +z, and powers 2 and 3.
    const Vec3 corners[] = {
        {-0.8f, 0.6f, 1.4f}, {0.8f, 0.6f, 1.4f}, {-0.8f, 0.6f, -1.4f}, {0.8f, 0.6f, -1.4f}};
    for (const Vec3& at : corners) {
      GameObject* w = world.CreateObject("Wheel", car);
      w->SetLocalPosition(at);
      auto* wheel = w->AddComponent<WheelCollider>();
      wheel->Radius = 0.35f;
      wheels.push_back(wheel);
    }
    Step(100);  // settle on the springs
  }

  float Speed() const { return Magnitude(body->Velocity()); }
  void Drive(float torque, float brake, float steer) {
    for (int i = 0; i < 4; ++i) {
      wheels[i]->MotorTorque = i >= 2 ? torque : 0;  // rear-wheel drive
      wheels[i]->BrakeTorque = brake;
      wheels[i]->SteerAngle = i < 2 ? steer : 0;
    }
  }

  GameObject* car = nullptr;
  RigidBody* body = nullptr;
  std::vector<WheelCollider*> wheels;
};

TEST_F(WheelTest, RestsOnItsSuspension) {
  EXPECT_LT(Speed(), 0.05f);
  float total = 0;
  for (auto* w : wheels) {
    WheelHit hit;
    ASSERT_TRUE(w->GetGroundHit(hit));
    EXPECT_NEAR(hit.normal.y, 1, 1e-3);
    EXPECT_EQ(hit.collider->gameObject().name, "Ground");
    total += hit.force;
  }
  EXPECT_NEAR(total, 1000 * 9.81f, 300) << "the springs carry the car";
  EXPECT_GT(car->Up().y, 0.999f);
}

TEST_F(WheelTest, AcceleratesUprightAndStopsUnderBrake) {
  Drive(500, 0, 0);
  Step(250);  // five seconds
  float top = Speed();
  EXPECT_GT(top, 8) << "reached speed";
  EXPECT_GT(body->Velocity().z, 0.95f * top) << "straight ahead";
  EXPECT_GT(car->Up().y, 0.98f) << "upright";
  // Turns per second times the circumference gives the rim's speed in m/s, comparable with the
  // car's.
  float rimSpeed = wheels[2]->Rpm() / 60 * 6.2831853f * wheels[2]->Radius;
  EXPECT_NEAR(rimSpeed, top, 0.15f * top) << "driven wheels roll with the car";

  Drive(0, 3000, 0);
  float z0 = car->Position().z;
  Step(250);
  EXPECT_LT(Speed(), 0.2f) << "stopped";
  // This is v² / (2a) with a = 3 m/s²: from 14 m/s the car may roll about 32.7 m.
  EXPECT_LT(car->Position().z - z0, top * top / (2 * 3.0f)) << "within a braking distance";
  EXPECT_GT(car->Up().y, 0.98f);
}

TEST_F(WheelTest, SteeringTurnsTheCar) {
  Drive(400, 0, 20);
  Step(300);
  Vec3 heading = car->Forward();
  // The angle wraps at ±180 degrees, so it tells where the car points at the end, not how far it
  // has turned.
  float yaw = std::atan2(heading.x, heading.z) * Rad2Deg;
  EXPECT_GT(std::abs(yaw), 30) << "turned";
  EXPECT_GT(car->Up().y, 0.95f);
  WheelHit hit;
  ASSERT_TRUE(wheels[0]->GetGroundHit(hit));
  // A tyre steered 20 degrees has sin 20° = 0.34 of its direction along the car's right.
  EXPECT_GT(glm::dot(hit.forwardDir, car->Right()) * (20 > 0 ? 1 : -1), 0.2f)
      << "front tyre points into the turn";
}

TEST_F(WheelTest, WheelOfAKinematicBodyOnlyRolls) {
  body->IsKinematic = true;
  Drive(500, 0, 0);
  for (int i = 0; i < 50; ++i) {
    car->Translate({0, 0, 0.1f});
    Step();
  }
  EXPECT_NEAR(car->Position().z, 5, 1e-3) << "no force moves it";
  // Moving 5 m in one second over a circumference of 2.2 m makes about 136 rpm, despite the motor
  // torque.
  EXPECT_NEAR(wheels[0]->Rpm(), 5.0f / (6.2831853f * 0.35f) * 60, 5);
}

}  // namespace
}  // namespace kelto::testing
