/*
 * Accumulates aim input into yaw and pitch, then places the camera from them once per late frame.
 * Aim moves nothing itself, so several calls in one frame simply add up.
 */
#include "characters/orbit_camera.h"

#include "characters/mouse_looking.h"
#include "platform/engine/game_object.h"

namespace kelto {

namespace {
// The aim input is scaled as one frame of a 50 Hz step.
constexpr float kAimStep = 0.02f;
}  // namespace

void OrbitCamera::Describe(TypeBuilder<OrbitCamera>& type) {
  type.Field("Target", &OrbitCamera::Target)
      .Field("distance", &OrbitCamera::distance)
      .Field("xSpeed", &OrbitCamera::xSpeed)
      .Field("ySpeed", &OrbitCamera::ySpeed)
      .Field("yMinLimit", &OrbitCamera::yMinLimit)
      .Field("yMaxLimit", &OrbitCamera::yMaxLimit)
      .Field("distanceMin", &OrbitCamera::distanceMin)
      .Field("distanceMax", &OrbitCamera::distanceMax);
}

void OrbitCamera::OnStart() {
  Vec3 angles = gameObject().EulerAngles();
  // Yaw is the turn about the y axis and pitch the one about x, hence the swap.
  x = angles.y;
  y = angles.x;
}

void OrbitCamera::Aim(Vec2 direction) {
  // At distance 5 and speed 120, an input of 1 adds 12 degrees of yaw, against 2.4 of pitch below.
  x += direction.x * xSpeed * distance * kAimStep;
  y -= direction.y * ySpeed * kAimStep;
}

void OrbitCamera::OnLateFrame() {
  GameObject* target = Target.Get();
  if (!target) return;
  y = ClampAngle(y, yMinLimit, yMaxLimit);
  Quat rotation = Euler(y, x, 0);
  gameObject().SetRotation(rotation);
  gameObject().SetPosition(rotation * Vec3(0, 0, -distance) + target->Position());
}

}  // namespace kelto
