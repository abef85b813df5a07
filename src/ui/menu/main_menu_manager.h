#pragma once
// The main menu: its pages (PanelsManager: "Home" with the roster, "NewCharacter",
// "EnterWorld" with the level and the start buttons, "Levels", "Lobby"), the chosen level
// (kept under "StartScene"), and starting a game on it online (matchmaking) or single-player.
// One live menu per world (MainMenuManager::Menu()).
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "ui/menu/panels_manager.h"

namespace kelto {

class CharacterCreatorCanvas;
class Text;
class UIMessageDialog;

inline constexpr std::string_view kStartSceneKey = "StartScene";

// Set when the player asks to leave the application; the game's window loop reads it.
struct ApplicationQuitRequest {
  bool requested = false;
};

class MainMenuManager : public PanelsManager {
  KELTO_COMPONENT(MainMenuManager, PanelsManager)
 public:
  static void Describe(TypeBuilder<MainMenuManager>& type);
  // The live menu of the current world, or null.
  static MainMenuManager* Menu();

  int SceneStart = 0;  // the level preset to start
  Handle<Text> CharacterName;
  std::vector<Handle<Text>> LevelNames;  // show the chosen level's name
  Handle<GameObject> Preloader;
  Handle<UIMessageDialog> Message;  // says why a start cannot happen now
  std::string NotConnectedText =
      "Not connected to the room server yet.\nPlay single-player, or try again in a moment.";
  Handle<CharacterCreatorCanvas> characterCreator;

  void OnStart() override;
  void OnFrame() override;
  void OnDestroy() override;

  // The level selector's choice: kept under "StartScene" and prepared for rooms made here.
  void LevelSelected(int index);
  void StartFindGame();
  void StartSinglePlayer();
  void StopFindGame();
  void ConnectingDeny();
  void ExitGame();
  // Opens an http or https address in the desktop's browser.
  void OpenWebsite(const std::string& url);

 private:
  // A waiting room created from the lobby plays the chosen level.
  void PrepareLevel();
  bool HasCharacter();
  UIMessageDialog* MessageDialog();
};

}  // namespace kelto
