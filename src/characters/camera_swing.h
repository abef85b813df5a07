#pragma once
// A slow sway for menu and spectator cameras: every frame the object turns about its own axes
// by Speed × sin(game time) degrees, so it rocks back and forth around where it started.
#include "platform/engine/component.h"
#include "platform/engine/math.h"

namespace kelto {

class CameraSwing : public Component {
  KELTO_COMPONENT(CameraSwing, Component)
 public:
  static void Describe(TypeBuilder<CameraSwing>& type);

  Vec3 Speed{0, 0.01f, 0};

  void OnFrame() override;
};

}  // namespace kelto
