#pragma once
// A stand-alone mouse look for scene objects (a turret, a menu camera): the object turns with
// the mouse about its rest rotation, smoothed over `delayMouse` frames, with an optional
// breathing sway that holding the breath calms, and a pitch kick (`Stun`) that wears off.
// Angles are degrees; the smoothing and decays are per frame, as the look has always felt.
#include "platform/engine/component.h"
#include "platform/engine/math.h"

namespace kelto {

class MouseLooking : public Component {
  KELTO_COMPONENT(MouseLooking, Component)
 public:
  static void Describe(TypeBuilder<MouseLooking>& type);

  float sensitivityX = 15;
  float sensitivityY = 15;  // follows sensitivityX every frame
  float minimumX = -360, maximumX = 360;
  float minimumY = -60, maximumY = 60;
  float delayMouse = 3;  // frames of smoothing: the angle moves 1 / delayMouse of the way
  float noiseX = 0.1f, noiseY = 0.1f;
  bool Noise = false;
  // Smoothing state: the targets and the smoothed angles, the sway and the rest rotation.
  float rotationX = 0, rotationY = 0;
  float rotationXtemp = 0, rotationYtemp = 0;
  float noiseXtemp = 0, noiseYtemp = 0;
  Quat originalRotation = QuatIdentity;
  float stunY = 0;
  float breathHolderValtarget = 1;
  float breathHolderVal = 1;

  void OnStart() override;
  void OnFrame() override;
  // Holding the breath fades the sway out; letting go brings it back.
  void Holdbreath(bool hold) { breathHolderValtarget = hold ? 0.0f : 1.0f; }
  void Stun(float val) { stunY = val; }
  // One frame of the look with the given mouse movement (the frame hook reads the mouse axes).
  void Look(float mouseX, float mouseY);
};

// Wraps an angle once into -360..360, then clamps it.
float ClampAngle(float angle, float min, float max);

}  // namespace kelto
