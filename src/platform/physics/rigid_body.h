#pragma once
// A rigid body: gives its object (and the colliders on it and its descendants, down to the next
// body) mass and motion. Units: kg, m/s, rad/s, newtons; see physics.h for the step.
//
// Dynamic bodies are moved by the simulation and write their pose to the object after every
// step. Kinematic bodies (IsKinematic) follow their object and push dynamic ones. The public
// fields may be changed at any time; they take effect at the next step.
//
// Centre of mass: by default the volume-weighted centre of the body's colliders; SetCenterOfMass
// fixes it (local to the object, unscaled axes) until ResetCenterOfMass.
//
// Forces queue until the next step (ForceMode::Force and Acceleration act over that step;
// Impulse and VelocityChange change the velocity at once). A force, position or velocity that
// is not finite is logged once and ignored. Nothing happens while the body is disabled.
#include <memory>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/math.h"

namespace kelto {

namespace physics_detail {
struct BodyBackend;
}

enum class ForceMode { Force, Acceleration, Impulse, VelocityChange };

class RigidBody : public Component {
  KELTO_COMPONENT(RigidBody, Component)
 public:
  static void Describe(TypeBuilder<RigidBody>& type);
  RigidBody();
  ~RigidBody() override;

  float Mass = 1;
  float Drag = 0;  // linear: velocity shrinks by 1 / (1 + Drag × dt) per step
  float AngularDrag = 0.05f;
  bool UseGravity = true;
  bool IsKinematic = false;

  Vec3 Velocity() const;
  void SetVelocity(const Vec3& velocity);
  Vec3 AngularVelocity() const;  // radians per second, world axes
  void SetAngularVelocity(const Vec3& velocity);
  // Velocity of a point fixed to the body (world space).
  Vec3 GetPointVelocity(const Vec3& worldPoint) const;

  Vec3 CenterOfMass() const;  // local
  Vec3 WorldCenterOfMass() const;
  void SetCenterOfMass(const Vec3& local);
  void ResetCenterOfMass();

  void AddForce(const Vec3& force, ForceMode mode = ForceMode::Force);
  void AddRelativeForce(const Vec3& localForce, ForceMode mode = ForceMode::Force);
  void AddForceAtPosition(const Vec3& force, const Vec3& worldPosition,
                          ForceMode mode = ForceMode::Force);
  void AddTorque(const Vec3& torque, ForceMode mode = ForceMode::Force);
  // A push away from `position` that falls off linearly to nothing at `radius` (a radius of 0
  // reaches everywhere at full force). The upward modifier lowers the centre of the push by
  // that many metres, which lifts what it throws.
  void AddExplosionForce(float force, const Vec3& position, float radius, float upwardsModifier = 0,
                         ForceMode mode = ForceMode::Force);

  // Teleports the body (and its object) at once, keeping its velocity.
  void SetPose(const Vec3& position, const Quat& rotation);
  bool IsSleeping() const;
  void WakeUp();
  void Sleep();

  void OnEnable() override;
  void OnDisable() override;

  // Module-internal.
  physics_detail::BodyBackend* Backend() const { return backend.get(); }

 private:
  friend class PhysicsWorld;
  std::unique_ptr<physics_detail::BodyBackend> backend;
  bool explicitCenterOfMass = false;
  Vec3 centerOfMass{0, 0, 0};
};

}  // namespace kelto
