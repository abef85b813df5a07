#pragma once
// Fills the registry (Kelto) when its scene object is created, and sets the engine's target
// frame rate when it starts.
#include "platform/engine/component.h"

namespace kelto {

class KeltoManager : public Component {
  KELTO_COMPONENT(KeltoManager, Component)
 public:
  static void Describe(TypeBuilder<KeltoManager>& type);

  int TargetFrameRate = 60;
  bool IsMobile = false;

  void OnCreate() override;
  void OnStart() override;
};

}  // namespace kelto
