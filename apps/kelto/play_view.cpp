#include "apps/kelto/play_view.h"

#include "characters/character_system.h"
#include "characters/fps_controller.h"
#include "characters/player_manager.h"
#include "core/kelto.h"
#include "platform/audio/audio.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/world.h"
#include "platform/render/camera.h"

namespace kelto {

namespace {

// The camera's place behind, above and right of the look pivot in the third-person view (a
// three-quarter view from behind, where the legs' stride shows), and the point
// over the character's root it looks at (metres).
constexpr Vec3 kThirdPersonOffset{1.4f, 0.5f, -3.0f};
constexpr Vec3 kThirdPersonTarget{0, 1.1f, 0};

}  // namespace

void PlayViewStandIn::SetThirdPerson(bool third) {
  GameObject* camera = eye.Get();
  if (!camera) return;
  thirdPerson = third;
  camera->SetLocalPosition(third ? kThirdPersonOffset : Vec3{0, 0, 0});
  camera->SetLocalRotation(QuatIdentity);
  if (third) camera->LookAt(gameObject().Position() + kThirdPersonTarget);
  // The look pitches the camera from this rest rotation, so it stays aimed at the character.
  if (auto* controls = gameObject().GetComponent<FPSController>())
    controls->cameraRest = camera->LocalRotation();
  Log::Info(third ? "[Play] Third-person view." : "[Play] First-person view.");
}

CharacterSystem* FollowLocalCharacter(World& world, bool thirdPerson) {
  PlayerManager* players = Kelto::Current().playerManager.Get();
  CharacterSystem* mine = nullptr;
  for (CharacterSystem* c : world.FindObjectsOfType<CharacterSystem>())
    if (c->IsMine() && !c->gameObject().IsDestroying()) mine = c;
  if (!mine) return nullptr;
  if (players && !players->PlayingCharacter) players->PlayingCharacter = mine;
  auto* controls = mine->gameObject().GetComponent<FPSController>();
  if (!controls || controls->FirstPersonCamera()) return mine;
  GameObject* pivot = mine->gameObject().Find("LookPivot");
  GameObject* eye = world.CreateObject("FPSCamera", pivot ? pivot : &mine->gameObject());
  if (!pivot) eye->SetLocalPosition({0, 1.6f, 0});
  eye->tag = "MainCamera";
  auto* camera = eye->AddComponent<Camera>();
  camera->Depth = 1;  // over the scene's own camera
  camera->NearClipPlane = 0.05f;
  eye->AddComponent<AudioListener>();
  controls->fovTemp = controls->fovTarget = camera->FieldOfView;
  Log::Info("[Play] Following the local player's character.");
  // The view switch (V) goes to the player's view; without one the stand-in answers it.
  if (!controls->PlayerView) {
    auto* view = mine->gameObject().AddComponent<PlayViewStandIn>();
    view->eye = eye;
    controls->PlayerView = view;
    if (thirdPerson) view->SetThirdPerson(true);
  }
  return mine;
}

}  // namespace kelto
