#pragma once
// The free-flying camera of spectator mode: the movement axes fly it along its own forward and
// right at Speed (twice that while left Shift is held, from the next frame), the mouse turns it
// (yaw about the up axis, pitch within minimumY..maximumY). The player manager enables it only
// in spectator mode.
#include "platform/engine/component.h"

namespace kelto {

class FPSFlyCamera : public Component {
  KELTO_COMPONENT(FPSFlyCamera, Component)
 public:
  static void Describe(TypeBuilder<FPSFlyCamera>& type);

  float Speed = 10;
  float sensitivityX = 15, sensitivityY = 15;
  float minimumX = -360, maximumX = 360;
  float minimumY = -60, maximumY = 60;
  float rotationX = 0, rotationY = 0;  // accumulated yaw and pitch, degrees
  float speedmult = 1;

  // One frame of `frameTime` seconds from the current input (the frame hook runs it).
  void Fly(float frameTime);
  void OnFrame() override;
};

}  // namespace kelto
