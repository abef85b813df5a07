#pragma once
// The pause menu while a game plays: shown while the HUD's "InGameMenu" page is open (Escape
// opens and closes it), with Resume (back to the game, pointer locked) and Leave (quits the
// game towards the main menu). One live instance, kept across scene loads.
#include "platform/engine/component.h"
#include "platform/engine/game_object.h"

namespace kelto {

inline constexpr std::string_view kInGameMenuPage = "InGameMenu";

class GameMenuCanvas : public Component {
  KELTO_COMPONENT(GameMenuCanvas, Component)
 public:
  static void Describe(TypeBuilder<GameMenuCanvas>& type);

  Handle<GameObject> Menu;  // the menu's widgets, shown and hidden

  void OnCreate() override;
  void OnLateFrame() override;
  void Resume();
  void Disconnect();

 private:
  void ClosePage();
  bool isInstance = false;
};

}  // namespace kelto
