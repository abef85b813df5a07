#include "platform/physics/character_controller.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/strings.h"
#include "platform/engine/world.h"
#include "platform/physics/internal/backend.h"
#include "platform/physics/internal/sweep_shapes.h"
#include "platform/physics/rigid_body.h"

namespace kelto {

using namespace physics_detail;

namespace {

bool NearlySame(const Vec3& a, const Vec3& b) {
  return SqrMagnitude(a - b) < 1e-10f;
}

// What a moving controller meets: solid colliders of the layers its layer collides with, except
// itself and the colliders of its own hierarchy (hit boxes on its body parts).
struct MoveFilter {
  const PhysicsWorld::Impl& impl;
  const btCollisionObject* self;
  uint32_t mask;
  const GameObject* root;
  bool skipTerrains = false;  // sweeps handle terrains themselves (TerrainSweep)

  bool Proxy(const btBroadphaseProxy* proxy) const {
    auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (object == self || !object->hasContactResponse() ||
        !(proxy->m_collisionFilterGroup & int(mask)))
      return false;
    if (object->getUserIndex() == kKindBody)
      return &static_cast<RigidBody*>(object->getUserPointer())->gameObject().Root() != root;
    auto* c = static_cast<Collider*>(object->getUserPointer());
    if (skipTerrains && c->Kind() == ShapeKind::Terrain) return false;
    return &c->gameObject().Root() != root;
  }
  Collider* Resolve(const btCollisionObject* object, int child) const {
    Collider* c = impl.ColliderOf(object, child);
    if (!c || c->IsTrigger || !(LayerBit(c->gameObject().layer) & mask) ||
        &c->gameObject().Root() == root)
      return nullptr;
    return c;
  }
};

// Closest hit of a capsule sweep, skipping surfaces the capsule moves away from or along (those
// it already touches).
class SweepCallback : public btCollisionWorld::ConvexResultCallback {
 public:
  SweepCallback(const MoveFilter& filter, const btVector3& direction)
      : filter(filter), direction(direction) {}

  bool needsCollision(btBroadphaseProxy* proxy) const override { return filter.Proxy(proxy); }

  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorld) override {
    btVector3 n = normalInWorld
                      ? r.m_hitNormalLocal
                      : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    if (n.dot(direction) > -1e-4f) return m_closestHitFraction;
    int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    Collider* c = filter.Resolve(r.m_hitCollisionObject, child);
    if (!c) return m_closestHitFraction;
    m_closestHitFraction = r.m_hitFraction;
    normal = n.normalized();
    point = r.m_hitPointLocal;
    collider = c;
    return r.m_hitFraction;
  }

  const MoveFilter& filter;
  btVector3 direction;
  btVector3 normal{0, 0, 0};
  btVector3 point{0, 0, 0};
  Collider* collider = nullptr;
};

// The colliders and bodies near a move that its sweeps may meet (terrains aside, which the sweeps
// take on themselves): one broadphase query for the reach of the whole move instead of a walk of
// the trees for each of its sweeps.
class NearbyObjects : public btBroadphaseAabbCallback {
 public:
  NearbyObjects(const MoveFilter& filter, std::vector<btCollisionObject*>& found)
      : filter(filter), found(found) {}
  bool process(const btBroadphaseProxy* proxy) override {
    if (filter.Proxy(proxy))
      found.push_back(static_cast<btCollisionObject*>(proxy->m_clientObject));
    return true;
  }
  const MoveFilter& filter;
  std::vector<btCollisionObject*>& found;
};

bool BoxesOverlap(const btVector3& minA, const btVector3& maxA, const btVector3& minB,
                  const btVector3& maxB) {
  return minA.x() <= maxB.x() && maxA.x() >= minB.x() && minA.y() <= maxB.y() &&
         maxA.y() >= minB.y() && minA.z() <= maxB.z() && maxA.z() >= minB.z();
}

// Penetrations of the controller's capsule, summed into one push out.
class OverlapCallback : public btCollisionWorld::ContactResultCallback {
 public:
  explicit OverlapCallback(const MoveFilter& filter) : filter(filter) {}

