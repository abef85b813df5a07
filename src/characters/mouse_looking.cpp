/*
 * Turns mouse movement into a rotation about the one the object had on start. Movement and sway
 * add up in target angles, the smoothed angles chase those targets, and the result is clamped and
 * applied once per frame. Stun and Holdbreath only set values that the following frames let decay
 * or approach.
 */
#include "characters/mouse_looking.h"

#include <cmath>

#include "platform/engine/game_object.h"
#include "platform/engine/random.h"
#include "platform/engine/time.h"
#include "platform/engine/world.h"
#include "platform/input/input.h"

namespace kelto {

float ClampAngle(float angle, float min, float max) {
  // One wrap only: 370 becomes 10, but 800 becomes 440 and is then cut to max.
  if (angle < -360) angle += 360;
  if (angle > 360) angle -= 360;
  return Clamp(angle, min, max);
}

void MouseLooking::Describe(TypeBuilder<MouseLooking>& type) {
  type.Field("sensitivityX", &MouseLooking::sensitivityX)
      .Field("sensitivityY", &MouseLooking::sensitivityY)
      .Field("minimumX", &MouseLooking::minimumX)
      .Field("maximumX", &MouseLooking::maximumX)
      .Field("minimumY", &MouseLooking::minimumY)
      .Field("maximumY", &MouseLooking::maximumY)
      .Field("delayMouse", &MouseLooking::delayMouse)
      .Field("noiseX", &MouseLooking::noiseX)
      .Field("noiseY", &MouseLooking::noiseY)
      .Field("Noise", &MouseLooking::Noise)
      .Field("stunY", &MouseLooking::stunY)
      .Field("breathHolderValtarget", &MouseLooking::breathHolderValtarget)
      .Field("breathHolderVal", &MouseLooking::breathHolderVal)
      .Message("Holdbreath", &MouseLooking::Holdbreath)
      .Message("Stun", &MouseLooking::Stun);
}

void MouseLooking::OnStart() {
  originalRotation = gameObject().LocalRotation();
}

void MouseLooking::OnFrame() {
  Input& input = GetWorld().Local<Input>();
  Look(input.GetAxis("Mouse X"), input.GetAxis("Mouse Y"));
}

void MouseLooking::Look(float mouseX, float mouseY) {
  sensitivityY = sensitivityX;
  // Loses a twentieth per frame and decays before use, so a kick of 20 first shows as 19.
  stunY += (0 - stunY) / 20;

  if (Noise) {
    Random& random = GetWorld().Local<Random>();
    float t = float(Clock().time);
    float targetX = noiseX * std::cos(t) * float(random.Range(-10, 10)) / 5;
    float targetY = noiseY * std::sin(t) * float(random.Range(-10, 10)) / 5;
    noiseXtemp += (targetX - noiseXtemp) / 100;
    noiseYtemp += (targetY - noiseYtemp) / 100;
  }

  rotationXtemp += mouseX * sensitivityX + noiseXtemp * breathHolderVal;
  rotationYtemp += mouseY * sensitivityY + noiseYtemp * breathHolderVal;
  // With a delay of 3 and a target of 9, the angle goes 0, 3, 5. Zero or less counts as 1, which
  // avoids the division by zero and reaches the target at once.
  float delay = delayMouse > 0 ? delayMouse : 1;
  rotationX += (rotationXtemp - rotationX) / delay;
  rotationY += (rotationYtemp - rotationY) / delay;

  if (rotationX >= 360 || rotationX <= -360) {
    // Angle and target restart together; resetting one alone would make the smoothing sweep
    // through the difference.
    rotationX = 0;
    rotationXtemp = 0;
  }
  rotationX = ClampAngle(rotationX, minimumX, maximumX);
  rotationY = ClampAngle(rotationY, minimumY, maximumY);
  // The target is held as well, or movement past the limit would pile up and have to be undone
  // before the view turned back.
  rotationYtemp = ClampAngle(rotationYtemp, minimumY, maximumY);

  Quat yaw = AngleAxis(rotationX, Vector3::Up);
  Quat pitch = AngleAxis(rotationY + stunY, Vector3::Left);
  gameObject().SetLocalRotation(originalRotation * yaw * pitch);

  breathHolderVal += (breathHolderValtarget - breathHolderVal) / 10;
}

}  // namespace kelto
