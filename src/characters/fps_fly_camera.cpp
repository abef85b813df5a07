/*
 * Flies a free camera from the keyboard and mouse: each frame it moves along its current facing,
 * then adds the mouse input to two angles and rebuilds its rotation from them.
 */
#include "characters/fps_fly_camera.h"

#include "characters/mouse_looking.h"
#include "platform/engine/game_object.h"
#include "platform/engine/math.h"
#include "platform/engine/world.h"
#include "platform/input/input.h"

namespace kelto {

void FPSFlyCamera::Describe(TypeBuilder<FPSFlyCamera>& type) {
  type.Field("Speed", &FPSFlyCamera::Speed)
      .Field("sensitivityX", &FPSFlyCamera::sensitivityX)
      .Field("sensitivityY", &FPSFlyCamera::sensitivityY)
      .Field("minimumX", &FPSFlyCamera::minimumX)
      .Field("maximumX", &FPSFlyCamera::maximumX)
      .Field("minimumY", &FPSFlyCamera::minimumY)
      .Field("maximumY", &FPSFlyCamera::maximumY);
}

void FPSFlyCamera::OnFrame() {
  Fly(Clock().deltaTime);
}

void FPSFlyCamera::Fly(float frameTime) {
  Input& input = GetWorld().Local<Input>();
  GameObject& self = gameObject();
  // Uses the multiplier set further down on the previous frame, so Shift takes effect one frame
  // after it is pressed.
  float step = Speed * speedmult * frameTime;
  self.SetPosition(self.Position() + self.Forward() * (input.GetAxis("Vertical") * step));
  self.SetPosition(self.Position() + self.Right() * (input.GetAxis("Horizontal") * step));
  rotationX += input.GetAxis("Mouse X") * sensitivityX;
  rotationY += input.GetAxis("Mouse Y") * sensitivityY;
  speedmult = input.GetKey(Key::LeftShift) ? 2.0f : 1.0f;
  if (rotationX >= 360 || rotationX <= -360) rotationX = 0;
  rotationX = ClampAngle(rotationX, minimumX, maximumX);
  // Clamping the stored angle itself keeps mouse input past the limit from piling up.
  rotationY = ClampAngle(rotationY, minimumY, maximumY);
  // Built from the two angles alone, so a rotation set elsewhere lasts only until the next frame.
  self.SetLocalRotation(AngleAxis(rotationX, Vector3::Up) * AngleAxis(rotationY, Vector3::Left));
}

}  // namespace kelto
