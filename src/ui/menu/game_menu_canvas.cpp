/*
 * Makes the pause menu's widgets follow the HUD's page by comparing the two in each late frame.
 * Opening or closing that page elsewhere is therefore enough to show or hide them. The two buttons
 * set the pointer lock first and then share one helper that closes the page.
 */
#include "ui/menu/game_menu_canvas.h"

#include "characters/mouse_lock.h"
#include "core/game_manager.h"
#include "core/hud_interface.h"
#include "core/kelto.h"
#include "ui/widgets/screen_instance.h"

namespace kelto {

void GameMenuCanvas::Describe(TypeBuilder<GameMenuCanvas>& type) {
  type.Field("Menu", &GameMenuCanvas::Menu)
      .Message("Resume", &GameMenuCanvas::Resume)
      .Message("Disconnect", &GameMenuCanvas::Disconnect);
}

void GameMenuCanvas::OnCreate() {
  isInstance = BecomeInstance(*this);
  if (GameObject* menu = Menu.Get()) menu->SetActive(false);
}

void GameMenuCanvas::OnLateFrame() {
  // A copy that did not become the instance leaves its menu hidden, as OnCreate set it.
  if (!isInstance) return;
  Kelto& kelto = Kelto::Current();
  const HudInterface* hud = kelto.Hud.Get();
  const GameManager* game = kelto.gameManager.Get();
  bool shown = hud && game && game->IsPlaying && hud->IsPanelOpened(std::string(kInGameMenuPage));
  if (GameObject* menu = Menu.Get(); menu && menu->ActiveSelf() != shown) menu->SetActive(shown);
}

void GameMenuCanvas::ClosePage() {
  if (HudInterface* hud = Kelto::Current().Hud.Get())
    hud->ClosePanelByName(std::string(kInGameMenuPage));
  // Hides the widgets now instead of at the next late frame, even when there is no HUD.
  if (GameObject* menu = Menu.Get()) menu->SetActive(false);
}

void GameMenuCanvas::Resume() {
  MouseLock::SetMouseLocked(true);
  ClosePage();
}

void GameMenuCanvas::Disconnect() {
  if (GameManager* game = Kelto::Current().gameManager.Get()) game->QuitGame();
  MouseLock::SetMouseLocked(false);
  ClosePage();
}

}  // namespace kelto
