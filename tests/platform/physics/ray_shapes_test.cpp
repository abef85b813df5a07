// The closed-form ray tests against Bullet's general convex cast, which the queries used before:
// the same hits, fractions and normals over many random rays and poses.
#include <gtest/gtest.h>

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <btBulletCollisionCommon.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/physics/internal/ray_shapes.h"

namespace kelto::testing {
namespace {

using physics_detail::PrimitiveRay;
using physics_detail::PrimitiveRayHit;
using physics_detail::RayTestPrimitive;

struct GeneralHit {
  bool hit = false;
  btScalar fraction = 1;
  btVector3 normal{0, 0, 0};
};

// What the queries did for every convex shape: Bullet's GJK convex cast.
GeneralHit General(const btCollisionShape& shape, const btTransform& pose, const btVector3& from,
                   const btVector3& to) {
  struct Callback : btCollisionWorld::RayResultCallback {
    GeneralHit result;
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool) override {
      result = {true, r.m_hitFraction, r.m_hitNormalLocal};
      m_closestHitFraction = r.m_hitFraction;
      return r.m_hitFraction;
    }
  } callback;
  callback.m_flags = btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
  btCollisionObject object;
  object.setCollisionShape(const_cast<btCollisionShape*>(&shape));
  object.setWorldTransform(pose);
  btTransform a(btQuaternion::getIdentity(), from), b(btQuaternion::getIdentity(), to);
  btCollisionWorld::rayTestSingle(a, b, &object, &shape, pose, callback);
  return callback.result;
}

// A shape under test and the same shape grown and shrunk by the general cast's contact
// tolerance: GJK stops its advance within 1 mm of the surface, so a ray passing closer than that
// may count as a hit there and not here.
struct Solid {
  std::string name;
  std::unique_ptr<btConvexShape> shape, grown, shrunk;
  btTransform pose;
  float margin;  // the skin a ray may start in and still hit (a sphere's or capsule's radius)
};

constexpr float kTolerance = 1.5e-3f;

std::unique_ptr<btConvexShape> MakeBox(const btVector3& half, float margin) {
  auto box = std::make_unique<btBoxShape>(half);
  box->setMargin(margin);
  return box;
}

std::unique_ptr<btConvexShape> MakeCapsule(int axis, float radius, float length) {
  if (axis == 0) return std::make_unique<btCapsuleShapeX>(radius, length);
  if (axis == 2) return std::make_unique<btCapsuleShapeZ>(radius, length);
  return std::make_unique<btCapsuleShape>(radius, length);
}

std::vector<Solid> Solids() {
  std::vector<Solid> out;
  std::mt19937 random(5);
  std::uniform_real_distribution<float> unit(-1, 1);
  auto pose = [&] {
    btQuaternion q(btVector3(unit(random), unit(random), unit(random)).normalized(),
                   unit(random) * 3.1f);
    return btTransform(q, btVector3(unit(random), unit(random), unit(random)) * 5);
  };
  // Boxes as BuildShape makes them: 0.04 margins, thin ones a fifth of their smallest half.
  struct BoxCase {
    btVector3 half;
    float margin;
  };
  for (BoxCase b : {BoxCase{{1, 0.5f, 2}, 0.04f}, BoxCase{{0.15f, 0.3f, 0.15f}, 0.03f},
                    BoxCase{{3, 0.08f, 1.5f}, 0.016f}, BoxCase{{12, 1, 0.4f}, 0.04f}}) {
    btVector3 t(kTolerance, kTolerance, kTolerance);
    out.push_back({"box", MakeBox(b.half, b.margin), MakeBox(b.half + t, b.margin + kTolerance),
                   MakeBox(b.half - t, b.margin - kTolerance), pose(), b.margin});
  }
  for (float r : {0.25f, 2.0f})
    out.push_back({"sphere", std::make_unique<btSphereShape>(r),
                   std::make_unique<btSphereShape>(r + kTolerance),
                   std::make_unique<btSphereShape>(r - kTolerance), pose(), r});
  for (int axis = 0; axis < 3; ++axis)
    out.push_back({"capsule", MakeCapsule(axis, 0.4f, 1.2f),
                   MakeCapsule(axis, 0.4f + kTolerance, 1.2f),
                   MakeCapsule(axis, 0.4f - kTolerance, 1.2f), pose(), 0.4f});
  return out;
}

bool Hits(const btCollisionShape& shape, const btTransform& pose, const btVector3& from,
          const btVector3& to) {
  PrimitiveRayHit hit;
  return RayTestPrimitive(shape, pose, from, to, hit) == PrimitiveRay::Hit;
}

// The shape's core, centred in its frame: the box shrunk by its margin, a sphere's centre, a
// capsule's axis segment (as half extents of a box).
btVector3 CoreHalf(const btConvexShape& shape) {
  btVector3 hi(0, 0, 0);
  if (auto* box = dynamic_cast<const btBoxShape*>(&shape))
    hi = box->getHalfExtentsWithoutMargin();
  else if (auto* capsule = dynamic_cast<const btCapsuleShape*>(&shape))
    hi[capsule->getUpAxis()] = capsule->getHalfHeight();
  return hi;
}

// Distance from a point in the shape's frame to its core.
float CoreDistance(const btConvexShape& shape, const btVector3& p) {
  btVector3 hi = CoreHalf(shape), lo = -hi;
  btVector3 q = p;
  q.setMax(lo);
  q.setMin(hi);
  return (p - q).length();
}

// The first-entry truth, by sampling: every point of the segment before the reported entry is
// outside the solid, and the entry lies on its surface; a miss has no point inside at all.
void ExpectFirstEntry(const Solid& solid, const btVector3& from, const btVector3& to,
                      float fraction, bool hit) {
  if (CoreDistance(*solid.shape, from) < solid.margin) return;  // starts inside: no entry
  constexpr int kSamples = 400;
  for (int i = 0; i < kSamples; ++i) {
    float t = fraction * float(i) / kSamples;
    ASSERT_GE(CoreDistance(*solid.shape, from.lerp(to, t)), solid.margin * (1 - 1e-5f))
        << "inside before the entry, at " << t;
  }
  if (hit) {
    EXPECT_NEAR(CoreDistance(*solid.shape, from.lerp(to, fraction)), solid.margin, 1e-5);
  }
}

// Random rays from around each solid, and from inside it, in every direction: the closed-form
// test finds the true first entry (to 1e-5, by sampling), and reports what the general cast
// reports to the latter's 1 mm contact tolerance across the surface (it stops its advance short
// of the surface or a little past it; at a grazing angle that is far along the ray, so only the
// hit itself is compared there). Rays starting inside get exactly the same answer.
TEST(RayShapes, MatchTheGeneralCastOverRandomRays) {
  std::mt19937 random(11);
  std::uniform_real_distribution<float> unit(-1, 1);
  int faceHits = 0, roundHits = 0, insideHits = 0;
  for (const Solid& solid : Solids()) {
    btVector3 lo, hi;
    solid.shape->getAabb(btTransform::getIdentity(), lo, hi);
    for (int i = 0; i < 4000; ++i) {
      // Starts within 1.4 × the extents (so about a third inside), going up to 8 units.
      btVector3 local(unit(random) * hi.x() * 1.4f, unit(random) * hi.y() * 1.4f,
                      unit(random) * hi.z() * 1.4f);
      btVector3 from = solid.pose * local;
      btVector3 to = from + btVector3(unit(random), unit(random), unit(random)) * 8;
      if ((to - from).length() < 0.1f) continue;
      std::string where = solid.name + " ray " + std::to_string(i);
      SCOPED_TRACE(where);
      GeneralHit general = General(*solid.shape, solid.pose, from, to);
      PrimitiveRayHit fast;
      ASSERT_NE(RayTestPrimitive(*solid.shape, solid.pose, from, to, fast),
                PrimitiveRay::Unsupported);
      bool hit = fast.fraction < 1 && Hits(*solid.shape, solid.pose, from, to);
      float length = (to - from).length(), core = CoreDistance(*solid.shape, local);
      bool inside = core < solid.margin;
      if (hit != general.hit) {
        // Only where the two tolerances part: a ray grazing the solid, or one starting at the
        // edge of the skin or of the core.
        bool grazes = Hits(*solid.grown, solid.pose, from, to) &&
                      !Hits(*solid.shrunk, solid.pose, from, to);
        bool borderline =
            std::abs(core - solid.margin) < kTolerance || (inside && core < kTolerance);
        EXPECT_TRUE(grazes || borderline) << "general " << general.hit << " fast " << hit;
        continue;
      }
      ExpectFirstEntry(solid, local, solid.pose.invXform(to), hit ? fast.fraction : 1, hit);
      if (!hit) continue;
      EXPECT_NEAR(fast.normal.length(), 1, 1e-5);
      if (inside) {
        EXPECT_GT(fast.normal.dot(general.normal), 0.99f);
        EXPECT_EQ(fast.fraction, 0);
        EXPECT_NEAR(general.fraction, 0, 1e-6);
        ++insideHits;
        continue;
      }
      btVector3 dir = (to - from) / length;
      float gap = (fast.fraction - general.fraction) * length;  // along the ray
      float across = -fast.normal.dot(dir);                    // cosine to the surface
      btVector3 n = solid.pose.getBasis().transpose() * fast.normal;
      int axis = n.absolute().maxAxis();
      // The general cast advances in steps and stops within its tolerance of the surface, on
      // either side (GJK's own distances are good to about 1e-3 of the ray's length); on a flat
      // box face met head-on its normal is the face's.
      btVector3 half = CoreHalf(*solid.shape);
      bool overFace = dynamic_cast<const btBoxShape*>(solid.shape.get()) &&
                      n.absolute()[axis] > 1 - 1e-6f;
      for (int k = 0; k < 3; ++k) overFace &= k == axis || std::abs(local[k]) <= half[k];
      if (overFace && across > 0.2f) {
        EXPECT_LT(std::abs(gap * across), kTolerance);
        EXPECT_NEAR(fast.normal.dot(general.normal), 1, 1e-3);
        ++faceHits;
      } else if (across > 0.05f) {
        EXPECT_LT(std::abs(gap * across), kTolerance);
        EXPECT_GT(fast.normal.dot(general.normal), 0.95f);
        ++roundHits;
      }
    }
  }
  // The table reaches every kind of answer.
  EXPECT_GT(faceHits, 1000);
  EXPECT_GT(roundHits, 1000);
  EXPECT_GT(insideHits, 300);
}

// Rays skimming a box's edges and corners just outside and just inside its rounding, and
// parallel to a face just above and below it.
TEST(RayShapes, GrazingRaysMeetTheRoundedEdgesAsTheGeneralCastDoes) {
  btBoxShape box(btVector3(1, 0.5f, 2));  // margin 0.04: edges rounded by 4 cm
  btTransform pose(btQuaternion(btVector3(0, 1, 0), 0.7f), btVector3(3, 1, -2));
  struct Case {
    const char* name;
    btVector3 from, to;  // in the box's frame
    bool hits;
  };
  // The rounding around the edge at x = 1, y = 0.5 has its axis at (0.96, 0.46); a ray along z
  // at 45° off the corner passes it at the given distance from the axis.
  auto diagonal = [](float fromAxis) {
    float k = fromAxis / std::sqrt(2.0f);
    return btVector3(0.96f + k, 0.46f + k, 0);
  };
  const Case cases[] = {
      {"along z, 1 cm inside the rounding", diagonal(0.03f) + btVector3(0, 0, -5),
       diagonal(0.03f) + btVector3(0, 0, 5), true},
      {"along z, 1 cm outside the rounding", diagonal(0.05f) + btVector3(0, 0, -5),
       diagonal(0.05f) + btVector3(0, 0, 5), false},
      {"over the top face 5 mm up", {0, 0.505f, -5}, {0, 0.505f, 5}, false},
      {"through the top face 5 mm down", {0, 0.495f, -5}, {0, 0.495f, 5}, true},
      {"at the corner's rounding", {1.2f, 0.7f, 2.2f}, {0.9f, 0.4f, 1.9f}, true},
      {"past the sharp corner", {1.02f, 0.52f, 2.02f}, {1.02f, 0.52f, -3}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    btVector3 from = pose * c.from, to = pose * c.to;
    GeneralHit general = General(box, pose, from, to);
    PrimitiveRayHit fast;
    bool hit = RayTestPrimitive(box, pose, from, to, fast) == PrimitiveRay::Hit;
    EXPECT_EQ(general.hit, c.hits);
    EXPECT_EQ(hit, c.hits);
    if (hit && general.hit) {
      EXPECT_GT(fast.normal.dot(general.normal), 0.99f);
      EXPECT_NEAR((fast.fraction - general.fraction) * (to - from).length(), 0, kTolerance);
    }
  }
}

}  // namespace
}  // namespace kelto::testing
