#include "core/game_manager.h"

#include "ai/ai_manager.h"
#include "core/kelto.h"
#include "network/game_network.h"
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
  UserName = Preferences::Current().GetString(kUserNameKey);
}

void GameManager::UpdateProfile() {
  Preferences::Current().SetString(kUserNameKey, UserName);
}

void GameManager::QuitGame() {
  Kelto& kelto = Kelto::Current();
  // The match's chat log and the player manager join this sequence with their subsystems.
  if (GameNetwork* network = kelto.gameNetwork.Get()) network->Disconnect();
  if (AIManager* ai = kelto.aiManager.Get()) ai->Clear();
}

void GameManager::StartLoadLevel(std::string level) {
  GetWorld().Scenes().LoadSceneAsync(level);
}

}  // namespace kelto