  bool needsCollision(btBroadphaseProxy* proxy) const override { return filter.Proxy(proxy); }

  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int i0,
                           const btCollisionObjectWrapper* w1, int, int i1) override {
    if (cp.getDistance() >= -1e-4f) return 0;
    bool first = w0->getCollisionObject() == filter.self;
    if (!filter.Resolve(first ? w1->getCollisionObject() : w0->getCollisionObject(),
                        first ? i1 : i0))
      return 0;
    btVector3 out = first ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB;
    push += out * -cp.getDistance();
    any = true;
    return 0;
  }

  const MoveFilter& filter;
  btVector3 push{0, 0, 0};
  bool any = false;
};

// The first solid face below a point: tells the flat top of a step, met at its edge, from a
// steep slope (a capsule touching an edge gets a tilted contact normal from either).
class SurfaceRay : public btCollisionWorld::ClosestRayResultCallback {
 public:
  SurfaceRay(const btVector3& from, const btVector3& to, const MoveFilter& filter)
      : ClosestRayResultCallback(from, to), filter(filter) {
    m_flags = btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
  }
  bool needsCollision(btBroadphaseProxy* proxy) const override { return filter.Proxy(proxy); }
  const MoveFilter& filter;
};

// A sweep against a terrain's triangles, each answered in closed form (sweep_shapes.h): the
// general sweep's conservative advancement, or a GJK cast per triangle, costs several times more
// per triangle, and terrains are where controllers spend their time.
class TerrainSweep : public btTriangleCallback {
 public:
  // The moving capsule's core runs ±`halfStraight` along its up axis (a sphere has none).
  TerrainSweep(const btTransform& from, const btTransform& to, const btVector3& direction,
               float radius, float halfStraight)
      : from(from),
        motion(to.getOrigin() - from.getOrigin()),
        up(from.getBasis().getColumn(1) * halfStraight),
        direction(direction),
        radius(radius) {}

  void processTriangle(btVector3* triangle, int, int) override {
    // A capsule that stays farther than its radius in front of (or behind) the triangle's plane
    // over the whole sweep cannot touch it: most triangles under a walker end here.
    btVector3 n = (triangle[1] - triangle[0]).cross(triangle[2] - triangle[0]);
    if (n.length2() < 1e-12f) return;
    n.normalize();
    btVector3 start = from.getOrigin(), end = start + motion;
    btScalar d[4] = {n.dot(start + up - triangle[0]), n.dot(start - up - triangle[0]),
                     n.dot(end + up - triangle[0]), n.dot(end - up - triangle[0])};
    btScalar lo = std::min({d[0], d[1], d[2], d[3]}), hi = std::max({d[0], d[1], d[2], d[3]});
    if (lo > radius + 1e-3f || hi < -radius - 1e-3f) return;
    // Nor can it touch the triangle when it stays beyond one of its edges by more than its radius
    // (the outward side of the edge within the plane): this leaves out the neighbours of the
    // triangle under the capsule, which the test above lets through on gentle ground.
    const btVector3 core[4] = {start + up, start - up, end + up, end - up};
    for (int i = 0; i < 3; ++i) {
      const btVector3& a = triangle[i];
      btVector3 out = (triangle[(i + 1) % 3] - a).cross(n);
      btScalar length = out.length();
      if (length < 1e-6f) continue;
      out /= length;
      if (out.dot(triangle[(i + 2) % 3] - a) > 0) out = -out;
      btScalar nearest = out.dot(core[0] - a);
      for (int k = 1; k < 4; ++k) nearest = std::min(nearest, out.dot(core[k] - a));
      if (nearest > radius + 1e-3f) return;
    }
    TriangleSweepHit result;
    if (!SweepCapsuleTriangle(start - up, start + up, radius, motion, triangle, result)) return;
    if (result.fraction >= fraction || result.normal.dot(direction) > -1e-4f) return;
    fraction = result.fraction;
    normal = result.normal;
    point = result.point;
  }

  btTransform from;
  btVector3 motion, up, direction;
  float radius;
  btScalar fraction = 1;
  btVector3 normal{0, 0, 0};
  btVector3 point{0, 0, 0};
};

enum class Pass { Up, Side, Down };

}  // namespace

