/*
 * Models one wheel as a ray-cast spring with a tyre that pushes on a rigid body. Probe casts the
 * ray and stores the compression and contact; Simulate then reads them, advances the wheel's spin
 * and applies suspension and tyre forces. Probe therefore has to run first in each step, and
 * Simulate's groundedWheels is known only once the body's wheels have been probed. The spin, roll
 * angle and compression carry over from step to step, and the getters report what the last step
 * left.
 */
#include "platform/physics/wheel_collider.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/strings.h"
#include "platform/engine/world.h"
#include "platform/physics/collider.h"
#include "platform/physics/internal/backend.h"
#include "platform/physics/rigid_body.h"

namespace kelto {

using namespace physics_detail;

namespace {

// First solid hit below the wheel that is not part of its own body.
class GroundRay : public btCollisionWorld::ClosestRayResultCallback {
 public:
  GroundRay(const PhysicsWorld::Impl& impl, const btVector3& from, const btVector3& to, int bodyId,
            uint32_t mask)
      : ClosestRayResultCallback(from, to), impl(impl), bodyId(bodyId), mask(mask) {
    // Selects Bullet's GJK convex cast for rays against convex shapes, in place of its default
    // subsimplex cast.
    m_flags = btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
  }

  // Coarse filter per object: drops those without contact response and the wheel's own body,
  // matched by the id in user index 2. The base class's group and mask test is not used.
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (!object->hasContactResponse() || object->getUserIndex2() == bodyId) return false;
    return (proxy->m_collisionFilterGroup & int(mask)) != 0;
  }
  // Fine filter per hit. For a compound shape Bullet passes the child's index in m_triangleIndex,
  // so the layer of the very collider hit is tested. Returning the unchanged fraction rejects a
  // hit without shortening the ray, so ground behind it can still be found.
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
    int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    Collider* c = impl.ColliderOf(r.m_collisionObject, child);
    if (!c || !(LayerBit(c->gameObject().layer) & mask)) return m_closestHitFraction;
    collider = c;
    return ClosestRayResultCallback::addSingleResult(r, normalInWorld);
  }

  const PhysicsWorld::Impl& impl;
  int bodyId;
  uint32_t mask;
  Collider* collider = nullptr;
};

// The warning key holds only the input's name, so wheels with the same bad input share one key.
float Sanitised(PhysicsWorld& physics, const GameObject& go, float value, const char* what) {
  if (std::isfinite(value)) return value;
  physics.WarnOnce(Cat("wheel:", what), Cat("[Physics] WheelCollider on \"", go.name, "\": ", what,
                                            " is NaN or infinite; treated as 0."));
  return 0;
}

}  // namespace

void WheelCollider::Describe(TypeBuilder<WheelCollider>& type) {
  type.Field("Center", &WheelCollider::Center)
      .Field("Radius", &WheelCollider::Radius)
      .Field("SuspensionDistance", &WheelCollider::SuspensionDistance)
      .Field("Spring", &WheelCollider::Spring)
      .Field("Damper", &WheelCollider::Damper)
      .Field("Mass", &WheelCollider::Mass)
      .Field("ForwardGrip", &WheelCollider::ForwardGrip)
      .Field("SidewaysGrip", &WheelCollider::SidewaysGrip)
      .Field("MotorTorque", &WheelCollider::MotorTorque)
      .Field("BrakeTorque", &WheelCollider::BrakeTorque)
      .Field("SteerAngle", &WheelCollider::SteerAngle);
}

void WheelCollider::OnEnable() {
  PhysicsWorld::Of(GetWorld()).Internal().AddWheel(*this);
}

void WheelCollider::OnDisable() {
  if (auto* physics = GetWorld().FindLocal<PhysicsWorld>()) physics->Internal().RemoveWheel(*this);
  // Keeps GetGroundHit and GetWorldPose from reporting the old contact while the wheel is
  // disabled.
  grounded = false;
}

float WheelCollider::Rpm() const {
  // 60 / 2π turns rad/s into turns per minute: 10 rad/s is about 95.5.
  return angularVelocity * 60.0f / 6.2831853f;
}

