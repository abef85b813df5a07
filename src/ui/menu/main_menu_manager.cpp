/*
 * Keeps the chosen level and starts games on it. On start the menu marks the game as not playing,
 * closes an open HUD page, frees the pointer, registers itself as the world's live menu and
 * restores the saved level before the base class opens the first page. A choice from the level
 * list arrives as a message, is saved, and is copied into the network object. Both ways of
 * starting pass the same level index to that object and first require a character name.
 */
#include "ui/menu/main_menu_manager.h"

#include <spawn.h>
#include <sys/wait.h>

#include "characters/mouse_lock.h"
#include "core/game_manager.h"
#include "core/hud_interface.h"
#include "core/kelto.h"
#include "core/level_manager.h"
#include "network/game_network.h"
#include "platform/engine/log.h"
#include "platform/engine/world.h"
#include "platform/net/network_client.h"
#include "platform/store/preference_store.h"
#include "platform/ui/graphic.h"
#include "ui/lobby/network_screens.h"
#include "ui/lobby/ui_message_dialog.h"
#include "ui/menu/character_creator_canvas.h"

extern char** environ;

namespace kelto {

namespace {
// Stored once per world through World::Local, so Menu() finds the live menu without searching the
// scene.
struct LiveMenu {
  Handle<MainMenuManager> menu;
};
}  // namespace

void MainMenuManager::Describe(TypeBuilder<MainMenuManager>& type) {
  type.Field("SceneStart", &MainMenuManager::SceneStart)
      .Field("CharacterName", &MainMenuManager::CharacterName)
      .Field("LevelNames", &MainMenuManager::LevelNames)
      .Field("Preloader", &MainMenuManager::Preloader)
      .Field("Message", &MainMenuManager::Message)
      .Field("NotConnectedText", &MainMenuManager::NotConnectedText)
      .Message("LevelSelected", &MainMenuManager::LevelSelected)
      .Message("StartFindGame", &MainMenuManager::StartFindGame)
      .Message("StartSinglePlayer", &MainMenuManager::StartSinglePlayer)
      .Message("StopFindGame", &MainMenuManager::StopFindGame)
      .Message("ConnectingDeny", &MainMenuManager::ConnectingDeny)
      .Message("ExitGame", &MainMenuManager::ExitGame)
      .Message("OpenWebsite", &MainMenuManager::OpenWebsite);
}

MainMenuManager* MainMenuManager::Menu() {
  World* world = World::CurrentOrNull();
  return world ? world->Local<LiveMenu>().menu.Get() : nullptr;
}

void MainMenuManager::OnStart() {
  Kelto& kelto = Kelto::Current();
  if (GameManager* game = kelto.gameManager.Get()) game->IsPlaying = false;
  if (HudInterface* hud = kelto.Hud.Get(); hud && !hud->OpenPanel().empty())
    hud->ClosePanelByName(hud->OpenPanel());
  GetWorld().Local<LiveMenu>().menu = this;
  MouseLock::SetMouseLocked(false);
  if (!characterCreator)
    characterCreator = GetWorld().FindObjectOfType<CharacterCreatorCanvas>(true);
  SceneStart = Preferences::Current().GetInt(kStartSceneKey, 0);
  // The saved index may match no preset, for example after the level list has changed, so it falls
  // back to 0.
  if (LevelManager* levels = kelto.levelManager.Get(); levels && !levels->GetLevel(SceneStart))
    SceneStart = 0;
  // A level started before the menu's first frame (a direct start from the command line) is in
  // its room already: the saved choice must not replace the match object it is loading with.
  if (!NetworkClient::Of(GetWorld()).InRoom()) PrepareLevel();
  PanelsManager::OnStart();
}

void MainMenuManager::OnDestroy() {
  auto& live = GetWorld().Local<LiveMenu>().menu;
  // A menu that started later may have registered itself already; its entry must survive the end
  // of this one.
  if (live.Get() == this) live.Reset();
}

// Copies the names in each frame, so a changed user name or level reaches the labels without any
// notification. Without a preset the level labels keep their text.
void MainMenuManager::OnFrame() {
  Kelto& kelto = Kelto::Current();
  if (Text* name = CharacterName.Get())
    if (GameManager* game = kelto.gameManager.Get()) name->Content = game->UserName;
  LevelManager* levels = kelto.levelManager.Get();
  const LevelPreset* preset = levels ? levels->GetLevel(SceneStart) : nullptr;
  for (const Handle<Text>& label : LevelNames)
    if (Text* text = label.Get(); text && preset) text->Content = preset->LevelName;
}

void MainMenuManager::LevelSelected(int index) {
  SceneStart = index;
  Preferences::Current().SetInt(kStartSceneKey, index);
  PrepareLevel();
}

// Copies the chosen preset's scene and match object into the network object. Without a network
// object or a matching preset it changes nothing, so the earlier values stay.
void MainMenuManager::PrepareLevel() {
  Kelto& kelto = Kelto::Current();
  GameNetwork* network = kelto.gameNetwork.Get();
  LevelManager* levels = kelto.levelManager.Get();
  const LevelPreset* preset = levels ? levels->GetLevel(SceneStart) : nullptr;
  if (!network || !preset) return;
  network->onlineScene.SetSceneName(preset->SceneName);
  network->NetworkGamePlay = preset->GamePlayObject;
}

// The menu scene's own dialog, or (when the menu has been loaded again and that copy gave way
// to the first) the live connection-error screen's.
UIMessageDialog* MainMenuManager::MessageDialog() {
  if (UIMessageDialog* dialog = Message.Get()) return dialog;
  auto* errors = GetWorld().FindObjectOfType<UINetworkClientError>(true);
  return errors ? errors->messageDialog.Get() : nullptr;
}

// Has a side effect: when the user name is empty or there is no game manager, it opens the
// character creation page and returns false, so the caller just stops.
bool MainMenuManager::HasCharacter() {
  GameManager* game = Kelto::Current().gameManager.Get();
  if (game && !game->UserName.empty()) return true;
  OpenPanelByName("NewCharacter");
  return false;
}

void MainMenuManager::StartFindGame() {
  GameNetwork* network = Kelto::Current().gameNetwork.Get();
  if (!network || !HasCharacter()) return;
  // Checked after the character, so a player without one is sent to create it even while offline.
  if (!network->Net().IsConnectedAndReady()) {
    Log::Warning("[Menu] Not connected to the room server: cannot look for a match.");
    if (UIMessageDialog* dialog = MessageDialog()) dialog->Show(NotConnectedText);
    return;
  }
  network->StartGame(SceneStart, true);
}

// Unlike StartFindGame, this does not ask for a server connection. The preloader is shown before
// StartGame, so it is already up when loading begins.
void MainMenuManager::StartSinglePlayer() {
  GameNetwork* network = Kelto::Current().gameNetwork.Get();
  if (!network || !HasCharacter()) return;
  if (GameObject* preloader = Preloader.Get()) preloader->SetActive(true);
  network->StartGame(SceneStart, false);
}

void MainMenuManager::StopFindGame() {
  if (GameNetwork* network = Kelto::Current().gameNetwork.Get()) network->LeaveRoom();
}

void MainMenuManager::ConnectingDeny() {
  if (GameNetwork* network = Kelto::Current().gameNetwork.Get()) network->Disconnect();
}

void MainMenuManager::ExitGame() {
  ConnectingDeny();
  // Only raises a flag, after the network has been told to disconnect; the application does not
  // end inside this call.
  GetWorld().Local<ApplicationQuitRequest>().requested = true;
}

void MainMenuManager::OpenWebsite(const std::string& url) {
  // Only web addresses, handed to the opener as one argument (no shell reads it).
  if (url.rfind("https://", 0) != 0 && url.rfind("http://", 0) != 0) {
    Log::Warning(Cat("[Menu] Not a web address: ", url));
    return;
  }
  std::string opener = "xdg-open";
  // The spawn call wants mutable pointers and a null entry at the end of the list; it does not
  // write to the strings, which permits the cast.
  char* argv[] = {opener.data(), const_cast<char*>(url.c_str()), nullptr};
  pid_t pid = 0;
  // posix_spawnp searches PATH for the program and returns an error number, with 0 meaning
  // success.
  if (posix_spawnp(&pid, opener.c_str(), nullptr, nullptr, argv, environ) != 0) {
    Log::Warning(Cat("[Menu] Could not open ", url, ": no xdg-open here."));
    return;
  }
  // The opener hands the address to the browser and ends at once.
  int status = 0;
  // Collects the ended child so that it does not stay behind as a zombie process. This blocks
  // until the opener exits, and its exit status is not looked at.
  waitpid(pid, &status, 0);
}

}  // namespace kelto
