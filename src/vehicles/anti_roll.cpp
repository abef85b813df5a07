/*
 * Compares the suspension travel of two wheels each physics step and turns the difference into a
 * pair of opposite forces on the body they share.
 */
#include "vehicles/anti_roll.h"

#include "platform/engine/game_object.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/wheel_collider.h"

namespace kelto {

void AntiRoll::Describe(TypeBuilder<AntiRoll>& type) {
  type.Field("WheelL", &AntiRoll::WheelL)
      .Field("WheelR", &AntiRoll::WheelR)
      .Field("antiRoll", &AntiRoll::antiRoll);
}

float AntiRoll::Travel(const WheelCollider& wheel) {
  WheelHit hit;
  // A wheel without contact, or without any suspension length to divide by, counts as fully
  // extended.
  if (!wheel.GetGroundHit(hit) || wheel.SuspensionDistance <= 0) return 1;
  // In wheel space the contact lies below the centre, so y is negative. Contact at -0.5, radius
  // 0.4 and suspension 0.2 give a travel of 0.5.
  Vec3 local = wheel.gameObject().InverseTransformPoint(hit.point);
  return (-local.y - wheel.Radius) / wheel.SuspensionDistance;
}

void AntiRoll::OnFixedStep() {
  WheelCollider* left = WheelL.Get();
  WheelCollider* right = WheelR.Get();
  RigidBody* body = left ? left->AttachedRigidbody() : nullptr;
  if (!left || !right || !body || body->IsKinematic) return;
  // Travels of 0.25 left and 0.75 right at stiffness 5000 give -2500: the compressed left side is
  // pushed up and the right side down.
  float force = (Travel(*left) - Travel(*right)) * antiRoll;
  // An airborne wheel still shapes the force through its travel of 1, but the body is not pushed
  // at that wheel.
  if (left->IsGrounded())
    body->AddForceAtPosition(left->gameObject().Up() * -force, left->gameObject().Position());
  if (right->IsGrounded())
    body->AddForceAtPosition(right->gameObject().Up() * force, right->gameObject().Position());
}

}  // namespace kelto
