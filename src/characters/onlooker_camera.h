#pragma once
// The spectator camera of a dead player: it frames the object it follows (the player's dead
// body, handed over by the character) from PositionOffset, in world axes, turning smoothly
// towards it (ten times the frame time of the way each frame). A followed body that settles as a
// ragdoll (RagdollReplace) is framed by its ragdoll's root, and from then on only that root
// moves the point looked at, so the camera keeps the last place the root was seen once the
// ragdoll has been frozen and the body removed.
//
// The player manager switches its camera on while the playing character is dead and off while
// it lives, and in spectator mode turns this follow behaviour off and the free-flying camera
// (FPSFlyCamera on the same object) on. On start it registers as the player manager's Spectre.
#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"

namespace kelto {

class Camera;
class GameObject;

class SpectreCamera : public Component {
  KELTO_COMPONENT(SpectreCamera, Component)
 public:
  static void Describe(TypeBuilder<SpectreCamera>& type);

  Vec3 LookAtPosition{0, 0, 0};  // own forward × 10 on start
  Vec3 PositionOffset{0, 2, 3};
  Handle<GameObject> LookAtObject;
  bool useragdoll = false;  // a followed body with a ragdoll was seen; never cleared
  bool lookAtSomething = false;

  // Enables or disables the camera on this object, and its audio listener when it has one.
  void Active(bool active);
  void LookingAt(Vec3 position) { LookAtPosition = position; }
  void LookingAtObject(GameObject* object) { LookAtObject = object; }
  // One frame of following (the frame hook runs it while this component is enabled).
  void Follow(float frameTime);

  void OnStart() override;
  void OnFrame() override;
};

}  // namespace kelto
