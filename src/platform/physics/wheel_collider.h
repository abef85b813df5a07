#pragma once
// A wheel of a rigid body: a ray-cast suspension with a tyre, simulated every physics step
// before the body moves (physics.h). Put it on a child of the body's object, its axes the car's
// (forward along +z, up along +y); SteerAngle turns the tyre about the wheel object's up axis.
//
// Suspension: a ray from the wheel's anchor (Center) straight down the object's -y, of length
// SuspensionDistance + Radius. The spring pushes with Spring × compression + Damper ×
// compression speed (never pulls), where compression is 0 at full extension.
// Tyre: the wheel spins with its own inertia (Mass, Radius); MotorTorque speeds it up,
// BrakeTorque slows it towards standstill. Grip is limited by ForwardGrip and SidewaysGrip ×
// the suspension force, shared as a friction circle: up to that limit the tyre removes the slip
// of the contact patch within one step.
//
// Units: metres, kilograms, newton metres, newtons per metre (spring), newton seconds per metre
// (damper), degrees (steering), revolutions per minute. Slips are in metres per second: forward
// slip is the wheel's rim speed minus the ground speed along the tyre, sideways slip the ground
// speed across it. Inputs that are not finite are logged once and treated as zero.
#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/math.h"

namespace kelto {

class Collider;
class RigidBody;

struct WheelHit {
  Vec3 point{0, 0, 0};
  Vec3 normal{0, 0, 0};
  Vec3 forwardDir{0, 0, 0};
  Vec3 sidewaysDir{0, 0, 0};
  float force = 0;  // suspension force, newtons
  float forwardSlip = 0;
  float sidewaysSlip = 0;
  Collider* collider = nullptr;
};

class WheelCollider : public Component {
  KELTO_COMPONENT(WheelCollider, Component)
 public:
  static void Describe(TypeBuilder<WheelCollider>& type);

  Vec3 Center{0, 0, 0};
  float Radius = 0.4f;
  float SuspensionDistance = 0.3f;
  float Spring = 35000;
  float Damper = 4500;
  float Mass = 20;
  float ForwardGrip = 1.0f;
  float SidewaysGrip = 1.0f;
  float MotorTorque = 0;
  float BrakeTorque = 0;
  float SteerAngle = 0;

  float Rpm() const;
  bool IsGrounded() const { return grounded; }
  // The last step's contact; false (hit untouched) while the wheel is in the air.
  bool GetGroundHit(WheelHit& hit) const;
  // Where the wheel is: its centre on the suspension and its rotation (steering and roll).
  void GetWorldPose(Vec3& position, Quat& rotation) const;
  // Anchor of the suspension in world space (Center transformed).
  Vec3 WorldCenter() const;
  RigidBody* AttachedRigidbody() const;

  void OnEnable() override;
  void OnDisable() override;

  // Module-internal: one step of the wheel, applying its forces to `body`.
  void Simulate(RigidBody& body, float dt, int groundedWheels);
  // Module-internal: finds the ground; true when touching.
  bool Probe(RigidBody& body);

 private:
  float angularVelocity = 0;  // rad/s
  float rollAngle = 0;        // degrees
  float compression = 0;
  float lastCompression = 0;
  bool grounded = false;
  bool hadContact = false;
  WheelHit hit;
};

}  // namespace kelto
