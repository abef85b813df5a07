/*
 * Drives a camera that frames a followed object, taking the point looked at from the object itself
 * or from its ragdoll's root. Each frame it picks that point, turns part of the way towards it and
 * then moves to the offset from it. Active switches only the camera and the listener, so following
 * goes on independently of it.
 */
#include "characters/onlooker_camera.h"

#include "characters/player_manager.h"
#include "characters/quat_blend.h"
#include "characters/ragdoll_replace.h"
#include "core/kelto.h"
#include "platform/audio/audio.h"
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "platform/render/camera.h"

namespace kelto {

namespace {
// Share of the turn towards the point looked at, per second.
constexpr float kTurnRate = 10;
}  // namespace

void SpectreCamera::Describe(TypeBuilder<SpectreCamera>& type) {
  type.Field("LookAtPosition", &SpectreCamera::LookAtPosition)
      .Field("PositionOffset", &SpectreCamera::PositionOffset)
      .Field("LookAtObject", &SpectreCamera::LookAtObject);
}

void SpectreCamera::OnStart() {
  if (PlayerManager* players = Kelto::Current().playerManager.Get()) players->Spectre = this;
  LookAtPosition = gameObject().Forward() * 10.0f;
}

void SpectreCamera::Active(bool active) {
  if (Camera* camera = gameObject().GetComponent<Camera>()) camera->SetEnabled(active);
  // The dead player hears the world from here too (the character's own listener is hidden).
  if (AudioListener* ears = gameObject().GetComponent<AudioListener>()) ears->SetEnabled(active);
}

void SpectreCamera::OnFrame() {
  Follow(Clock().deltaTime);
}

void SpectreCamera::Follow(float frameTime) {
  lookAtSomething = false;
  if (GameObject* followed = LookAtObject.Get()) {
    lookAtSomething = true;
    // Tested before the flag is set below, so on the first ragdoll frame the body's own position
    // still serves if the root is empty.
    if (!useragdoll) LookAtPosition = followed->Position();
    if (auto* ragdoll = followed->GetComponent<RagdollReplace>()) {
      useragdoll = true;
      if (GameObject* root = ragdoll->RootRagdoll.Get()) LookAtPosition = root->Position();
    }
  }
  if (!lookAtSomething) return;
  GameObject& self = gameObject();
  Vec3 toTarget = LookAtPosition - self.Position();
  // A camera already at the point has no direction to turn to, so it keeps its rotation. At 60
  // frames a second the share is 10 / 60, a sixth of the way.
  if (Magnitude(toTarget) > 1e-5f)
    self.SetRotation(Nlerp(self.Rotation(), LookRotation(toTarget), frameTime * kTurnRate));
  self.SetPosition(LookAtPosition + PositionOffset);
}

}  // namespace kelto
