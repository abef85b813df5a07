#pragma once
// The free camera: orbits its target at `distance`, turned by the aim input (yaw `x`, pitch `y`
// in degrees; the pitch is held within yMinLimit..yMaxLimit). Placed every late frame, after
// the target has moved; without a target it stays where it is.
#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"

namespace kelto {

class OrbitCamera : public Component {
  KELTO_COMPONENT(OrbitCamera, Component)
 public:
  static void Describe(TypeBuilder<OrbitCamera>& type);

  Handle<GameObject> Target;
  float distance = 5;
  float xSpeed = 120, ySpeed = 120;
  float yMinLimit = -20, yMaxLimit = 80;
  float distanceMin = 0.5f, distanceMax = 15;
  float x = 0, y = 0;

  // The aim input of one frame: the yaw turns faster the farther the camera is.
  void Aim(Vec2 direction);

  void OnStart() override;
  void OnLateFrame() override;
};

}  // namespace kelto
