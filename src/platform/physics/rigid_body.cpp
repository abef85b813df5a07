/*
 * Puts a component face on a Bullet body: getters read the simulated body, setters and forces
 * write to it. The Bullet body lives in the backend and counts only while registered, which
 * enabling and disabling control through the PhysicsWorld. Most calls therefore start by fetching
 * the live body and do nothing, or return zero, without one; those that push it also refuse
 * kinematic bodies and non-finite input, then wake it. Forces first bring the backend's mass up to
 * date, since two of the modes scale by it.
 */
#include "platform/physics/rigid_body.h"

#include <cmath>

#include "platform/engine/strings.h"
#include "platform/engine/world.h"
#include "platform/physics/internal/backend.h"

namespace kelto {

using namespace physics_detail;

// The centre of mass is not among the described fields; it is changed through its own methods,
// which also rebuild the body.
void RigidBody::Describe(TypeBuilder<RigidBody>& type) {
  type.Field("Mass", &RigidBody::Mass)
      .Field("Drag", &RigidBody::Drag)
      .Field("AngularDrag", &RigidBody::AngularDrag)
      .Field("UseGravity", &RigidBody::UseGravity)
      .Field("IsKinematic", &RigidBody::IsKinematic);
}

// Constructor and destructor are defined here because the header only forward-declares
// BodyBackend, and the unique_ptr needs the full type to create and delete it.
RigidBody::RigidBody() : backend(std::make_unique<BodyBackend>()) {}
RigidBody::~RigidBody() = default;

void RigidBody::OnEnable() {
  PhysicsWorld::Of(GetWorld()).Internal().AddBody(*this);
}

void RigidBody::OnDisable() {
  // Looks the physics world up without assuming there is one; with none, there is nothing to be
  // removed from.
  if (auto* physics = GetWorld().FindLocal<PhysicsWorld>()) physics->Internal().RemoveBody(*this);
}

namespace {
// The one gate to the Bullet body: null unless it is registered, so callers need no separate test
// for a disabled component.
btRigidBody* Live(const RigidBody& body) {
  auto* bb = body.Backend();
  return bb && bb->registered ? bb->body.get() : nullptr;
}

// Forces use the mass as it is now, even when the field changed since the last step.
btRigidBody* LiveWithMass(RigidBody& body) {
  btRigidBody* rb = Live(body);
  if (rb)
    if (auto* physics = body.GetWorld().FindLocal<PhysicsWorld>())
      physics->Internal().SyncMass(body);
  return rb;
}

// Checks a vector handed in by game code; false (logged once) when it is not finite.
bool CheckInput(const RigidBody& body, const Vec3& v, const char* what) {
  if (IsFinite(v)) return true;
  // The key holds the kind of input but not the object, so a second body with the same kind of bad
  // value shares the first one's warning. The input is refused even when there is no physics world
  // to log through.
  if (auto* physics = body.GetWorld().FindLocal<PhysicsWorld>())
    physics->WarnOnce(Cat("body-input:", what), Cat("[Physics] A NaN or infinite ", what, " for \"",
                                                    body.gameObject().name, "\" was ignored."));
  return false;
}
}  // namespace

Vec3 RigidBody::Velocity() const {
  auto* rb = Live(*this);
  return rb ? FromBt(rb->getLinearVelocity()) : Vec3(0, 0, 0);
}

void RigidBody::SetVelocity(const Vec3& velocity) {
  auto* rb = Live(*this);
  // Tests the backend's kinematic flag, not the public field, so a change to IsKinematic counts
  // here once the backend has taken it over. Input is checked last, so a bad value for a disabled
  // body is not logged.
  if (!rb || backend->kinematic || !CheckInput(*this, velocity, "velocity")) return;
  rb->setLinearVelocity(ToBt(velocity));
  // Setting a velocity does not wake a Bullet body, and a sleeping one would not move.
  rb->activate();
}

Vec3 RigidBody::AngularVelocity() const {
  auto* rb = Live(*this);
  return rb ? FromBt(rb->getAngularVelocity()) : Vec3(0, 0, 0);
}

void RigidBody::SetAngularVelocity(const Vec3& velocity) {
  auto* rb = Live(*this);
  if (!rb || backend->kinematic || !CheckInput(*this, velocity, "angular velocity")) return;
  rb->setAngularVelocity(ToBt(velocity));
  rb->activate();
}

Vec3 RigidBody::GetPointVelocity(const Vec3& worldPoint) const {
  auto* rb = Live(*this);
  if (!rb || !IsFinite(worldPoint)) return Vec3(0, 0, 0);
  // Bullet wants the offset from the centre of mass, in world axes, and returns v + ω × offset. At
  // rest with ω = (0, 2, 0), a point at offset (1, 0, 0) moves at (0, 0, -2).
  return FromBt(rb->getVelocityInLocalPoint(ToBt(worldPoint) - rb->getCenterOfMassPosition()));
}

Vec3 RigidBody::CenterOfMass() const {
  return centerOfMass;
}

Vec3 RigidBody::WorldCenterOfMass() const {
  if (auto* rb = Live(*this)) return FromBt(rb->getCenterOfMassPosition());
  // Without a live body the object's pose gives the answer; scale is left out because the local
  // centre uses unscaled axes.
  return gameObject().Position() + gameObject().Rotation() * centerOfMass;
}

void RigidBody::SetCenterOfMass(const Vec3& local) {
  if (!CheckInput(*this, local, "centre of mass")) return;
  explicitCenterOfMass = true;
  centerOfMass = local;
  if (Live(*this)) PhysicsWorld::Of(GetWorld()).Internal().RebuildBody(*this);
}

void RigidBody::ResetCenterOfMass() {
  explicitCenterOfMass = false;
  if (Live(*this)) PhysicsWorld::Of(GetWorld()).Internal().RebuildBody(*this);
}

void RigidBody::AddForce(const Vec3& force, ForceMode mode) {
  auto* rb = LiveWithMass(*this);
  if (!rb || backend->kinematic || !CheckInput(*this, force, "force")) return;
  btVector3 f = ToBt(force);
  float mass = backend->mass;
  // Bullet divides by the mass, so multiplying first cancels it. With mass 4, an Acceleration of 3
  // becomes a force of 12, and a VelocityChange of 2 an impulse of 8.
  switch (mode) {
    case ForceMode::Force: rb->applyCentralForce(f); break;
    case ForceMode::Acceleration: rb->applyCentralForce(f * mass); break;
    case ForceMode::Impulse: rb->applyCentralImpulse(f); break;
    case ForceMode::VelocityChange: rb->applyCentralImpulse(f * mass); break;
  }
  rb->activate();
}

void RigidBody::AddRelativeForce(const Vec3& localForce, ForceMode mode) {
  AddForce(gameObject().Rotation() * localForce, mode);
}

void RigidBody::AddForceAtPosition(const Vec3& force, const Vec3& worldPosition, ForceMode mode) {
  auto* rb = LiveWithMass(*this);
  if (!rb || backend->kinematic || !CheckInput(*this, force, "force") ||
      !CheckInput(*this, worldPosition, "force position"))
    return;
  btVector3 f = ToBt(force);
  // The lever arm starts at the centre of mass, and Bullet adds the torque arm × force: 10 along z
  // at 1 along x turns the body by -10 about y.
  btVector3 arm = ToBt(worldPosition) - rb->getCenterOfMassPosition();
  float mass = backend->mass;
  switch (mode) {
    case ForceMode::Force: rb->applyForce(f, arm); break;
    case ForceMode::Acceleration: rb->applyForce(f * mass, arm); break;
    case ForceMode::Impulse: rb->applyImpulse(f, arm); break;
    case ForceMode::VelocityChange: rb->applyImpulse(f * mass, arm); break;
  }
  rb->activate();
}

void RigidBody::AddTorque(const Vec3& torque, ForceMode mode) {
  auto* rb = Live(*this);
  if (!rb || backend->kinematic || !CheckInput(*this, torque, "torque")) return;
  btVector3 t = ToBt(torque);
  switch (mode) {
    case ForceMode::Force:
    case ForceMode::Acceleration: rb->applyTorque(t); break;
    case ForceMode::Impulse:
    case ForceMode::VelocityChange: rb->applyTorqueImpulse(t); break;
  }
  rb->activate();
}

void RigidBody::AddExplosionForce(float force, const Vec3& position, float radius,
                                  float upwardsModifier, ForceMode mode) {
  if (!std::isfinite(force) || !std::isfinite(radius) || !std::isfinite(upwardsModifier)) {
    // Passes a NaN vector on purpose, to get the shared once-only warning for a bad scalar.
    CheckInput(*this, Vec3(NAN), "explosion");
    return;
  }
  if (!Live(*this) || !CheckInput(*this, position, "explosion position")) return;
  Vec3 centre = WorldCenterOfMass();
  float distance = Distance(centre, position);
  if (radius > 0 && distance > radius) return;
  // Only the direction uses the lowered point; the distance above is measured from the real
  // position, so the modifier leaves the strength alone.
  Vec3 from = position - Vec3(0, upwardsModifier, 0);
  Vec3 direction = Normalized(centre - from);
  // A centre exactly on the lowered point has no direction, so the push goes up.
  if (SqrMagnitude(direction) == 0) direction = Vector3::Up;
  // With radius 10 and distance 4, 0.6 of the force is left.
  float falloff = radius > 0 ? 1 - distance / radius : 1;
  AddForce(direction * (force * falloff), mode);
}

void RigidBody::SetPose(const Vec3& position, const Quat& rotation) {
  if (!CheckInput(*this, position, "position")) return;
  gameObject().SetPositionAndRotation(position, rotation);
  // The next step sees the object away from where the body left it and teleports the body.
}

bool RigidBody::IsSleeping() const {
  auto* rb = Live(*this);
  return rb && !backend->kinematic && !rb->isActive();
}

void RigidBody::WakeUp() {
  // The forced form also activates bodies flagged kinematic, which plain activate() skips.
  if (auto* rb = Live(*this)) rb->activate(true);
}

void RigidBody::Sleep() {
  auto* rb = Live(*this);
  if (!rb || backend->kinematic) return;
  // Clears the motion first, so that a later wake-up starts from rest instead of resuming the old
  // velocity.
  rb->setLinearVelocity(btVector3(0, 0, 0));
  rb->setAngularVelocity(btVector3(0, 0, 0));
  rb->setActivationState(ISLAND_SLEEPING);
}

}  // namespace kelto
