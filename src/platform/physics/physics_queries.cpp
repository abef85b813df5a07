// Ray casts and sphere overlaps.
#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>

#include "platform/engine/log.h"
#include "platform/engine/strings.h"
#include "platform/physics/collider.h"
#include "platform/physics/internal/backend.h"
#include "platform/physics/internal/ray_shapes.h"
#include "platform/physics/rigid_body.h"

namespace kelto {

using namespace physics_detail;

// --- queries ---

bool PhysicsWorld::Impl::HitTriggers(QueryTriggers triggers) const {
  // An explicit Ignore or Collide overrides the world's setting; only UseGlobal reads it.
  return triggers == QueryTriggers::Collide ||
         (triggers == QueryTriggers::UseGlobal && owner->queriesHitTriggers);
}

bool PhysicsWorld::Impl::Accepts(const Collider& collider, uint32_t layerMask,
                                 bool hitTriggers) const {
  // LayerBit gives 0 for a layer outside 0..31, so a collider on such a layer is refused even with
  // kAllLayers.
  if (!(LayerBit(collider.gameObject().layer) & layerMask)) return false;
  return hitTriggers || !collider.IsTrigger;
}

namespace {

// Coarse filter for the broadphase. A body passes whatever its children are, because they may
// differ in layer and trigger flag, so the result callbacks must call Accepts again on the
// collider actually hit.
struct QueryFilter {
  const PhysicsWorld::Impl* impl;
  uint32_t mask;
  bool triggers;
  bool Proxy(const btBroadphaseProxy* proxy) const {
    auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (object->getUserIndex() == kKindBody) return true;  // its colliders are checked one by one
    auto* collider = static_cast<const Collider*>(object->getUserPointer());
    return collider && impl->Accepts(*collider, mask, triggers);
  }
};

struct RayHitRecord {
  Collider* collider;
  float fraction;
  Vec3 normal;
};

// Receives hits from both the closed-form tests and Bullet. With `all` unset, each accepted hit
// shortens the ray through m_closestHitFraction, so farther shapes drop out; with `all` set the
// fraction stays at its initial 1 and nothing is hidden behind a nearer hit.
class RayCollector : public btCollisionWorld::RayResultCallback {
 public:
  RayCollector(QueryFilter filter, bool all) : filter(filter), all(all) {
    // The default ray test against convex shapes loses centimetres on large boxes.
    m_flags = btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
  }
  bool needsCollision(btBroadphaseProxy* proxy) const override { return filter.Proxy(proxy); }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
    int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    Collider* c = filter.impl->ColliderOf(r.m_collisionObject, child);
    // Returning the unchanged fraction makes a refused collider transparent: it must not shorten
    // the ray and hide an accepted one behind it.
    if (!c || !filter.impl->Accepts(*c, filter.mask, filter.triggers)) return m_closestHitFraction;
    btVector3 n = normalInWorld
                      ? r.m_hitNormalLocal
                      : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    // A zero normal is kept as it is, since normalising it would divide by zero.
    hits.push_back({c, float(r.m_hitFraction), FromBt(n.length2() > 0 ? n.normalized() : n)});
    m_collisionObject = r.m_collisionObject;
    if (all) return m_closestHitFraction;
    m_closestHitFraction = r.m_hitFraction;
    return r.m_hitFraction;
  }
  QueryFilter filter;
  bool all;
  std::vector<RayHitRecord> hits;
};

// Walks the broadphase as btCollisionWorld::rayTest does, but answers boxes, spheres and
// capsules (standalone or a body's children) with the closed-form tests of ray_shapes.h, which
// cost a fraction of Bullet's general convex cast; meshes and terrains still go to Bullet.
class RayWalk : public btBroadphaseRayCallback {
 public:
  RayWalk(const btVector3& from, const btVector3& to, RayCollector& collector)
      : from(from), to(to), collector(collector) {
    // Sets the fields Bullet's broadphase uses to test the ray against bounding boxes. From
    // (0,0,0) to (0,0,-10), the inverse direction is the large constant in x and y and -1 in z,
    // only the z sign is set, and m_lambda_max is 10. The two ends must differ, because
    // normalized() divides by the length.
    btVector3 dir = (to - from).normalized();
    for (int i = 0; i < 3; ++i) {
      m_rayDirectionInverse[i] = dir[i] == 0 ? btScalar(BT_LARGE_FLOAT) : 1 / dir[i];
      m_signs[i] = m_rayDirectionInverse[i] < 0;
    }
    m_lambda_max = dir.dot(to - from);
  }

