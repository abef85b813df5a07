#pragma once
// Settles a dead body: from DisableDelay seconds after its start, once its ragdoll root has
// come to rest (0.01 units/s or slower, or there is no root), every rigid body of the body
// turns kinematic and every collider goes, so a lying body costs the physics nothing; then this
// component removes itself. The root is the first object with a rigid body found depth-first
// below this one (each child before its own children's), unless the level data names it.
#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace kelto {

class GameObject;

class RagdollReplace : public Component {
  KELTO_COMPONENT(RagdollReplace, Component)
 public:
  static void Describe(TypeBuilder<RagdollReplace>& type);

  float DisableDelay = 5;
  Handle<GameObject> RootRagdoll;
  double timeTemp = 0;  // game time of start

  void OnStart() override;
  void OnFrame() override;

 private:
  void Freeze();
};

}  // namespace kelto
