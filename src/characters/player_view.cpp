/*
 * Turns the chosen View into what is switched on: the body parts, the camera rig and the free
 * camera. OnLateFrame drives this by calling ViewUpdate, then hands the resulting View and the
 * stance's camera offset to the rig. OnPlayerAuthorized builds the free camera and applies the
 * view at once. View is the shared state: SwithView and the match policy only write it, and the
 * next ViewUpdate acts on it.
 */
#include "characters/player_view.h"

#include "characters/character_motor.h"
#include "characters/character_system.h"
#include "characters/fps_camera.h"
#include "characters/orbit_camera.h"
#include "core/game_manager.h"
#include "core/kelto.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/world.h"

namespace kelto {

void PlayerView::Describe(TypeBuilder<PlayerView>& type) {
  type.Field("FPSCamera", &PlayerView::FPSCamera)
      .Field("FreeCamera", &PlayerView::FreeCamera)
      .Field("PlayerObjects", &PlayerView::PlayerObjects)
      .Field("OrbitDistance", &PlayerView::OrbitDistance)
      .Field("View", &PlayerView::View)
      .Message("SwithView", &PlayerView::SwithView)
      .Message("SwithViewSide", &PlayerView::SwithViewSide)
      .Message("OnPlayerAuthorized", &PlayerView::OnPlayerAuthorized);
}

void PlayerView::OnCreate() {
  if (!FPSCamera) FPSCamera = gameObject().GetComponentInChildren<kelto::FPSCamera>(true);
  if (!character) character = gameObject().GetComponent<CharacterSystem>();
}

void PlayerView::OnPlayerAuthorized() {
  if (!freeCamera && FreeCamera.IsSet()) {
    GameObject* made = GetWorld().Instantiate(FreeCamera.name, gameObject().Position());
    OrbitCamera* orbit = made ? made->GetComponentInChildren<OrbitCamera>(true) : nullptr;
    if (orbit) {
      orbit->Target = &gameObject().Root();
      freeCamera = orbit;
    } else {
      Log::Warning(Cat("[View] The free camera template \"", FreeCamera.name,
                       "\" makes no OrbitCamera; the free view has no camera."));
    }
  }
  ViewUpdate();
}

void PlayerView::SetFreeCameraActive(bool active) {
  if (OrbitCamera* orbit = freeCamera.Get()) orbit->gameObject().SetActive(active);
}

// FreeView and None match neither branch, so the toggle leaves them as they are.
void PlayerView::SwithView() {
  if (View == PlayerViewType::FirstVeiw)
    View = PlayerViewType::ThirdView;
  else if (View == PlayerViewType::ThirdView)
    View = PlayerViewType::FirstVeiw;
}

void PlayerView::SwithViewSide() {
  // Only the sign flips, so the magnitude is kept and a second call restores the first side.
  if (kelto::FPSCamera* rig = FPSCamera.Get()) rig->ThirdViewInvert = -rig->ThirdViewInvert;
}

void PlayerView::ShowBody(bool show) {
  for (auto& part : PlayerObjects)
    if (GameObject* o = part.Get()) o->SetActive(show);
}

void PlayerView::SetRigActive(bool active) {
  if (kelto::FPSCamera* rig = FPSCamera.Get()) rig->gameObject().SetActive(active);
}

void PlayerView::ViewUpdate() {
  CharacterSystem* c = character.Get();
  // This return also skips the policy at the end, so the View of a character that isn't the local
  // player's is not corrected here.
  if (!c || !c->IsMine()) {
    SetRigActive(false);
    SetFreeCameraActive(false);
    ShowBody(true);
    return;
  }
  kelto::FPSCamera* rig = FPSCamera.Get();
  switch (View) {
    case PlayerViewType::FirstVeiw:
      ShowBody(false);
      SetRigActive(true);
      SetFreeCameraActive(false);
      break;
    case PlayerViewType::ThirdView:
      // Both flags must be set to hide the body: zooming with hideWhenScoping false still shows
      // it, and so does having no rig.
      ShowBody(!(rig && rig->zooming && rig->hideWhenScoping));
      SetRigActive(true);  // it puts the camera behind the shoulder, also when starting here
      break;
    case PlayerViewType::FreeView:
      ShowBody(true);
      SetRigActive(false);
      SetFreeCameraActive(true);
      // Written on every update in this view, so a changed OrbitDistance takes effect without
      // remaking the camera.
      if (OrbitCamera* orbit = freeCamera.Get()) orbit->distance = OrbitDistance;
      break;
    case PlayerViewType::None: break;
  }
  // The match's view policy; the corrected view shows from the next update.
  if (GameManager* settings = Kelto::Current().gameManager.Get()) {
    // Only first and third person are exchanged; FreeView and None pass under either policy.
    if (settings->GameViewType == GameView::FPS && View == PlayerViewType::ThirdView)
      View = PlayerViewType::FirstVeiw;
    else if (settings->GameViewType == GameView::TPS && View == PlayerViewType::FirstVeiw)
      View = PlayerViewType::ThirdView;
  }
}

void PlayerView::OnLateFrame() {
  // The ThirdView and None cases of ViewUpdate don't touch the free camera, so this call switches
  // it off for them. It must come first: ViewUpdate then switches it off again on characters that
  // aren't the local player's.
  SetFreeCameraActive(View == PlayerViewType::FreeView);
  ViewUpdate();
  kelto::FPSCamera* rig = FPSCamera.Get();
  if (!rig) return;
  rig->IsThirdView = View == PlayerViewType::ThirdView;
  CharacterSystem* c = character.Get();
  CharacterMotor* motor = c ? c->Motor.Get() : nullptr;
  // A stance index without a preset leaves the rig where it was.
  if (motor && c->MovementIndex() < motor->MotorPreset.size())
    rig->gameObject().SetLocalPosition(motor->MotorPreset[c->MovementIndex()].FPSCamOffset);
}

}  // namespace kelto
