/*
 * Drops crates and moves a walker through small scenes, then checks which collision and trigger
 * events reach each side. Tests that count events attach an EventLog before the first step,
 * because a log holds only what arrives while it is attached, and match strings such as
 * "CollisionEnter:Ground". Heights follow from Ground(), whose top face is at y = 0, so a unit
 * crate rests with its centre at 0.5.
 */
#include <gmock/gmock.h>

#include "physics_fixture.h"

namespace kelto::testing {
namespace {

class EventsTest : public PhysicsTest {
 protected:
  GameObject* Crate(const Vec3& position) {
    GameObject* o = world.CreateObject("Crate");
    o->SetPosition(position);
    o->AddComponent<BoxCollider>();
    o->AddComponent<RigidBody>();
    return o;
  }
};

TEST_F(EventsTest, CollisionEnterStayExitReachBothObjects) {
  GameObject* ground = Ground();
  auto* groundLog = ground->AddComponent<EventLog>();
  GameObject* crate = Crate({0, 1.0f, 0});
  auto* crateLog = crate->AddComponent<EventLog>();

  // The crate's underside starts 0.5 above the ground, so 30 steps (0.6 s) cover the fall and
  // still leave more than ten steps of resting contact.
  Step(30);
  EXPECT_EQ(crateLog->Count("CollisionEnter:Ground"), 1);
  EXPECT_EQ(groundLog->Count("CollisionEnter:Crate"), 1);
  EXPECT_GT(crateLog->Count("CollisionStay:Ground"), 10);
  EXPECT_EQ(crateLog->Count("CollisionStay:Ground"), groundLog->Count("CollisionStay:Crate"));
  ASSERT_FALSE(crateLog->collisions.empty());
  const Collision& first = crateLog->collisions.front();
  EXPECT_EQ(first.thisCollider, crate->GetComponent<BoxCollider>());
  EXPECT_EQ(first.collider, ground->GetComponent<BoxCollider>());
  // A record describes the other side, and the ground has no RigidBody.
  EXPECT_EQ(first.rigidbody, nullptr);
  ASSERT_FALSE(first.contacts.empty());
  EXPECT_GT(first.contacts[0].normal.y, 0.9f) << "the ground pushes the crate up";
  EXPECT_GT(first.relativeVelocity.y, 1.0f) << "the ground comes up at the falling crate";
  EXPECT_LT(groundLog->collisions.front().contacts[0].normal.y, -0.9f);

  // Lifted away: one exit on each side, then silence.
  crate->SetPosition({0, 10, 0});
  Step(2);
  EXPECT_EQ(crateLog->Count("CollisionExit:Ground"), 1);
  EXPECT_EQ(groundLog->Count("CollisionExit:Crate"), 1);
  EXPECT_NEAR(crate->Position().y, 10, 0.1f) << "moving the object teleports its body";
}

TEST_F(EventsTest, TriggerEventsReachTheTriggerAndTheVisitor) {
  GameObject* zone = Box("Zone", {0, 0, 5}, {2, 2, 2});
  zone->GetComponent<BoxCollider>()->IsTrigger = true;
  auto* zoneLog = zone->AddComponent<EventLog>();
  GameObject* walker = world.CreateObject("Walker");
  walker->AddComponent<CharacterController>();
  auto* walkerLog = walker->AddComponent<EventLog>();

  auto* controller = walker->GetComponent<CharacterController>();
  // 100 moves of 0.1 take the walker from z = 0 to 10, through the zone at 4 to 6. Crossing those
  // 2 units takes about 20 steps, well over the five Stay events asked for.
  for (int i = 0; i < 100; ++i) {
    controller->Move({0, 0, 0.1f});
    Step();
  }
  EXPECT_EQ(zoneLog->Count("TriggerEnter:Walker"), 1);
  EXPECT_EQ(walkerLog->Count("TriggerEnter:Zone"), 1);
  EXPECT_GT(zoneLog->Count("TriggerStay:Walker"), 5);
  EXPECT_EQ(zoneLog->Count("TriggerExit:Walker"), 1);
  EXPECT_EQ(walkerLog->Count("TriggerExit:Zone"), 1);
  EXPECT_NEAR(walker->Position().z, 10, 1e-3) << "triggers never block";
  // EventLog fills collisions only from the collision callbacks, so an entry here would mean the
  // trigger also acted as a solid.
  EXPECT_TRUE(zoneLog->collisions.empty());
}

TEST_F(EventsTest, ABodysChildColliderReportsToTheBodyToo) {
  Ground();
  GameObject* car = world.CreateObject("Car");
  car->SetPosition({0, 2, 0});
  auto* carLog = car->AddComponent<EventLog>();
  car->AddComponent<RigidBody>();
  // The car has a body but no collider of its own. The chassis shares its position, so half the
  // chassis height, 0.5, is also the car's resting height.
  GameObject* chassis = Box("Chassis", {0, 2, 0}, {2, 1, 4}, car);
  auto* chassisLog = chassis->AddComponent<EventLog>();
  Step(50);
  EXPECT_EQ(carLog->Count("CollisionEnter:Ground"), 1);
  EXPECT_EQ(chassisLog->Count("CollisionEnter:Ground"), 1);
  EXPECT_NEAR(car->Position().y, 0.5f, 0.05f) << "the chassis rests on the ground";
}

TEST_F(EventsTest, DisabledOrDestroyedSideStillEndsThePair) {
  GameObject* ground = Ground();
  auto* groundLog = ground->AddComponent<EventLog>();
  GameObject* a = Crate({-2, 0.6f, 0});
  a->name = "A";
  GameObject* b = Crate({2, 0.6f, 0});
  b->name = "B";
  Step(10);
  ASSERT_EQ(groundLog->Count("CollisionEnter:A"), 1);
  ASSERT_EQ(groundLog->Count("CollisionEnter:B"), 1);
  // A's object still exists after this and can be named; for the destroyed B, EventLog gets no
  // object and writes "?".
  a->GetComponent<BoxCollider>()->SetEnabled(false);
  world.Destroy(b);
  Step(2);
  EXPECT_EQ(groundLog->Count("CollisionExit:A"), 1);
  EXPECT_EQ(groundLog->Count("CollisionExit:?"), 1) << "B is gone: its exit names nobody";
}

TEST_F(EventsTest, LayersThatDoNotCollidePassThrough) {
  GameObject* ground = Ground();
  ground->layer = 12;
  GameObject* crate = Crate({0, 2, 0});
  crate->layer = 10;
  Physics().SetLayersCollide(10, 12, false);
  // Set as (10, 12) and asked as (12, 10): the rule must hold in either order.
  EXPECT_FALSE(Physics().LayersCollide(12, 10));
  Step(50);
  EXPECT_LT(crate->Position().y, -1) << "fell through the ground";
  // The ground still stops other layers, and queries still see it.
  GameObject* other = Crate({5, 2, 0});
  Step(50);
  EXPECT_NEAR(other->Position().y, 0.5f, 0.05f);
  EXPECT_TRUE(Physics().Raycast({0, 5, 0}, Vector3::Down, 10, LayerBit(12)));
}

}  // namespace
}  // namespace kelto::testing
