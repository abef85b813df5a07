#include "vehicles/wheel_alignment.h"

#include <cmath>
#include <optional>

#include "platform/animation/animator.h"
#include "platform/engine/game_object.h"
#include "platform/engine/time.h"
#include "platform/engine/world.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics.h"
#include "platform/physics/wheel_collider.h"
#include "vehicles/car_control.h"

namespace kelto {

namespace {

// Degrees per second of one revolution per minute.
constexpr float kDegreesPerRpmSecond = 6;

// The ground below the wheel: the nearest solid hit along the ray that is not part of the
// wheel's own car.
std::optional<RaycastHit> GroundBelow(const WheelCollider& wheel, const Vec3& from,
                                      const Vec3& down, float length) {
  const GameObject& car = wheel.gameObject().Root();
  for (const RaycastHit& hit : Physics::RaycastAll(from, down, length)) {
    if (!hit.collider || hit.collider->IsTrigger || hit.root == &car) continue;
    return hit;
  }
  return std::nullopt;
}

}  // namespace

void WheelAlignment::Describe(TypeBuilder<WheelAlignment>& type) {
  type.Field("CorrespondingCollider", &WheelAlignment::CorrespondingCollider)
      .Field("SlipPrefab", &WheelAlignment::SlipPrefab)
      .Field("SlipLifeTime", &WheelAlignment::SlipLifeTime)
      .Field("RotationValue", &WheelAlignment::RotationValue);
}

void WheelAlignment::OnFrame() {
  // The model's pose and its skid marks are only ever seen: a world whose poses nobody sees
  // (the headless runner's) spends neither the ground rays nor the marks on them.
  if (!GetWorld().Local<AnimationSettings>().writePoses) return;
  WheelCollider* wheel = CorrespondingCollider.Get();
  if (!wheel) return;
  GameObject& self = gameObject();
  const GameObject& anchor = wheel->gameObject();
  Vec3 centre = wheel->WorldCenter();
  Vec3 up = anchor.Up();
  if (auto ground = GroundBelow(*wheel, centre, -up, wheel->SuspensionDistance + wheel->Radius))
    self.SetPosition(ground->point + up * wheel->Radius);
  else
    self.SetPosition(centre - up * wheel->SuspensionDistance);
  self.SetRotation(anchor.Rotation() * Euler(RotationValue, wheel->SteerAngle, 0));
  RotationValue =
      std::fmod(RotationValue + wheel->Rpm() * kDegreesPerRpmSecond * Clock().deltaTime, 360.0f);

  WheelHit hit;
  if (SlipPrefab.IsSet() && IsSkidding(*wheel) && wheel->GetGroundHit(hit))
    if (GameObject* mark = GetWorld().Instantiate(SlipPrefab.name, hit.point, QuatIdentity))
      GetWorld().Destroy(mark, SlipLifeTime);
}

}  // namespace kelto