  bool process(const btBroadphaseProxy* proxy) override {
    if (collector.m_closestHitFraction == 0) return false;  // nothing can come nearer
    auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
    if (!collector.needsCollision(object->getBroadphaseHandle())) return true;
    const btCollisionShape* shape = object->getCollisionShape();
    const btTransform& pose = object->getWorldTransform();
    if (shape->isCompound()) {
      auto* compound = static_cast<const btCompoundShape*>(shape);
      // A compound is answered wholly here or wholly by Bullet. Testing its primitives here and
      // then passing on the rest would report those primitives twice, so one uncovered child sends
      // the entire shape to rayTestSingle.
      bool primitives = IsRayPrimitive(*compound);
      for (int i = 0; primitives && i < compound->getNumChildShapes(); ++i) {
        btCollisionWorld::LocalShapeInfo info;
        info.m_shapePart = -1;  // as Bullet reports a compound's child
        // ColliderOf uses this index to look up the body's `children`, so that list must keep the
        // order of the compound's child shapes.
        info.m_triangleIndex = i;
        Test(*compound->getChildShape(i), pose * compound->getChildTransform(i), object, &info);
      }
      if (primitives) return true;
    } else if (Test(*shape, pose, object, nullptr)) {
      return true;
    }
    btCollisionWorld::rayTestSingle(btTransform(btQuaternion::getIdentity(), from),
                                    btTransform(btQuaternion::getIdentity(), to), object, shape,
                                    pose, collector);
    return true;
  }

 private:
  static bool IsRayPrimitive(const btCompoundShape& compound) {
    if (compound.getLocalScaling() != btVector3(1, 1, 1)) return false;
    for (int i = 0; i < compound.getNumChildShapes(); ++i)
      if (!IsRayTestPrimitive(*compound.getChildShape(i))) return false;
    return true;
  }
  // False when the shape is not one the closed-form tests cover.
  bool Test(const btCollisionShape& shape, const btTransform& pose, btCollisionObject* object,
            btCollisionWorld::LocalShapeInfo* info) {
    // The return value says whether the shape was handled, not whether it was hit: a miss also
    // gives true, which keeps the caller from asking Bullet again.
    PrimitiveRayHit hit;
    PrimitiveRay result = RayTestPrimitive(shape, pose, from, to, hit);
    if (result == PrimitiveRay::Unsupported) return false;
    // Like the general test, only hits nearer than the nearest so far are reported.
    if (result == PrimitiveRay::Hit && hit.fraction < collector.m_closestHitFraction) {
      btCollisionWorld::LocalRayResult r(object, info, hit.normal, hit.fraction);
      // The closed-form normal is already in world space; passing true stops the collector from
      // rotating it a second time.
      collector.addSingleResult(r, true);
    }
    return true;
  }

  btVector3 from, to;
  RayCollector& collector;
};

// Casts from..to into the world, reporting to the collector.
void CastRay(PhysicsWorld::Impl& impl, const Vec3& from, const Vec3& to, RayCollector& collector) {
  RayWalk walk(ToBt(from), ToBt(to), collector);
  impl.broadphase.rayTest(ToBt(from), ToBt(to), walk);
}

bool CheckRay(PhysicsWorld& physics, const Vec3& origin, const Vec3& direction, float& distance) {
  // NaN has to be caught here, because it would pass the `distance <= 0` test and survive
  // std::min.
  if (!IsFinite(origin) || !IsFinite(direction) || std::isnan(distance)) {
    physics.WarnOnce("ray-nan",
                     "[Physics] A ray with a NaN or infinite origin or direction was "
                     "skipped.");
    return false;
  }
  // The limit applies to the squared length, so directions shorter than about 1e-6 count as zero.
  if (SqrMagnitude(direction) < 1e-12f) {
    physics.WarnOnce("ray-zero", "[Physics] A ray with a zero direction was skipped.");
    return false;
  }
  if (distance <= 0) return false;
  // Written back through the reference, so the caller builds its end point and converts fractions
  // with the same length. The default infinity becomes 100000, which keeps the end point finite.
  distance = std::min(distance, kMaxRayDistance);
  return true;
}

// Turns a fraction into metres: 0.25 of a 40 m ray is 10 m. `dir` must be unit length and `length`
// the one the segment was cast with, or distance and point would be wrong.
RaycastHit MakeHit(const RayHitRecord& r, const Vec3& origin, const Vec3& dir, float length) {
  RaycastHit hit;
  hit.distance = r.fraction * length;
  hit.point = origin + dir * hit.distance;
  hit.normal = r.normal;
  hit.collider = r.collider;
  hit.gameObject = &r.collider->gameObject();
  hit.root = &hit.gameObject->Root();
  hit.rigidbody = r.collider->AttachedRigidbody();
  return hit;
}

}  // namespace

