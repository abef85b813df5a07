#pragma once
// Keyboard and mouse for the local player (not on a mobile device): one per game, in the
// scene, driving the FPSController of the player manager's playing character.
//
//   Escape / N / Tab / E / M (while playing)  the "InGameMenu", "Scoreboard", "Inventory",
//                               "Craft" and "Map" panels open and close
//   Horizontal, Vertical, Jump  move and jump       C  stance     F  leave vehicle, interact
//   Left Shift                  sprint              V  view       B  shoulder side   R  reload
//   Mouse X, Mouse Y, Fire1, Fire2 (pointer locked)  look, fire, aim
//   every frame                 the info check of what the player looks at
//
// The pointer is locked while a playing character exists and no panel is open, and free
// otherwise (the menus and inventory need it).
#include <string>

#include "platform/engine/component.h"

namespace kelto {

class FPSController;

class PlayerInputController : public Component {
  KELTO_COMPONENT(PlayerInputController, Component)
 public:
  void OnFrame() override;

  // The FPSController of the local player's playing character, when it has one.
  static FPSController* LocalController();

 private:
  void TogglePanel(const std::string& name);
};

}  // namespace kelto