bool WheelCollider::GetGroundHit(WheelHit& out) const {
  if (!grounded) return false;
  out = hit;
  return true;
}

Vec3 WheelCollider::WorldCenter() const {
  return gameObject().TransformPoint(Center);
}

// A body counts only once its backend is registered; until then the wheel acts as unattached.
RigidBody* WheelCollider::AttachedRigidbody() const {
  RigidBody* body = gameObject().GetComponentInParent<RigidBody>();
  return body && body->Backend()->registered ? body : nullptr;
}

// The wheel hangs below its anchor by the unused travel: 0.3 m of suspension compressed by 0.1 m
// puts it 0.2 m down. In the air it hangs at full extension.
void WheelCollider::GetWorldPose(Vec3& position, Quat& rotation) const {
  float travel = std::max(0.0f, SuspensionDistance) - (grounded ? compression : 0.0f);
  position = WorldCenter() - gameObject().Up() * travel;
  rotation = gameObject().Rotation() * Euler(rollAngle, SteerAngle, 0);
}

bool WheelCollider::Probe(RigidBody& body) {
  auto* physics = GetWorld().FindLocal<PhysicsWorld>();
  if (!physics) return false;
  // The floor keeps the radius above zero; Simulate applies the same one because it divides by the
  // radius.
  float radius = std::isfinite(Radius) ? std::max(Radius, 0.01f) : 0.01f;
  float travel = std::isfinite(SuspensionDistance) ? std::max(SuspensionDistance, 0.0f) : 0.0f;
  Vec3 anchor = WorldCenter();
  Vec3 down = -gameObject().Up();
  // The ray ends at the tyre's lowest point at full extension, 0.7 m down with the default sizes.
  btVector3 from = ToBt(anchor), to = ToBt(anchor + down * (travel + radius));
  PhysicsWorld::Impl& impl = physics->Internal();
  GroundRay ray(impl, from, to, body.Backend()->id,
                physics->CollisionMaskOf(body.gameObject().layer));
  impl.world.rayTest(from, to, ray);
  // Saved before it is overwritten, as the damper in Simulate needs the change between two steps.
  lastCompression = compression;
  if (!ray.hasHit() || !ray.collider) {
    grounded = false;
    compression = 0;
    hadContact = false;
    return false;
  }
  // With radius 0.4 and travel 0.3, a fraction of 0.8 is 0.56 m, so 0.16 m of travel is left and
  // compression is 0.14. Ground closer than the radius counts as full compression, never more.
  float distance = float(ray.m_closestHitFraction) * (travel + radius);
  compression = travel - std::clamp(distance - radius, 0.0f, travel);
  grounded = true;
  hit.point = FromBt(ray.m_hitPointWorld);
  hit.normal = Normalized(FromBt(ray.m_hitNormalWorld));
  hit.collider = ray.collider;
  return true;
}

