// The closed-form capsule-triangle sweep the controller runs over terrains, against hand-worked
// contacts of each kind and against the GJK cast it replaced over many random sweeps.
#include <gtest/gtest.h>

#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkConvexCast.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include <cmath>
#include <random>
#include <string>

#include "platform/physics/internal/sweep_shapes.h"

namespace kelto::testing {
namespace {

using physics_detail::SweepCapsuleTriangle;
using physics_detail::TriangleSweepHit;

struct SweepCase {
  std::string name;
  btVector3 p0, p1;  // the capsule's core at the start
  float radius;
  btVector3 motion;
  bool hits;
  float fraction;  // when it hits
  btVector3 normal;
  btVector3 point;
};

// A flat triangle on y = 0 with corners (0,0,0), (4,0,0), (0,0,4) (its face points up).
const btVector3 kFlat[3] = {{0, 0, 0}, {0, 0, 4}, {4, 0, 0}};

TEST(SweepShapes, ContactsOfEachKindAreExact) {
  const SweepCase cases[] = {
      {"sphere onto the face", {1, 2, 1}, {1, 2, 1}, 0.5f, {0, -3, 0}, true, 0.5f, {0, 1, 0},
       {1, 0, 1}},
      {"sphere onto an edge", {2, 1, -0.3f}, {2, 1, -0.3f}, 0.5f, {0, -2, 0}, true, 0.3f,
       {0, 0.8f, -0.6f}, {2, 0, 0}},
      {"sphere onto a vertex", {-0.24f, 1, -0.32f}, {-0.24f, 1, -0.32f}, 0.5f, {0, -1, 0}, true,
       0.7f, {-0.48f, 0.6f, -0.64f}, {0, 0, 0}},
      {"upright capsule's lower end onto the face", {1, 1.5f, 1}, {1, 2.5f, 1}, 0.3f,
       {0, -2, 0}, true, 0.6f, {0, 1, 0}, {1, 0, 1}},
      {"upright capsule's side against the vertex", {-1, -0.5f, 0}, {-1, 0.5f, 0}, 0.3f,
       {1, 0, 0}, true, 0.7f, {-1, 0, 0}, {0, 0, 0}},
      // Nearest between the ends: the side meets the edge x = 0 inside both segments.
      {"tilted capsule's side across an edge", {-1, 0.5f, 2}, {1, 1.5f, 2}, 0.25f, {0, -1, 0},
       true, 1 - 0.25f * std::sqrt(1.25f), {-0.4472136f, 0.8944272f, 0}, {0, 0, 2}},
      {"parallel above the face", {1, 1, 1}, {1, 2, 1}, 0.5f, {1, 0, 0}, false, 0, {}, {}},
      {"moving away", {1, 1, 1}, {1, 1, 1}, 0.5f, {0, 3, 0}, false, 0, {}, {}},
      {"too short", {1, 3, 1}, {1, 3, 1}, 0.5f, {0, -1, 0}, false, 0, {}, {}},
      {"starting inside, heading in", {1, 0.3f, 1}, {1, 0.3f, 1}, 0.5f, {0, -1, 0}, true, 0,
       {0, 1, 0}, {1, 0, 1}},
      {"starting inside, heading out", {1, 0.3f, 1}, {1, 1.3f, 1}, 0.5f, {0, 1, 0}, false, 0,
       {}, {}},
      {"core cutting the face", {1, -1, 1}, {1, 1, 1}, 0.3f, {0, -1, 0}, false, 0, {}, {}},
  };
  for (const SweepCase& c : cases) {
    SCOPED_TRACE(c.name);
    TriangleSweepHit hit;
    bool hits = SweepCapsuleTriangle(c.p0, c.p1, c.radius, c.motion, kFlat, hit);
    ASSERT_EQ(hits, c.hits);
    if (!hits) continue;
    EXPECT_NEAR(hit.fraction, c.fraction, 1e-5f);
    EXPECT_NEAR(hit.normal.distance(c.normal), 0, 1e-5f);
    EXPECT_NEAR(hit.point.distance(c.point), 0, 1e-5f);
  }
}

// Bullet's GJK cast of the capsule against the triangle, as TerrainSweep ran it.
bool Gjk(const btConvexShape& shape, const btTransform& from, const btTransform& to,
         const btVector3* triangle, TriangleSweepHit& out) {
  btTriangleShape face(triangle[0], triangle[1], triangle[2]);
  face.setMargin(0);
  btVoronoiSimplexSolver simplex;
  btGjkConvexCast cast(&shape, &face, &simplex);
  btConvexCast::CastResult result;
  btTransform identity = btTransform::getIdentity();
  if (!cast.calcTimeOfImpact(from, to, identity, identity, result)) return false;
  if (result.m_normal.length2() < 1e-12f) return false;
  out.fraction = result.m_fraction;
  out.normal = result.m_normal.normalized();
  out.point = result.m_hitPoint;
  return true;
}

TEST(SweepShapes, AgreesWithTheGjkCastOnRandomSweeps) {
  std::mt19937 random(17);
  std::uniform_real_distribution<float> unit(-1, 1), positive(0.1f, 1);
  int compared = 0, hits = 0;
  for (int i = 0; i < 20000; ++i) {
    btVector3 triangle[3];
    for (auto& v : triangle) v = btVector3(unit(random), unit(random) * 0.5f, unit(random)) * 2;
    if ((triangle[1] - triangle[0]).cross(triangle[2] - triangle[0]).length() < 0.05f) continue;
    float radius = 0.1f + positive(random) * 0.4f;
    float half = i % 3 == 0 ? 0 : positive(random) * 0.8f;  // every third one a sphere
    btCapsuleShape capsule(radius, 2 * half);
    btSphereShape sphere(radius);
    const btConvexShape& shape =
        half > 0 ? static_cast<const btConvexShape&>(capsule) : static_cast<const btConvexShape&>(sphere);
    btVector3 start(unit(random) * 2, unit(random) * 2, unit(random) * 2);
    btVector3 motion = btVector3(unit(random), unit(random), unit(random)) * 3;
    btTransform from(btQuaternion::getIdentity(), start), to(btQuaternion::getIdentity(), start + motion);
    btVector3 up(0, half, 0);

    // A core that starts across the triangle's plane may cut the triangle: GJK then makes up a
    // direction and the closed form reports nothing, as documented.
    btVector3 n = (triangle[1] - triangle[0]).cross(triangle[2] - triangle[0]);
    if (n.dot(start - up - triangle[0]) * n.dot(start + up - triangle[0]) <= 0) continue;

    TriangleSweepHit ours, general, grown, shrunk;
    bool hit = SweepCapsuleTriangle(start - up, start + up, radius, motion, triangle, ours);
    bool gjk = Gjk(shape, from, to, triangle, general);
    ++compared;
    if (hit != gjk) {
      // Only where the capsule passes within GJK's millimetre of touching.
      bool big = SweepCapsuleTriangle(start - up, start + up, radius + 2e-3f, motion, triangle, grown);
      bool small =
          SweepCapsuleTriangle(start - up, start + up, radius - 2e-3f, motion, triangle, shrunk);
      EXPECT_NE(big, small) << "sweep " << i;
      continue;
    }
    if (!hit) continue;
    ++hits;
    // GJK stops within a millimetre before the contact, so it may be slightly earlier.
    float slack = 2e-3f / std::max(motion.length(), 1e-3f);
    EXPECT_LE(general.fraction, ours.fraction + 1e-4f) << "sweep " << i;
    EXPECT_GE(general.fraction, ours.fraction - slack - 0.02f * (ours.fraction > 0)) << "sweep " << i;
    if (ours.fraction > 0 && general.fraction > 0) {
      EXPECT_GT(ours.normal.dot(general.normal), 0.95f) << "sweep " << i;
    }
  }
  EXPECT_GT(hits, compared / 20);
}

}  // namespace
}  // namespace kelto::testing
