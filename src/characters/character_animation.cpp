/*
 * Each frame Pose turns a pitch into the chest rotation, from OwnPitch where the character is
 * controlled and from the replicated value elsewhere. The controlling peer also sends its pitch at
 * a limited rate, and CmdCameraUpdate checks it before storing it for the others.
 */
#include "characters/character_animation.h"

#include <cmath>

#include "characters/character_system.h"
#include "characters/fps_camera.h"
#include "characters/quat_blend.h"
#include "network/sender_checks.h"
#include "platform/animation/animator.h"
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "platform/net/network_client.h"

namespace kelto {

namespace {
// Share of the way to the replicated pose covered per second on the other peers.
constexpr float kPoseFollow = 30;
}  // namespace

void CharacterAnimation::Describe(TypeBuilder<CharacterAnimation>& type) {
  type.Field("UpperChest", &CharacterAnimation::UpperChest)
      .Field("headCamera", &CharacterAnimation::headCamera)
      .Field("Axis", &CharacterAnimation::Axis)
      .Field("Offset", &CharacterAnimation::Offset)
      .Field("Speed", &CharacterAnimation::Speed)
      .Remote("CmdCameraUpdate", &CharacterAnimation::CmdCameraUpdate, From::Owner);
  Replicate(type, &CharacterAnimation::cameraRotationSync);
}

void CharacterAnimation::OnStart() {
  GameObject& self = gameObject();
  if (!animator) animator = self.GetComponentInChildren<Animator>(true);
  if (!character) character = self.GetComponent<CharacterSystem>();
  if (!headCamera)
    if (FPSCamera* rig = self.GetComponentInChildren<FPSCamera>(true))
      headCamera = &rig->gameObject();
}

void CharacterAnimation::OnFrame() {
  Pose(Clock().deltaTime);
}

Quat CharacterAnimation::PoseFor(float pitch) const {
  Vec3 angles = Offset;
  int axis = int(Axis);
  // With the defaults (Z, Speed -1, no Offset) a pitch of 20 gives the angles (0, 0, -20); an axis
  // outside 0..2 leaves just Offset.
  if (axis >= 0 && axis < 3) angles[axis] += Speed * pitch;
  return Euler(angles);
}

float CharacterAnimation::OwnPitch() const {
  float pitch = 0;
  // 350 and -10 degrees give the same pose only while Speed is a whole number.
  if (const GameObject* head = headCamera.Get()) pitch = EulerAngles(head->LocalRotation()).x;
  if (const CharacterSystem* c = character.Get())
    if (const BodyStatePreset* preset = c->CurrentPreset()) pitch += preset->UpperChestOffset;
  return pitch;
}

void CharacterAnimation::Pose(float frameTime) {
  Animator* anim = animator.Get();
  CharacterSystem* c = character.Get();
  // Without an animator the pitch is not sent either.
  if (!anim || !c) return;
  if (c->IsControlledHere()) {
    float pitch = OwnPitch();
    UpperBodyRotation = PoseFor(pitch);
    double now = GetWorld().time.time;
    float rate = c->currentSendingRate;
    // A rate of 5 spaces the sends at least 0.2 s apart; a rate of 0 sends nothing and is never
    // divided by.
    if (rate > 0 && now >= timeTmpsending + 1.0 / double(rate)) {
      timeTmpsending = now;
      if (NetworkView* view = LiveView(*this))
        NetworkClient::Of(GetWorld()).Rpc(*view, "CmdCameraUpdate", RpcTarget::MasterClient, pitch);
      else
        CmdCameraUpdate(pitch);
    }
  } else {
    // At 60 frames a second each frame covers half of the remaining way.
    UpperBodyRotation =
        Nlerp(UpperBodyRotation, PoseFor(cameraRotationSync), frameTime * kPoseFollow);
  }
  anim->SetBoneLocalRotation(UpperChest, UpperBodyRotation);
}

void CharacterAnimation::CmdCameraUpdate(float pitch) {
  // A pitch only poses the chest; anything that is not a number is not one.
  if (!std::isfinite(pitch)) {
    // A stored NaN would reach the other peers and stay in their poses, since each eased pose
    // starts from the last.
    RefuseCall(*this, "CmdCameraUpdate", "the pitch is not a finite number");
    return;
  }
  SetCameraRotationSync(pitch);
}

}  // namespace kelto
