#pragma once
// A visible wheel model that follows its wheel collider every frame: it sits on the ground under
// the collider's anchor (or hangs at full suspension travel in the air), turns with the
// steering and rolls with the wheel's speed. While the tyre skids it leaves one skid mark a
// frame at the contact point, each removed after SlipLifeTime seconds.
// A world that writes no poses (AnimationSettings::writePoses off, as in the headless runner)
// leaves the model where it is and lays no marks.
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/refs.h"

namespace kelto {

class WheelCollider;

class WheelAlignment : public Component {
  KELTO_COMPONENT(WheelAlignment, Component)
 public:
  static void Describe(TypeBuilder<WheelAlignment>& type);

  Handle<WheelCollider> CorrespondingCollider;
  TemplateRef SlipPrefab;   // the skid mark
  float SlipLifeTime = 10;  // seconds a skid mark stays
  float RotationValue = 0;  // accumulated roll, degrees

  void OnFrame() override;
};

}  // namespace kelto
