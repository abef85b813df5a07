/*
 * Tracks which scene finished loading last and raises or lowers the preloader cover around a game
 * start. OnEnable subscribes to the scene manager's load event, whose callback stores the scene
 * name that GetCurrentLevel later matches against the presets; OnDisable drops that subscription.
 * The cover goes up with OnGameIsBegin and comes down by three routes: the load event, OnGameplay,
 * and OnFrame while the game is playing.
 */
#include "core/level_manager.h"

#include "core/game_manager.h"
#include "core/kelto.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/world.h"

namespace kelto {

void LevelPreset::Describe(RecordBuilder<LevelPreset>& record) {
  record.Field("LevelName", &LevelPreset::LevelName)
      .Field("Detail", &LevelPreset::Detail)
      .Field("SceneName", &LevelPreset::SceneName)
      .Field("Icon", &LevelPreset::Icon)
      .Field("GamePlayObject", &LevelPreset::GamePlayObject)
      .Field("Minimap", &LevelPreset::Minimap)
      .Field("MinimapSize", &LevelPreset::MinimapSize);
}

void LevelManager::Describe(TypeBuilder<LevelManager>& type) {
  type.Field("LevelPresets", &LevelManager::LevelPresets)
      .Field("Preloader", &LevelManager::Preloader)
      .Message("OnGameIsBegin", &LevelManager::OnGameIsBegin)
      .Message("OnGameplay", &LevelManager::OnGameplay);
}

const LevelPreset* LevelManager::GetLevel(int index) const {
  // With three presets, 0 to 2 pass while -1 and 3 give null. The returned pointer aims into the
  // vector, so adding or removing presets can invalidate it.
  if (index < 0 || index >= int(LevelPresets.size())) return nullptr;
  return &LevelPresets[index];
}

const LevelPreset* LevelManager::GetCurrentLevel() const {
  for (const LevelPreset& preset : LevelPresets)
    if (!preset.SceneName.empty() && preset.SceneName == currentLevel) return &preset;
  return nullptr;
}

void LevelManager::SetPreloaderVisible(bool visible) {
  if (GameObject* preloader = Preloader.Get()) preloader->SetActive(visible);
}

void LevelManager::OnGameIsBegin() {
  SetPreloaderVisible(true);
}
void LevelManager::OnGameplay() {
  SetPreloaderVisible(false);
}

void LevelManager::OnEnable() {
  // The callback captures a weak handle instead of `this`, so a call that arrives after the
  // component is destroyed finds null and does nothing.
  Handle<LevelManager> self(this);
  sceneLoadedToken = GetWorld().Scenes().sceneLoaded.Subscribe([self](const std::string& scene) {
    if (LevelManager* manager = self.Get()) {
      manager->currentLevel = scene;
      manager->SetPreloaderVisible(false);
    }
  });
}

void LevelManager::OnDisable() {
  GetWorld().Scenes().sceneLoaded.Unsubscribe(sceneLoadedToken);
}

void LevelManager::OnFrame() {
  GameManager* game = Kelto::Current().gameManager.Get();
  // Lowers the cover during play even if neither the load event nor OnGameplay has done so.
  if (game && game->IsPlaying && Preloader) SetPreloaderVisible(false);
}

void NextScene::Describe(TypeBuilder<NextScene>& type) {
  type.Field("SceneName", &NextScene::SceneName);
}

void NextScene::OnStart() {
  GetWorld().Scenes().LoadScene(SceneName);
}

}  // namespace kelto
