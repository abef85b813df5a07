/*
 * These tests move a capsule character through small box and terrain scenes and check where it
 * ends, which collision flags it reports and which hits it logs. Walker builds the character with
 * its origin at the feet, so a height of 0 means standing on ground whose top is at 0. Walk
 * alternates moves with physics steps as a game loop would, while some tests call Move alone to
 * look at single results. The tolerances mostly allow for SkinWidth, the gap kept between capsule
 * and surface.
 */
#include <cmath>

#include "physics_fixture.h"
#include "platform/engine/log.h"

namespace kelto::testing {
namespace {

class ControllerTest : public PhysicsTest {
 protected:
  // The centre is half the height, 0.9 of 1.8, which puts the object's position at the bottom of
  // the capsule. The expected heights in the tests rely on this.
  CharacterController* Walker(const Vec3& position) {
    GameObject* o = world.CreateObject("Walker");
    o->SetPosition(position);
    auto* c = o->AddComponent<CharacterController>();
    c->Radius = 0.4f;
    c->Height = 1.8f;
    c->Center = {0, 0.9f, 0};
    c->StepOffset = 0.4f;
    c->SlopeLimit = 45;
    log = o->AddComponent<EventLog>();
    return c;
  }

  // Moves like a walking motor: the horizontal step plus a push down to keep to the ground.
  void Walk(CharacterController* c, const Vec3& step, int moves) {
    // The downward push of 0.45 is a little more than the 0.4 step offset.
    for (int i = 0; i < moves; ++i) {
      c->Move(step + Vec3(0, -0.45f, 0));
      Step();
    }
  }

  GameObject* Slope(float degrees) {
    GameObject* ramp = Box("Ramp", {0, 0, 0}, {40, 1, 10});
    ramp->SetRotation(Euler(0, 0, degrees));
    // The box was turned after it was made, and the slope test moves without stepping, so the
    // collider must be brought up to date here.
    Refresh(*ramp);
    return ramp;
  }

