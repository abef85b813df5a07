/*
 * Checks the rotation and angle helpers, the animation curve and the seeded random generator
 * against values that can be worked out by hand. Rotations are compared by their effect or by the
 * angle between them, within small tolerances.
 */
#include "platform/engine/math.h"

#include <gtest/gtest.h>

#include "platform/engine/curve.h"
#include "platform/engine/random.h"

namespace kelto {
namespace {

TEST(Math, EulerAnglesRoundTrip) {
  const Vec3 cases[] = {{0, 0, 0}, {10, 20, 30}, {80, 270, 5}, {350, 45, 180}};
  for (const Vec3& degrees : cases) {
    Quat q = Euler(degrees);
    // Different angle triples can describe one rotation, so the test compares the rotations rather
    // than the numbers.
    Quat back = Euler(EulerAngles(q));
    EXPECT_LT(Angle(q, back), 0.01f) << degrees.x << " " << degrees.y << " " << degrees.z;
  }
}

TEST(Math, YawTurnsForwardTowardsRightAndPitchTowardsDown) {
  Vec3 yawed = Euler(0, 90, 0) * Vector3::Forward;
  EXPECT_NEAR(yawed.x, 1, 1e-6);
  Vec3 pitched = Euler(90, 0, 0) * Vector3::Forward;
  EXPECT_NEAR(pitched.y, -1, 1e-6);
}

TEST(Math, LookRotationPointsForwardAlongTheDirection) {
  // The last two point straight up and down, where an up vector gives no sideways direction.
  const Vec3 directions[] = {{1, 0, 0}, {0, 0, -1}, {1, 1, 1}, {0, 1, 0}, {0, -1, 0}};
  for (const Vec3& d : directions) {
    Vec3 forward = LookRotation(d) * Vector3::Forward;
    EXPECT_NEAR(Distance(forward, Normalized(d)), 0, 1e-5);
  }
  EXPECT_EQ(LookRotation(Vector3::Zero), QuatIdentity);
}

TEST(Math, AnglesWrapTheShortWay) {
  EXPECT_FLOAT_EQ(DeltaAngle(350, 10), 20);
  EXPECT_FLOAT_EQ(DeltaAngle(10, 350), -20);
  // The result is 350 + 0.5 * 20 = 360, not wrapped back to 0.
  EXPECT_FLOAT_EQ(LerpAngle(350, 10, 0.5f), 360);
}

TEST(Curve, InterpolatesBetweenKeysAndClampsOutside) {
  AnimationCurve line = AnimationCurve::Linear(0, 1, 90, 0);
  EXPECT_FLOAT_EQ(line.Evaluate(-10), 1);
  EXPECT_NEAR(line.Evaluate(45), 0.5f, 1e-6);
  EXPECT_FLOAT_EQ(line.Evaluate(200), 0);
  EXPECT_FLOAT_EQ(AnimationCurve().Evaluate(3), 0);
}

TEST(Random, SameSeedSameSequenceAndRangesHold) {
  Random a(7), b(7);
  for (int i = 0; i < 1000; ++i) {
    int n = a.Range(0, 5);
    EXPECT_EQ(n, b.Range(0, 5));
    EXPECT_GE(n, 0);
    EXPECT_LT(n, 5);
    Vec2 disc = a.InsideUnitCircle();
    // The result is unused, but the draw keeps b at the same place in its sequence as a.
    b.InsideUnitCircle();
    EXPECT_LE(glm::dot(disc, disc), 1.0f);
    float f = a.Range(2.0f, 3.0f);
    b.Range(2.0f, 3.0f);
    EXPECT_GE(f, 2.0f);
    EXPECT_LE(f, 3.0f);
  }
  // An empty integer range returns its lower bound.
  EXPECT_EQ(a.Range(4, 4), 4);
}

}  // namespace
}  // namespace kelto
