#include "core/game_manager.h"

#include "ai/ai_manager.h"
#include "characters/player_manager.h"
#include "core/kelto.h"
#include "match/chat_log.h"
#include "match/network_gameplay_manager.h"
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

void GameManager::RestartGame() {
  if (PlayerManager* players = Kelto::Current().playerManager.Get()) players->Reset();
}

void GameManager::QuitGame() {
  Kelto& kelto = Kelto::Current();
  if (NetworkGameplayManager* match = kelto.NetworkGameplay.Get())
    if (ChatLog* chat = match->chatLog.Get()) chat->Clear();
  if (PlayerManager* players = kelto.playerManager.Get()) players->Reset();
  if (GameNetwork* network = kelto.gameNetwork.Get()) network->Disconnect();
  if (AIManager* ai = kelto.aiManager.Get()) ai->Clear();
}

void GameManager::StartLoadLevel(std::string level) {
  GetWorld().Scenes().LoadSceneAsync(level);
}

}  // namespace kelto