  // Set by Walker, so with several walkers it belongs to the one made last.
  EventLog* log = nullptr;
};

TEST_F(ControllerTest, SettlesOnTheGroundAndReportsBelow) {
  Ground();
  CharacterController* c = Walker({0, 1, 0});
  uint32_t flags = 0;
  // Ten moves ask for 3 m down with only 1 m to fall, so the flags kept from the last move
  // describe a character already on the ground.
  for (int i = 0; i < 10; ++i) flags = c->Move({0, -0.3f, 0});
  EXPECT_TRUE(flags & kCollidedBelow);
  EXPECT_FALSE(flags & kCollidedSides);
  EXPECT_TRUE(c->IsGrounded());
  EXPECT_NEAR(c->gameObject().Position().y, 0, c->SkinWidth + 0.01f);
  ASSERT_FALSE(log->controllerHits.empty());
  const ControllerColliderHit& hit = log->controllerHits.back();
  EXPECT_EQ(hit.gameObject->name, "Ground");
  EXPECT_NEAR(hit.normal.y, 1, 1e-3);
  EXPECT_NEAR(hit.moveDirection.y, -1, 1e-5);
  // The hit reports the move as requested, 0.3 straight down, although the ground stopped it.
  EXPECT_NEAR(hit.moveLength, 0.3f, 1e-5);
}

// Standing still repeats the last move's result without sweeping; whatever the character
// stands on changing must still show at the next move.
TEST_F(ControllerTest, AtRestItStillFollowsWhatItStandsOn) {
  // The tops are what counts: -0.5 + 0.5 = 0 for this floor and -5.5 + 0.5 = -5 for the one below.
  GameObject* floor = Box("Floor", {0, -0.5f, 0}, {4, 1, 4});
  Box("Below", {0, -5.5f, 0}, {40, 1, 40});
  CharacterController* c = Walker({0, 0.5f, 0});
  auto standStill = [&](int moves) {
    uint32_t flags = 0;
    for (int i = 0; i < moves; ++i) {
      flags = c->Move({0, -0.45f, 0});
      Step();
    }
    return flags;
  };
  standStill(20);
  ASSERT_NEAR(c->gameObject().Position().y, 0, c->SkinWidth + 0.01f);
  std::size_t before = log->controllerHits.size();
  EXPECT_TRUE(standStill(3) & kCollidedBelow);
  EXPECT_EQ(log->controllerHits.size(), before + 3) << "each move at rest reports its ground";
  EXPECT_EQ(log->controllerHits.back().gameObject, floor);

  // The first move after a change still meets the collider where it was: the step moves it.
  floor->SetPosition({0, -1, 0});
  // The top is now at -1 + 0.5 = -0.5. The first move is still held by the old position, and the
  // other two can cover 0.9, enough for the 0.5 drop.
  standStill(3);
  EXPECT_NEAR(c->gameObject().Position().y, -0.5f + c->SkinWidth, 0.01f) << "the floor sank";

  // Only the shape changes: the centre stays at -1, so the top becomes -1 + 0.1 = -0.9.
  floor->GetComponent<BoxCollider>()->Size = {4, 0.2f, 4};
  standStill(3);
  EXPECT_NEAR(c->gameObject().Position().y, -0.9f + c->SkinWidth, 0.01f) << "a thinner floor";

  floor->SetActive(false);
  // From -0.9 to -5 is 4.1 m, which takes ten moves of 0.45; fifteen leave time to settle.
  standStill(15);
  EXPECT_NEAR(c->gameObject().Position().y, -5 + c->SkinWidth, 0.01f) << "the floor is gone";
}

TEST_F(ControllerTest, ClimbsAStepBelowTheStepOffsetAndStopsAtAHigherOne) {
  Ground();
  Box("Low", {3, 0.15f, 0}, {2, 0.3f, 4});   // 0.3 m, under the 0.4 m step offset
  Box("High", {3, 0.4f, 10}, {2, 0.8f, 4});  // 0.8 m
  CharacterController* low = Walker({0, 0.1f, 0});
  CharacterController* high = Walker({0, 0.1f, 10});
  // Both characters settle on the ground before they walk.
  Walk(low, {0, 0, 0}, 5);
  Walk(high, {0, 0, 0}, 5);
  // Thirty moves of 0.1 lead to x = 3, the middle of the low step, which spans 2 to 4. The high
  // box has its face at x = 2 too, so a capsule of radius 0.4 must stop near 1.6.
  Walk(low, {0.1f, 0, 0}, 30);
  Walk(high, {0.1f, 0, 0}, 30);
  EXPECT_NEAR(low->gameObject().Position().x, 3, 0.05f) << "walked onto the step";
  EXPECT_NEAR(low->gameObject().Position().y, 0.3f, 0.1f);
  EXPECT_TRUE(low->IsGrounded());
  EXPECT_LT(high->gameObject().Position().x, 2 - 0.4f + 0.01f) << "stopped at the face";
  EXPECT_NEAR(high->gameObject().Position().y, 0, 0.1f);
  EXPECT_TRUE(high->Flags() & kCollidedSides);
  EXPECT_TRUE(high->Flags() & kCollidedBelow);
}

TEST_F(ControllerTest, SlidesAlongAWall) {
  Ground();
  GameObject* wall = Box("Wall", {0, 1, 3}, {20, 2, 1});
  CharacterController* c = Walker({0, 0.1f, 0});
  Walk(c, {0, 0, 0}, 3);
  Walk(c, {0.1f, 0, 0.1f}, 40);
  Vec3 p = c->gameObject().Position();
  // The wall's near face is at 3 - 0.5 = 2.5, and the capsule's centre stays one radius away from
  // it.
  EXPECT_NEAR(p.z, 2.5f - 0.4f, c->SkinWidth + 0.02f) << "held at the wall";
  EXPECT_GT(p.x, 3.5f) << "kept moving along it";
  // Velocity reflects the distance really covered: the full 0.1 per frame along x, and nothing
  // along z, where the wall blocks the move.
  EXPECT_NEAR(c->Velocity().x, 0.1f / world.time.deltaTime, 0.5f) << "speed along the wall";
  EXPECT_NEAR(c->Velocity().z, 0, 0.05f);
  EXPECT_TRUE(c->Flags() & kCollidedSides);
  bool sawWall = false;
  for (auto& hit : log->controllerHits)
    if (hit.collider == wall->GetComponent<BoxCollider>()) {
      sawWall = true;
      EXPECT_NEAR(hit.normal.z, -1, 1e-2);
    }
  EXPECT_TRUE(sawWall);
}

// One move much longer than the capsule still meets what lies at its far end, whichever pass
// carries it.
TEST_F(ControllerTest, ALongSingleMoveStopsAtWhatItMeetsFarAway) {
  struct Case {
    const char* name;
    Vec3 boxCentre, boxSize, start, offset;
    // For the wall this is 8 - 0.5 - 0.4 = 7.1, its near face less the radius. For the ceiling it
    // is 7.5 - 0.5 - 1.8 = 5.2, its underside less the capsule's height.
    Vec3 stop;  // where the capsule's object ends, per axis checked below
    uint32_t flag;
  };
  const Case cases[] = {
      {"sideways into a wall",
       {0, 1, 8},
       {20, 2, 1},
       {0, 0.1f, 0},
       {0, 0, 12},
       {0, 0, 7.1f},
       kCollidedSides},
      {"falling onto a floor",
       {0, -0.5f, 0},
       {20, 1, 20},
       {0, 9, 0},
       {0, -15, 0},
       {0, 0, 0},
       kCollidedBelow},
      {"rising into a ceiling",
       {0, 7.5f, 0},
       {20, 1, 20},
       {0, 0, 0},
       {0, 10, 0},
       {0, 5.2f, 0},
       kCollidedAbove},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    GameObject* box = Box("Obstacle", k.boxCentre, k.boxSize);
    CharacterController* c = Walker(k.start);
    Step();
    uint32_t flags = c->Move(k.offset);
    Vec3 p = c->gameObject().Position();
    EXPECT_TRUE(flags & k.flag);
    EXPECT_NEAR(p.z, k.stop.z, c->SkinWidth + 0.05f);
    EXPECT_NEAR(p.y, k.stop.y, c->SkinWidth + 0.05f);
    world.Destroy(&c->gameObject());
    world.Destroy(box);
    // The cases share the same space, so the old box and walker must be gone before the next pair
    // is made.
    Step();
  }
}

TEST_F(ControllerTest, SlidesDownSlopesSteeperThanTheLimitOnly) {
  struct Case {
    float degrees;
    bool slides;
  };
  // The two angles lie on either side of the walker's limit of 45 degrees.
  for (Case k : {Case{30, false}, Case{60, true}}) {
    SCOPED_TRACE(k.degrees);
    GameObject* ramp = Slope(k.degrees);
    CharacterController* c = Walker({0, 3, 0});
    // These moves only bring the character down onto the ramp; sliding is measured from the
    // position read next.
    for (int i = 0; i < 15; ++i) c->Move({0, -0.3f, 0});
    float before = c->gameObject().Position().x;
    for (int i = 0; i < 20; ++i) c->Move({0, -0.3f, 0});
    float moved = c->gameObject().Position().x - before;
    if (k.slides)
      EXPECT_GT(std::abs(moved), 1.0f);
    else
      EXPECT_LT(std::abs(moved), 0.02f);
    EXPECT_TRUE(c->Flags() & kCollidedBelow);
    // Destroyed immediately because this loop never steps the world, and the next ramp takes the
    // same place.
    world.DestroyNow(ramp);
    world.DestroyNow(&c->gameObject());
  }
}

TEST_F(ControllerTest, WalksOverRollingTerrainOnItsSurface) {
  GameObject* land = world.CreateObject("Land");
  land->SetPosition({-50, 0, -50});
  auto* terrain = land->AddComponent<TerrainCollider>();
  std::vector<float> heights(51 * 51);
  for (int r = 0; r < 51; ++r)
    for (int c = 0; c < 51; ++c) heights[r * 51 + c] = 0.5f + 0.5f * std::sin(float(c) * 0.3f);
  // The 51 samples span 100 m, so neighbouring samples are 2 m apart.
  terrain->Size = {100, 3, 100};  // slopes up to about 25 degrees
  terrain->SetHeights(51, heights);
  Refresh(*land);
  CharacterController* c = Walker({-20, terrain->HeightAt(-20, 0) + 0.5f, 0});
  Walk(c, {0, 0, 0}, 5);
  // One move per check, so that losing the surface anywhere along the way is caught and the
  // message names the place.
  for (int i = 0; i < 200; ++i) {
    Walk(c, {0.1f, 0, 0}, 1);
    Vec3 p = c->gameObject().Position();
    ASSERT_NEAR(p.y, terrain->HeightAt(p.x, p.z), 0.25f) << "at x " << p.x;
    ASSERT_TRUE(c->IsGrounded()) << "at x " << p.x;
  }
  // Sliding along the slopes costs a little horizontal progress uphill.
  EXPECT_GT(c->gameObject().Position().x, -1.5f) << "walked (nearly) the whole way";
  // 200 moves of 0.1 from x = -20 reach 0 at most, so the character must not have gained distance
  // on the slopes.
  EXPECT_LE(c->gameObject().Position().x, 0.01f);
}

TEST_F(ControllerTest, ShapeChangesAtRunTimeTakeEffect) {
  Ground();
  Box("Beam", {0, 1.6f, 3}, {10, 0.4f, 1});  // an overhang 1.4 m above the ground
  CharacterController* c = Walker({0, 0.1f, 0});
  Walk(c, {0, 0, 0}, 3);
  Walk(c, {0, 0, 0.1f}, 20);
  EXPECT_LT(c->gameObject().Position().z, 2.5f - 0.39f) << "too tall to pass";
  c->Height = 1.0f;
  // The centre has to follow the height. Left at 0.9, the shorter capsule would span 0.4 to 1.4
  // above the object's position instead of starting at the feet.
  c->Center = {0, 0.5f, 0};
  Walk(c, {0, 0, 0.1f}, 30);
  // From about z = 2.1, thirty moves of 0.1 lead to about 5.1, well past the beam's far face at
  // 3.5.
  EXPECT_GT(c->gameObject().Position().z, 4.5f) << "crouched under";
}

TEST_F(ControllerTest, NonFiniteMovesAreIgnoredAndLoggedOnce) {
  Ground();
  CharacterController* c = Walker({0, 0.1f, 0});
  Vec3 before = c->gameObject().Position();
  LogCapture capture;
  // One bad component voids the whole move: the valid 1 along z is not applied either.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(c->Move({std::nanf(""), 0, 1}), kCollidedNone);
  EXPECT_EQ(c->gameObject().Position(), before);
  EXPECT_EQ(capture.Messages().size(), 1u);
}

}  // namespace
}  // namespace kelto::testing
