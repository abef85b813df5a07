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
#include "platform/physics/rigid_body.h"

namespace kelto {

using namespace physics_detail;

namespace {
bool Finite(const Vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
}  // namespace

// --- queries ---

bool PhysicsWorld::Impl::HitTriggers(QueryTriggers triggers) const {
  return triggers == QueryTriggers::Collide ||
         (triggers == QueryTriggers::UseGlobal && owner->queriesHitTriggers);
}

bool PhysicsWorld::Impl::Accepts(const Collider& collider, uint32_t layerMask,
                                 bool hitTriggers) const {
  if (!(LayerBit(collider.gameObject().layer) & layerMask)) return false;
  return hitTriggers || !collider.IsTrigger;
}

namespace {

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
    if (!c || !filter.impl->Accepts(*c, filter.mask, filter.triggers)) return m_closestHitFraction;
    btVector3 n = normalInWorld
                      ? r.m_hitNormalLocal
                      : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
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

bool CheckRay(PhysicsWorld& physics, const Vec3& origin, const Vec3& direction, float& distance) {
  if (!Finite(origin) || !Finite(direction) || std::isnan(distance)) {
    physics.WarnOnce("ray-nan",
                     "[Physics] A ray with a NaN or infinite origin or direction was "
                     "skipped.");
    return false;
  }
  if (SqrMagnitude(direction) < 1e-12f) {
    physics.WarnOnce("ray-zero", "[Physics] A ray with a zero direction was skipped.");
    return false;
  }
  if (distance <= 0) return false;
  distance = std::min(distance, kMaxRayDistance);
  return true;
}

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
  impl->world.rayTest(ToBt(origin), ToBt(end), collector);
  if (collector.hits.empty()) return std::nullopt;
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
  impl->world.rayTest(ToBt(origin), ToBt(end), collector);
  auto& hits = collector.hits;
  std::sort(hits.begin(), hits.end(), [](auto& x, auto& y) {
    return x.fraction < y.fraction || (x.fraction == y.fraction && x.collider < y.collider);
  });
  std::vector<Collider*> seen;
  for (auto& h : hits) {
    if (std::find(seen.begin(), seen.end(), h.collider) != seen.end()) continue;
    seen.push_back(h.collider);
    out.push_back(MakeHit(h, origin, dir, maxDistance));
  }
  return out;
}

std::vector<Collider*> PhysicsWorld::OverlapSphere(const Vec3& center, float radius,
                                                   uint32_t layerMask, QueryTriggers triggers) {
  std::vector<Collider*> out;
  if (!Finite(center) || !std::isfinite(radius) || radius < 0) {
    WarnOnce("overlap-bad",
             "[Physics] A sphere overlap with a NaN, infinite or negative centre "
             "or radius was skipped.");
    return out;
  }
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
      bool first = w0->getCollisionObject() == probe;
      const btCollisionObject* other = first ? w1->getCollisionObject() : w0->getCollisionObject();
      Collider* c = filter.impl->ColliderOf(other, first ? i1 : i0);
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
