#pragma once
// The upper-body aiming pose: the chest bone turns with the camera's pitch, so others see where
// a character aims.
//
// On the peer that controls the character (its owner; the master for a room-owned one) the
// pitch is the head camera's local pitch (degrees, 0..360) plus the stance preset's
// UpperChestOffset; the pose is Offset plus Speed × pitch on the Euler axis Axis. That peer
// sends the pitch to the master ("CmdCameraUpdate") at the character's own transform rate (5 a
// second near other players, one every 2 s alone); the master keeps it in the replicated
// CameraRotationSync ("RpcSetCameraRotationSync", also resent to late joiners), and every
// other peer eases its pose towards the one built from that value (30 × the frame time of the
// way each frame). The pose replaces the UpperChest bone's local rotation after each animator
// pose, every frame.
#include <cstdint>
#include <string_view>
#include <utility>

#include "network/replicated.h"
#include "platform/animation/human_bone.h"
#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"

namespace kelto {

class Animator;
class CharacterSystem;
class GameObject;

enum class BlendAxis : int { X = 0, Y = 1, Z = 2 };
template <>
struct EnumNames<BlendAxis> {
  static constexpr std::pair<std::string_view, BlendAxis> values[] = {
      {"X", BlendAxis::X}, {"Y", BlendAxis::Y}, {"Z", BlendAxis::Z}};
};

class CharacterAnimation : public Component {
  KELTO_COMPONENT(CharacterAnimation, Component)
 public:
  static void Describe(TypeBuilder<CharacterAnimation>& type);

  Handle<Animator> animator;  // found on start
  HumanBone UpperChest = HumanBone::UpperChest;
  Handle<GameObject> headCamera;  // the camera rig (FPSCamera) below when not set
  Quat UpperBodyRotation = QuatIdentity;
  BlendAxis Axis = BlendAxis::Z;
  Vec3 Offset{0, 0, 0};
  float Speed = -1;
  Handle<CharacterSystem> character;  // found on start
  double timeTmpsending = 0;

  float CameraRotationSync() const { return cameraRotationSync; }
  void SetCameraRotationSync(float value) { cameraRotationSync.Set(value); }

  // The pose for a pitch of `pitch` degrees.
  Quat PoseFor(float pitch) const;
  // One frame of `frameTime` seconds (the frame hook runs it).
  void Pose(float frameTime);

  void OnStart() override;
  void OnFrame() override;

  void CmdCameraUpdate(float pitch);

 private:
  // The controlling peer's pitch: the head camera's plus the stance's offset.
  float OwnPitch() const;

  Replicated<float, "RpcSetCameraRotationSync"> cameraRotationSync{this, 0};
};

}  // namespace kelto