void CharacterController::Describe(TypeBuilder<CharacterController>& type) {
  type.Field("Radius", &CharacterController::Radius)
      .Field("Height", &CharacterController::Height)
      .Field("SlopeLimit", &CharacterController::SlopeLimit)
      .Field("StepOffset", &CharacterController::StepOffset)
      .Field("SkinWidth", &CharacterController::SkinWidth)
      .Field("MinMoveDistance", &CharacterController::MinMoveDistance);
}

float CharacterController::EffectiveRadius() const {
  return std::max(Radius, 0.01f);
}

float CharacterController::EffectiveHeight() const {
  return std::max(Height, 2 * EffectiveRadius());
}

uint64_t CharacterController::ShapeHash() const {
  uint64_t h = 1469598103934665603ull;
  for (float f : {Radius, Height, Center.x, Center.y, Center.z})
    h = (h ^ uint64_t(std::hash<float>()(f))) * 1099511628211ull;
  return h;
}

bool CharacterController::Valid(PhysicsWorld& physics) const {
  bool ok = std::isfinite(Radius) && std::isfinite(Height) && IsFinite(Center) && Radius > 0 &&
            Height > 0;
  if (!ok)
    physics.WarnOnce(Cat("controller:", gameObject().name),
                     Cat("[Physics] CharacterController on \"", gameObject().name,
                         "\" needs a positive radius and height and a finite centre."));
  return ok;
}

void CharacterController::CapCentres(Vec3& bottom, Vec3& top) const {
  Vec3 c = gameObject().Position() + Center;
  float half = EffectiveHeight() * 0.5f - EffectiveRadius();
  bottom = c - Vec3(0, half, 0);
  top = c + Vec3(0, half, 0);
}

void CharacterController::AppendTriangles(std::vector<Vec3>& vertices,
                                          std::vector<int>& indices) const {
  // A box around the capsule is enough for tools; controllers never bake into navigation.
  Vec3 c = gameObject().Position() + Center;
  Vec3 h(EffectiveRadius(), EffectiveHeight() * 0.5f, EffectiveRadius());
  int base = int(vertices.size());
  for (int i = 0; i < 8; ++i)
    vertices.push_back(c + Vec3(i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z));
  static constexpr int kFaces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6},
                                        {0, 1, 4}, {1, 5, 4}, {2, 6, 3}, {3, 6, 7},
                                        {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
  for (auto& f : kFaces) indices.insert(indices.end(), {base + f[0], base + f[1], base + f[2]});
}

