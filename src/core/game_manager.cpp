/*
 * Holds the local player's settings and turns menu requests into world events or scene loads. The
 * user name is read from the preferences at start and written back only by UpdateProfile.
 */
#include "core/game_manager.h"

#include "core/game_flow_events.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/world.h"
#include "platform/store/preference_store.h"

namespace kelto {

void GameManager::Describe(TypeBuilder<GameManager>& type) {
  type.Field("UserName", &GameManager::UserName)
      .Field("Team", &GameManager::Team)
      .Field("UserID", &GameManager::UserID)
      .Field("CharacterKey", &GameManager::CharacterKey)
      .Field("PlayerNetID", &GameManager::PlayerNetID)
      .Field("BotNumber", &GameManager::BotNumber)
      .Field("GameViewType", &GameManager::GameViewType)
      .Field("IsPlaying", &GameManager::IsPlaying)
      .Field("IsBattleStart", &GameManager::IsBattleStart);
}

void GameManager::OnCreate() {
  GetWorld().DontDestroyOnLoad(&gameObject());
}

void GameManager::OnStart() {
  // Replaces any name from level data, so a changed name must go through UpdateProfile to survive
  // to the next start.
  UserName = Preferences::Current().GetString(kUserNameKey);
}

void GameManager::UpdateProfile() {
  Preferences::Current().SetString(kUserNameKey, UserName);
}

void GameManager::RestartGame() {
  GameFlowEvents::Current().restartRequested.Raise();
}

void GameManager::QuitGame() {
  // Fetched once, so all three events go to the same world's listeners even though the disconnect
  // loads another scene.
  GameFlowEvents& flow = GameFlowEvents::Current();
  flow.leavingMatch.Raise();
  flow.disconnectRequested.Raise();
  flow.leftMatch.Raise();
}

void GameManager::StartLoadLevel(std::string level) {
  GetWorld().Scenes().LoadSceneAsync(level);
}

}  // namespace kelto
