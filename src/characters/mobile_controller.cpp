/*
 * Feeds the touch controls into the local player's FPSController and shows them only while a
 * character is being played. Movement, aim and fire are polled each frame in OnFrame, while the
 * button handlers act once per message. Each of these looks the controller up anew and does
 * nothing when there is none.
 */
#include "characters/mobile_controller.h"

#include "characters/fps_controller.h"
#include "characters/player_input_controller.h"
#include "characters/player_manager.h"
#include "core/hud_interface.h"
#include "core/kelto.h"
#include "items/fps_item_equipment.h"
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "platform/input/input.h"

namespace kelto {

void MobileController::Describe(TypeBuilder<MobileController>& type) {
  type.Field("AimSensitivity", &MobileController::AimSensitivity)
      .Field("controls", &MobileController::controls)
      .Message("SwithView", &MobileController::SwithView)
      .Message("SwithSideView", &MobileController::SwithSideView)
      .Message("Zoom", &MobileController::Zoom)
      .Message("Reload", &MobileController::Reload)
      .Message("Interactive", &MobileController::Interactive)
      .Message("OpenMap", &MobileController::OpenMap)
      .Message("OpenInventory", &MobileController::OpenInventory);
}

void MobileController::OnStart() {
  // A configured list is kept as it is; only an empty one is filled, with the direct children.
  if (!controls.empty()) return;
  for (GameObject* child : gameObject().Children()) controls.push_back(child);
}

void MobileController::OnFrame() {
  PlayerManager* players = Kelto::Current().playerManager.Get();
  bool playing = players && players->PlayingCharacter;
  // Runs before the controller lookup, so the controls are hidden even when no local controller is
  // left. Handles that yield no object are skipped, and SetActive is called only on a change.
  for (auto& handle : controls)
    if (GameObject* o = handle.Get(); o && o->ActiveSelf() != playing) o->SetActive(playing);

  FPSController* controller = PlayerInputController::LocalController();
  if (!controller) return;
  Input& input = GetWorld().Local<Input>();
  // x is sideways and z forward; the middle component stays 0.
  controller->MoveCommand({input.GetAxis("Horizontal"), 0, input.GetAxis("Vertical")},
                          input.GetButton("Jump"));
  controller->Aim(
      {input.GetAxis("Touch X") * AimSensitivity, input.GetAxis("Touch Y") * AimSensitivity});
  // Passed on every frame, released or held, so the controller also learns when the finger lifts.
  controller->Trigger1(input.GetButton("Touch Fire1"));
  controller->Checking();
}

void MobileController::SwithView() {
  if (FPSController* c = PlayerInputController::LocalController()) c->SwithView();
}

void MobileController::SwithSideView() {
  if (FPSController* c = PlayerInputController::LocalController()) c->SwithSideView();
}

void MobileController::Zoom() {
  FPSController* c = PlayerInputController::LocalController();
  // Null when there is no controller or no item, in which case the tap does nothing.
  if (FPSItemEquipment* item = c ? c->FPSItem() : nullptr) item->Trigger2();
}

void MobileController::Reload() {
  if (FPSController* c = PlayerInputController::LocalController()) c->Reload();
}

void MobileController::Interactive() {
  if (FPSController* c = PlayerInputController::LocalController()) {
    // One button serves both actions, and leaving a vehicle is tried first.
    c->OutVehicle();
    c->Interactive();
  }
}

// With the map open, asking for the map closes it, while asking for the inventory closes the map
// and then opens the inventory.
void MobileController::ToggleOnly(const std::string& name) {
  HudInterface* hud = Kelto::Current().Hud.Get();
  if (!hud) return;
  if (hud->IsPanelOpened(name)) {
    hud->ClosePanelByName(name);
    return;
  }
  // Opening a page hides every other one: at most one page is shown at a time.
  if (std::string open = hud->OpenPanel(); !open.empty()) hud->ClosePanelByName(open);
  hud->OpenPanelByName(name);
}

}  // namespace kelto