void WheelCollider::Simulate(RigidBody& body, float dt, int groundedWheels) {
  auto* physics = GetWorld().FindLocal<PhysicsWorld>();
  // A step of zero length would divide by zero in the damper and tyre formulas.
  if (!physics || dt <= 0) return;
  GameObject& go = gameObject();
  float motor = Sanitised(*physics, go, MotorTorque, "MotorTorque");
  float brake = std::abs(Sanitised(*physics, go, BrakeTorque, "BrakeTorque"));
  float steer = Sanitised(*physics, go, SteerAngle, "SteerAngle");
  float radius = std::isfinite(Radius) ? std::max(Radius, 0.01f) : 0.01f;
  float mass = std::isfinite(Mass) ? std::max(Mass, 0.1f) : 0.1f;
  // Inertia of a solid disc: 20 kg at 0.4 m gives 1.6 kg m².
  float inertia = 0.5f * mass * radius * radius;

  // The wheel's own spin: the motor drives it, the brake holds it towards standstill.
  angularVelocity += motor / inertia * dt;
  // The most spin the brake can take off in this step. Less spin than that becomes exactly 0, so
  // the brake cannot turn the wheel backwards: with 2 rad/s of braking, 10 becomes 8 and 1.5
  // becomes 0.
  float braking = brake / inertia * dt;
  angularVelocity = std::abs(angularVelocity) <= braking
                        ? 0.0f
                        : angularVelocity - std::copysign(braking, angularVelocity);

  if (!grounded) {
    hit.force = hit.forwardSlip = hit.sidewaysSlip = 0;
    angularVelocity *= 1.0f - std::min(1.0f, 0.2f * dt);  // bearing friction in the air
    rollAngle = std::fmod(rollAngle + angularVelocity * Rad2Deg * dt, 360.0f);
    return;
  }

  Vec3 up = go.Up();
  Vec3 forward = AngleAxis(steer, up) * go.Forward();
  Vec3 n = hit.normal;
  // Projected onto the ground plane, so that the tyre forces run along the surface even on a
  // slope.
  Vec3 along = Normalized(forward - n * glm::dot(forward, n));
  Vec3 across = Normalized(glm::cross(n, along));
  hit.forwardDir = along;
  hit.sidewaysDir = across;

  Vec3 v = body.GetPointVelocity(hit.point);
  float vLong = glm::dot(v, along), vLat = glm::dot(v, across);
  if (body.IsKinematic) {
    // Moved from outside: the wheel just rolls along.
    angularVelocity = vLong / radius;
    hit.force = 0;
    hit.forwardSlip = 0;
    hit.sidewaysSlip = vLat;
    rollAngle = std::fmod(rollAngle + angularVelocity * Rad2Deg * dt, 360.0f);
    return;
  }

  // On the first step of a contact lastCompression is still 0, and the difference would act as a
  // huge speed: 0.1 m in 0.02 s is 5 m/s, or 22500 N at the default damper.
  float rate = hadContact ? (compression - lastCompression) / dt : 0.0f;
  float spring = std::isfinite(Spring) ? Spring : 0.0f;
  float damper = std::isfinite(Damper) ? Damper : 0.0f;
  // A fast rebound makes the damper term negative; the floor stops the suspension from pulling the
  // body down.
  float load = std::max(0.0f, spring * compression + damper * rate);
  hadContact = true;

  // Tyre forces that would cancel the patch's slip within this step, for the wheel's share of
  // the body's mass, limited by grip × load on a friction ellipse.
  float share = std::max(body.Mass, 0.01f) / float(std::max(1, groundedWheels));
  float slip = angularVelocity * radius - vLong;
  // A force F changes the rim speed by F·r²/inertia·dt and the body's speed by F/share·dt, and
  // both close the slip. For slip 1 m/s, r 0.4, inertia 1.6, share 300 kg and dt 0.02 this gives
  // about 484 N.
  float longitudinal = slip / (dt * (radius * radius / inertia + 1.0f / share));
  // The factor 0.5 takes out half of the sideways speed per step.
  float lateral = -vLat * share / dt * 0.5f;
  float maxLong = std::max(0.0f, ForwardGrip) * load;
  float maxLat = std::max(0.0f, SidewaysGrip) * load;
  // How far the wanted force lies outside the ellipse. Demands of 3 and 4 times their limits give
  // 5, and are cut to 0.6 and 0.8 of them. An axis without grip gets a huge term instead of a
  // division by zero.
  float usage = std::sqrt(
      (maxLong > 0 ? longitudinal * longitudinal / (maxLong * maxLong)
                   : (longitudinal != 0 ? 1e9f : 0.0f)) +
      (maxLat > 0 ? lateral * lateral / (maxLat * maxLat) : (lateral != 0 ? 1e9f : 0.0f)));
  if (usage > 1) {
    longitudinal /= usage;
    lateral /= usage;
  }
  // The ground's reaction on the spin; it has to use the force after the grip limit.
  angularVelocity -= longitudinal * radius / inertia * dt;

  body.AddForceAtPosition(up * load, hit.point);
  // Tyre forces act at the wheel's centre, which keeps them from rolling the body over.
  Vec3 centre = hit.point + n * radius;
  body.AddForceAtPosition(along * longitudinal + across * lateral, centre);

  hit.force = load;
  hit.forwardSlip = slip;
  hit.sidewaysSlip = vLat;
  rollAngle = std::fmod(rollAngle + angularVelocity * Rad2Deg * dt, 360.0f);
}

}  // namespace kelto
