/*
 * Polls keyboard and mouse once per frame and passes them on as commands to the local player's
 * FPSController. The panel keys come first, then the pointer lock is brought in line with the
 * game's state, and only then are the character's commands sent. That order matters because look
 * and fire depend on the lock just decided. The controller is looked up anew each frame, so
 * nothing here holds on to a character.
 */
#include "characters/player_input_controller.h"

#include "characters/character_system.h"
#include "characters/fps_controller.h"
#include "characters/mouse_lock.h"
#include "characters/player_manager.h"
#include "core/game_manager.h"
#include "core/hud_interface.h"
#include "core/kelto.h"
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "platform/input/input.h"

namespace kelto {

FPSController* PlayerInputController::LocalController() {
  PlayerManager* players = Kelto::Current().playerManager.Get();
  if (!players) return nullptr;
  auto* character = dynamic_cast<CharacterSystem*>(players->PlayingCharacter.Get());
  // Another peer's character is never driven from here, even if the manager names it.
  if (!character || !character->IsMine()) return nullptr;
  return character->gameObject().GetComponent<FPSController>();
}

void PlayerInputController::TogglePanel(const std::string& name) {
  HudInterface* hud = Kelto::Current().Hud.Get();
  if (!hud) return;
  if (hud->IsPanelOpened(name))
    hud->ClosePanelByName(name);
  else
    hud->OpenPanelByName(name);
}

void PlayerInputController::OnFrame() {
  if (MouseLock::IsMobileControl()) return;
  Kelto& kelto = Kelto::Current();
  Input& input = GetWorld().Local<Input>();
  GameManager* game = kelto.gameManager.Get();
  // These two keys need no character; the inventory, craft and map keys come after the early
  // return below and do.
  if (game && game->IsPlaying) {
    if (input.GetKeyDown(Key::Escape)) TogglePanel("InGameMenu");
    if (input.GetKeyDown(Key::N)) TogglePanel("Scoreboard");
  }

  FPSController* controls = LocalController();
  HudInterface* hud = kelto.Hud.Get();
  bool panelOpen = hud && hud->MenuPageShown();
  bool wantLock = controls && !panelOpen;
  // Asks only on a change. It stands before the return so that losing the character also frees the
  // pointer.
  if (MouseLock::MouseLocked() != wantLock) MouseLock::SetMouseLocked(wantLock);
  if (!controls) return;

  controls->MoveCommand({input.GetAxis("Horizontal"), 0, input.GetAxis("Vertical")},
                        input.GetButton("Jump"));
  if (input.GetKeyDown(Key::C)) controls->Sit();
  if (input.GetKeyDown(Key::F)) {
    controls->OutVehicle();
    controls->Interactive();
  }
  controls->Sprint(input.GetKey(Key::LeftShift));
  if (MouseLock::MouseLocked()) {
    controls->Aim({input.GetAxis("Mouse X"), input.GetAxis("Mouse Y")});
    // Fire1 is sent as a held state every frame, Fire2 only when it goes down or up.
    controls->Trigger1(input.GetButton("Fire1"));
    if (input.GetButtonDown("Fire2")) controls->Trigger2(true);
    if (input.GetButtonUp("Fire2")) controls->Trigger2(false);
  } else {
    controls->Aim({0, 0});
  }
  if (input.GetKeyDown(Key::V)) controls->SwithView();
  if (input.GetKeyDown(Key::B)) controls->SwithSideView();
  if (input.GetKeyDown(Key::R)) controls->Reload();
  // Key 1 holds item 0 and key 9 item 8; this needs the digit keys to be consecutive in Key. Key 0
  // is not polled.
  for (int number = 1; number <= 9; ++number)
    if (input.GetKeyDown(Key(int(Key::Alpha0) + number))) controls->HoldItem(number - 1);
  if (input.GetKeyDown(Key::Tab)) TogglePanel("Inventory");
  if (input.GetKeyDown(Key::E)) TogglePanel("Craft");
  if (input.GetKeyDown(Key::M)) TogglePanel("Map");
  controls->Checking();
}

}  // namespace kelto
