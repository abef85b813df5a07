#pragma once
// What the game asks of the heads-up display. Game code calls the HUD only through this
// interface (registered as Kelto::Hud); the HUD itself lives in ui/hud and implements it, so
// game state never includes the UI. Each operation keeps the state it sets readable, so the
// game logic is testable without a window.
#include "platform/engine/component.h"

namespace kelto {

class HudInterface : public Component {
  KELTO_COMPONENT(HudInterface, Component)
 public:
  // The progress pop-up shown while a connection step runs.
  virtual void ShowProcessPopup(bool visible) { processPopupVisible = visible; }
  bool ProcessPopupVisible() const { return processPopupVisible; }

 private:
  bool processPopupVisible = false;
};

}  // namespace kelto