uint32_t CharacterController::Move(const Vec3& offset) {
  auto* physics = GetWorld().FindLocal<PhysicsWorld>();
  if (!physics) return kCollidedNone;
  if (!IsFinite(offset)) {
    physics->WarnOnce(Cat("move-nan:", gameObject().name),
                      Cat("[Physics] CharacterController on \"", gameObject().name,
                          "\" was asked to move by a NaN or infinite offset; ignored."));
    return kCollidedNone;
  }
  PhysicsWorld::Impl& impl = physics->Internal();
  auto& be = Backend();
  if (!be.registered) return kCollidedNone;
  if (ShapeHash() != be.shapeHash) {
    impl.Extract(*this);
    impl.Insert(*this);
  }
  if (!be.built || !be.object) return kCollidedNone;

  GameObject& go = gameObject();
  const Time& clock = GetWorld().time;
  float dt = clock.inFixedStep ? clock.fixedDeltaTime : clock.deltaTime;
  if (Magnitude(offset) < MinMoveDistance) {
    velocity = Vec3(0, 0, 0);
    return collisionFlags;
  }
  // Listeners hear of every contact of the move, once the capsule stands where it ends.
  auto report = [this, &go](const std::vector<ControllerColliderHit>& contacts) {
    // Which components listen is worked out again only when the object's components changed
    // (the cross-cast is dearer than the move at rest).
    bool same = go.Components().size() == scannedComponents.size();
    for (std::size_t i = 0; same && i < scannedComponents.size(); ++i)
      same = go.Components()[i]->Id() == scannedComponents[i];
    if (!same) {
      scannedComponents.clear();
      listeners.clear();
      for (auto& c : go.Components()) {
        scannedComponents.push_back(c->Id());
        if (dynamic_cast<PhysicsListener*>(c.get())) listeners.push_back(c.get());
      }
    }
    // A copy: a listener may move this controller again from its hook.
    const std::vector<Handle<Component>> heard = listeners;
    for (auto& hit : contacts)
      for (auto& handle : heard)
        if (Component* c = handle.Get(); c && c->Enabled())
          dynamic_cast<PhysicsListener*>(c)->OnControllerColliderHit(hit);
  };
  if (RepeatsRest(offset)) {
    ++restRepeats;
    velocity = Vec3(0, 0, 0);
    std::vector<ControllerColliderHit> contacts;
    for (auto& contact : rest) contacts.push_back(contact.hit);
    report(contacts);
    return collisionFlags;
  }
  rest.clear();

  btCollisionObject* self = be.object.get();
  auto* capsule = static_cast<btConvexShape*>(be.shape.get());
  uint32_t mask = physics->CollisionMaskOf(go.layer);
  float radius = EffectiveRadius();
  float skin = std::clamp(SkinWidth, 0.001f, radius * 0.5f);
  float halfStraight = EffectiveHeight() * 0.5f - radius;
  btSphereShape cap(radius);
  float cosLimit = std::cos(std::clamp(SlopeLimit, 0.0f, 90.0f) * Deg2Rad);

  Vec3 start = go.Position();
  Vec3 centre = start + Center;
  auto place = [&](const Vec3& c) {
    self->setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(c)));
    impl.world.updateSingleAabb(self);
  };

  MoveFilter filter{impl, self, mask, &go.Root()};
  MoveFilter sweepFilter{impl, self, mask, &go.Root(), true};
  // Out of anything the capsule overlaps: after a teleport, or when the last move got stuck in
  // contact (something moved into the capsule).
  if (stuck || !NearlySame(start, lastEnd)) {
    for (int i = 0; i < 4; ++i) {
      place(centre);
      OverlapCallback overlap(filter);
      impl.world.contactTest(self, overlap);
      if (!overlap.any) break;
      centre += FromBt(overlap.push) * 1.05f;
    }
  }
  stuck = false;

  // Everything the passes below can reach lies within the capsule's box grown by the length of
  // all their sweeps together: up, the step up, the side pass, the drop (at most the fall and
  // what the two up passes climbed), and the skin each sweep looks beyond its end.
  Vec3 horizontal(offset.x, 0, offset.z);
  float reach = Magnitude(horizontal) + std::abs(offset.y) + std::max(0.0f, offset.y) +
                2 * std::max(0.0f, StepOffset) + skin + 0.01f;
  Vec3 halfBox = Vec3(radius, EffectiveHeight() * 0.5f, radius) + Vec3(reach);
  std::vector<btCollisionObject*> nearby;
  NearbyObjects nearbyQuery(sweepFilter, nearby);
  impl.broadphase.aabbTest(ToBt(centre - halfBox), ToBt(centre + halfBox), nearbyQuery);

  uint32_t flags = kCollidedNone;
  std::vector<ControllerColliderHit> hits;
  bool blockedLow = false;
  float stepLimit = 0;
  float moveLength = Magnitude(offset);
  Vec3 moveDirection = offset / moveLength;

  auto walkableAt = [&](const Vec3& point, const Vec3& normal) {
    if (normal.y >= cosLimit) return true;
    if (normal.y <= 0) return false;
    Vec3 out = point - centre;
    out.y = 0;
    out = Normalized(out) * 0.02f;
    btVector3 from = ToBt(point + out + Vec3(0, 0.05f, 0)),
              to = ToBt(point + out - Vec3(0, 0.1f, 0));
    SurfaceRay ray(from, to, filter);
    impl.world.rayTest(from, to, ray);
    return ray.hasHit() && ray.m_hitNormalWorld.normalized().y() >= cosLimit;
  };

  // One pass: sweeps along `motion`, sliding as the pass allows. Returns how far it moved.
  auto pass = [&](Vec3 motion, Pass kind) {
    Vec3 begin = centre;
    Vec3 wanted = Normalized(motion);
    for (int iteration = 0; iteration < 5; ++iteration) {
      float length = Magnitude(motion);
      if (length < 1e-5f) break;
      Vec3 dir = motion / length;
      btVector3 btDir = ToBt(dir);
      SweepCallback sweep(sweepFilter, btDir);
      // Straight up or down only a cap can touch first: sweeping that cap's sphere is exact and
      // much cheaper than the whole capsule.
      Vec3 lead = kind == Pass::Side ? Vec3(0)
                                     : Vec3(0, kind == Pass::Up ? halfStraight : -halfStraight, 0);
      btTransform from(btQuaternion::getIdentity(), ToBt(centre + lead));
      btTransform to(btQuaternion::getIdentity(), ToBt(centre + lead + dir * (length + skin)));
      const btConvexShape* moving =
          kind == Pass::Side ? capsule : static_cast<const btConvexShape*>(&cap);
      btVector3 castLo, castHi, endLo, endHi;
      moving->getAabb(from, castLo, castHi);
      moving->getAabb(to, endLo, endHi);
      castLo.setMin(endLo);
      castHi.setMax(endHi);
      for (btCollisionObject* object : nearby) {
        const btBroadphaseProxy* proxy = object->getBroadphaseHandle();
        if (!BoxesOverlap(castLo, castHi, proxy->m_aabbMin, proxy->m_aabbMax)) continue;
        btCollisionWorld::objectQuerySingle(moving, from, to, object, object->getCollisionShape(),
                                            object->getWorldTransform(), sweep, 0);
      }
      // Terrains, in their own (unrotated) frame.
      for (TerrainCollider* terrain : impl.terrains) {
        auto& tb = terrain->Backend();
        if (!tb.object || &terrain->gameObject().Root() == filter.root ||
            !(LayerBit(terrain->gameObject().layer) & mask))
          continue;
        btTransform inverse = tb.object->getWorldTransform().inverse();
        btTransform localFrom = inverse * from, localTo = inverse * to;
        btVector3 lo, hi, lo2, hi2;
        moving->getAabb(localFrom, lo, hi);
        moving->getAabb(localTo, lo2, hi2);
        lo.setMin(lo2);
        hi.setMax(hi2);
        btVector3 tlo, thi;
        tb.shape->getAabb(btTransform::getIdentity(), tlo, thi);
        if (lo.x() > thi.x() || hi.x() < tlo.x() || lo.z() > thi.z() || hi.z() < tlo.z() ||
            lo.y() > thi.y() || hi.y() < tlo.y())
          continue;
        TerrainSweep ground(localFrom, localTo, inverse.getBasis() * btDir, radius,
                            kind == Pass::Side ? halfStraight : 0.0f);
        ground.fraction = sweep.collider ? sweep.m_closestHitFraction : btScalar(1);
        static_cast<btConcaveShape*>(tb.shape.get())->processAllTriangles(&ground, lo, hi);
        if (ground.fraction < (sweep.collider ? sweep.m_closestHitFraction : btScalar(1)) &&
            ground.normal.length2() > 0) {
          sweep.m_closestHitFraction = ground.fraction;
          sweep.normal = tb.object->getWorldTransform().getBasis() * ground.normal;
          sweep.point = tb.object->getWorldTransform() * ground.point;
          sweep.collider = terrain;
        }
      }
      if (!sweep.collider) {
        centre += motion;
        break;
      }
      float travelled =
          std::clamp(float(sweep.m_closestHitFraction) * (length + skin) - skin, 0.0f, length);
      centre += dir * travelled;
      Vec3 normal = FromBt(sweep.normal);
      Vec3 point = FromBt(sweep.point);
      // Sideways only the contact counts (an edge higher than the step offset is a wall); going
      // down, the face under the contact decides (the top of a step met at its edge is ground).
      bool walkable = kind == Pass::Side   ? normal.y >= cosLimit
                      : kind == Pass::Down ? walkableAt(point, normal)
                                           : false;
      flags |= kind == Pass::Up                 ? kCollidedAbove
               : kind == Pass::Down || walkable ? kCollidedBelow
                                                : kCollidedSides;
      hits.push_back({this, sweep.collider, &sweep.collider->gameObject(), point, normal,
                      moveDirection, moveLength});
      Vec3 left = dir * (length - travelled);
      if (kind == Pass::Side && !walkable && point.y <= stepLimit) blockedLow = true;
      if (kind == Pass::Up) break;
      if (kind == Pass::Side) {
        // Steep ground is a wall to walking.
        if (!walkable) {
          normal.y = 0;
          if (SqrMagnitude(normal) < 1e-8f) break;
          normal = glm::normalize(normal);
        }
        motion = left - normal * glm::dot(left, normal);
        if (glm::dot(motion, wanted) <= 1e-6f) break;
      } else {
        if (walkable) break;  // walkable ground stops the fall
        motion = left - normal * glm::dot(left, normal);
        if (motion.y > 0) motion.y = 0;
      }
    }
    return centre - begin;
  };

  bool sideways = SqrMagnitude(horizontal) > 1e-12f;
  float stepUp = sideways && offset.y <= 0 && IsGrounded() ? std::max(0.0f, StepOffset) : 0.0f;
  float climbed = 0;
  if (offset.y > 0) climbed = pass(Vec3(0, offset.y, 0), Pass::Up).y;
  if (sideways) {
    // Walk at the current height first; only when something no higher than the step offset
    // blocks the way, go back and walk again lifted by the step offset.
    Vec3 before = centre;
    uint32_t flagsBefore = flags;
    std::size_t hitsBefore = hits.size();
    blockedLow = false;
    stepLimit = centre.y - EffectiveHeight() * 0.5f + stepUp;
    pass(horizontal, Pass::Side);
    if (blockedLow && stepUp > 0) {
      centre = before;
      flags = flagsBefore;
      hits.resize(hitsBefore);
      climbed += pass(Vec3(0, stepUp, 0), Pass::Up).y;
      pass(horizontal, Pass::Side);
      stepUp = climbed;
    } else {
      stepUp = 0;
    }
  }
  float drop = std::min(0.0f, offset.y) - std::min(climbed, stepUp);
  if (drop < 0) pass(Vec3(0, drop, 0), Pass::Down);

  place(centre);
  Vec3 end = centre - Center;
  go.SetPosition(end);
  be.position = go.Position();
  lastEnd = go.Position();
  velocity = dt > 0 ? (end - start) / dt : Vec3(0, 0, 0);
  collisionFlags = flags;

  // A move straight down that found ground and left the capsule in place is one at rest.
  bool atRest = offset.x == 0 && offset.z == 0 && offset.y < 0 && (flags & kCollidedBelow) &&
                !stuck && !hits.empty() && NearlySame(end, start);
  // The sweeps met each collider where the simulation last placed it: a collider moved since
  // (its pose is taken at the next step) may have been met where it no longer is.
  for (auto& hit : hits) {
    auto* contact = hit.collider ? &hit.collider->Backend() : nullptr;
    atRest = atRest && contact && contact->poseKnown &&
             hit.collider->gameObject().WorldTransformStamp() <= contact->poseClock;
  }
  if (atRest) {
    // The shape the simulation holds: fields changed but not yet built differ from it.
    for (auto& hit : hits) rest.push_back({hit.collider, hit.collider->Backend().shapeHash, hit});
    restOffset = offset;
    restClock = GameObject::TransformClock();
    restShape = ShapeHash();
    restLayer = go.layer;
    restRepeats = 0;
  }
  report(hits);
  return flags;
}

bool CharacterController::RepeatsRest(const Vec3& offset) const {
  constexpr int kRepeatsBeforeSweep = 9;
  if (rest.empty() || offset != restOffset || stuck || restRepeats >= kRepeatsBeforeSweep)
    return false;
  const GameObject& go = gameObject();
  if (go.layer != restLayer || go.WorldTransformStamp() > restClock || ShapeHash() != restShape)
    return false;
  for (const RestContact& contact : rest) {
    const Collider* c = contact.collider.Get();
    if (!c || !c->Enabled() || !c->IsRegistered() || !c->gameObject().ActiveInHierarchy() ||
        c->gameObject().WorldTransformStamp() > restClock || c->ShapeHash() != contact.shapeHash)
      return false;
  }
  return true;
}

}  // namespace kelto
