#pragma once
// An anti-roll bar between the two wheels of one axle: every physics step it pushes the body
// down on the side whose suspension is less compressed and up on the other, in proportion to
// the difference of their travels, so the car leans less in turns. Only a simulated (not
// kinematic) body is pushed.
#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace kelto {

class WheelCollider;

class AntiRoll : public Component {
  KELTO_COMPONENT(AntiRoll, Component)
 public:
  static void Describe(TypeBuilder<AntiRoll>& type);

  Handle<WheelCollider> WheelL, WheelR;
  float antiRoll = 5000;  // stiffness, newtons per unit of travel difference

  // How far the wheel hangs out: 0 fully compressed, 1 fully extended or in the air.
  static float Travel(const WheelCollider& wheel);

  void OnFixedStep() override;
};

}  // namespace kelto