std::optional<RaycastHit> PhysicsWorld::Raycast(const Vec3& origin, const Vec3& direction,
                                                float maxDistance, uint32_t layerMask,
                                                QueryTriggers triggers) {
  if (!CheckRay(*this, origin, direction, maxDistance)) return std::nullopt;
  Vec3 dir = glm::normalize(direction);
  Vec3 end = origin + dir * maxDistance;
  RayCollector collector({impl.get(), layerMask, impl->HitTriggers(triggers)}, false);
  CastRay(*impl, origin, end, collector);
  if (collector.hits.empty()) return std::nullopt;
  // The list may still hold hits that a nearer one replaced later, so the smallest fraction is
  // picked instead of relying on the order of arrival.
  auto best = std::min_element(collector.hits.begin(), collector.hits.end(),
                               [](auto& x, auto& y) { return x.fraction < y.fraction; });
  return MakeHit(*best, origin, dir, maxDistance);
}

std::vector<RaycastHit> PhysicsWorld::RaycastAll(const Vec3& origin, const Vec3& direction,
                                                 float maxDistance, uint32_t layerMask,
                                                 QueryTriggers triggers) {
  std::vector<RaycastHit> out;
  if (!CheckRay(*this, origin, direction, maxDistance)) return out;
  Vec3 dir = glm::normalize(direction);
  Vec3 end = origin + dir * maxDistance;
  RayCollector collector({impl.get(), layerMask, impl->HitTriggers(triggers)}, true);
  CastRay(*impl, origin, end, collector);
  auto& hits = collector.hits;
  // Equal fractions are ordered by collider address, so the result does not depend on the order in
  // which the broadphase visited them.
  std::sort(hits.begin(), hits.end(), [](auto& x, auto& y) {
    return x.fraction < y.fraction || (x.fraction == y.fraction && x.collider < y.collider);
  });
  std::vector<Collider*> seen;
  for (auto& h : hits) {
    // After the sort, a collider's first record is its nearest. Hits A 0.5, B 0.3, A 0.2 become A
    // 0.2, B 0.3, and the second A is dropped.
    if (std::find(seen.begin(), seen.end(), h.collider) != seen.end()) continue;
    seen.push_back(h.collider);
    out.push_back(MakeHit(h, origin, dir, maxDistance));
  }
  return out;
}

std::vector<Collider*> PhysicsWorld::OverlapSphere(const Vec3& center, float radius,
                                                   uint32_t layerMask, QueryTriggers triggers) {
  std::vector<Collider*> out;
  if (!IsFinite(center) || !std::isfinite(radius) || radius < 0) {
    WarnOnce("overlap-bad",
             "[Physics] A sphere overlap with a NaN, infinite or negative centre "
             "or radius was skipped.");
    return out;
  }
  // A radius of 0 is accepted and tested as a 0.1 mm sphere.
  btSphereShape sphere(std::max(radius, 1e-4f));
  btCollisionObject probe;
  probe.setCollisionShape(&sphere);
  probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(center)));

  struct Collector : btCollisionWorld::ContactResultCallback {
    QueryFilter filter;
    const btCollisionObject* probe;
    std::vector<Collider*>* out;
    bool needsCollision(btBroadphaseProxy* proxy) const override { return filter.Proxy(proxy); }
    btScalar addSingleResult(btManifoldPoint&, const btCollisionObjectWrapper* w0, int, int i0,
                             const btCollisionObjectWrapper* w1, int, int i1) override {
      // Bullet may pass the probe as either side of the contact, so the other object and its child
      // index must be taken from the same, opposite side.
      bool first = w0->getCollisionObject() == probe;
      const btCollisionObject* other = first ? w1->getCollisionObject() : w0->getCollisionObject();
      Collider* c = filter.impl->ColliderOf(other, first ? i1 : i0);
      // The callback runs per contact point, so one collider can come up several times; the search
      // keeps it in the list once.
      if (c && filter.impl->Accepts(*c, filter.mask, filter.triggers) &&
          std::find(out->begin(), out->end(), c) == out->end())
        out->push_back(c);
      return 0;
    }
  } collector;
  collector.filter = {impl.get(), layerMask, impl->HitTriggers(triggers)};
  collector.probe = &probe;
  collector.out = &out;
  impl->world.contactTest(&probe, collector);
  return out;
}

}  // namespace kelto
