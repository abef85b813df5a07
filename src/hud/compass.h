#pragma once
// The compass: a strip of headings slid sideways by the local player's yaw, so the heading the
// character faces sits under the strip's anchor. The strip holds north at its centre and the
// headings clockwise to the right (east at a quarter of its width), as a person facing north
// sees them; turning right (the yaw grows) slides it left.
#include "platform/engine/component.h"
#include "platform/engine/game_object.h"

namespace kelto {

class RectTransform;

class Compass : public Component {
  KELTO_COMPONENT(Compass, Component)
 public:
  static void Describe(TypeBuilder<Compass>& type);

  Handle<RectTransform> CompassImage;  // a strip 360 degrees wide (repeated at its ends)

  // The strip's horizontal position for a yaw in degrees.
  float StripPosition(float yawDegrees) const;

  void OnLateFrame() override;
};

}  // namespace kelto
