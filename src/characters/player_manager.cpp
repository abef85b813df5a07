#include "characters/player_manager.h"

#include "characters/character_system.h"
#include "core/game_flow_events.h"
#include "core/game_manager.h"
#include "core/hud_interface.h"
#include "core/kelto.h"
#include "match/match_events.h"
#include "match/network_gameplay_manager.h"

namespace kelto {

void PlayerManager::Describe(TypeBuilder<PlayerManager>& type) {
  type.Field("AutoRespawnDelay", &PlayerManager::AutoRespawnDelay)
      .Field("AutoRespawn", &PlayerManager::AutoRespawn)
      .Field("AskForRespawn", &PlayerManager::AskForRespawn)
      .Field("SaveInterval", &PlayerManager::SaveInterval)
      .Field("SavePlayer", &PlayerManager::SavePlayer)
      .Field("SaveToServer", &PlayerManager::SaveToServer)
      .Field("ShowDeadUI", &PlayerManager::ShowDeadUI);
}

bool PlayerManager::IsRegistered() const {
  return Kelto::Current().playerManager.Get() == this;
}

void PlayerManager::OnCreate() {
  Handle<PlayerManager> self(this);
  // Runs `act` on this manager when it is still alive and the one the registry names.
  auto registered = [self](auto act) {
    return [self, act](auto&&... args) {
      if (PlayerManager* players = self.Get(); players && players->IsRegistered())
        act(*players, args...);
    };
  };
  auto reset = registered([](PlayerManager& players) { players.Reset(); });
  GameFlowEvents& flow = GameFlowEvents::Current();
  restartRequested = Subscription(flow.restartRequested, reset);
  leavingMatch = Subscription(flow.leavingMatch, reset);
  MatchEvents& match = MatchEvents::Current();
  matchCreated = Subscription(
      match.created, registered([](PlayerManager& players, NetworkGameplayManager& created) {
        players.ShowDeadUI = created.ShowDeadUI;
      }));
  localPlayerLost = Subscription(match.localPlayerLost, registered([](PlayerManager& players) {
                                   if (!players.ShowDeadUI) return;
                                   if (HudInterface* hud = Kelto::Current().Hud.Get())
                                     hud->OpenPanelByName("Lose");
                                 }));
}

void PlayerManager::OnStart() {
  savePlayerTemp = SavePlayer;
  autoRespawntmp = AutoRespawn;
  askForRespawntmp = AskForRespawn;
  startValuesTaken = true;
}

void PlayerManager::OnFrame() {
  if (!IsRegistered()) return;
  Kelto& registry = Kelto::Current();
  GameManager* game = registry.gameManager.Get();
  if (!game || !game->IsPlaying) return;
  if (!PlayingCharacter) {
    FindPlayingCharacter();
    return;
  }
  auto* character = dynamic_cast<CharacterSystem*>(PlayingCharacter.Get());
  if (!character || !registry.playerSave || !character->IsAlive) return;
  double now = GetWorld().time.time;
  if (timeTemp + SaveInterval > now) return;
  timeTemp = now;
  if (SavePlayer) character->SaveCharacterData(SaveToServer);
}

void PlayerManager::FindPlayingCharacter() {
  for (CharacterSystem* character : GetWorld().FindObjectsOfType<CharacterSystem>()) {
    if (!character->IsMine()) continue;
    PlayingCharacter = character;
    spectreMode = false;
    // The first save waits a whole interval, so it cannot overtake the load of the record.
    timeTemp = GetWorld().time.time;
    if (SavePlayer) character->LoadCharacterData(SaveToServer);
  }
}

void PlayerManager::SpectreMode(bool enable) {
  spectreMode = enable;
  HudInterface* hud = Kelto::Current().Hud.Get();
  if (!hud) return;
  const char* leave = enable ? "Lose" : "Spectre";
  const char* enter = enable ? "Spectre" : "Lose";
  if (hud->IsPanelOpened(leave)) hud->ClosePanelByName(leave);
  if (!hud->IsPanelOpened(enter)) hud->OpenPanelByName(enter);
}

void PlayerManager::Reset() {
  // Leaving spectator mode means handing the page back; outside it there is nothing to leave,
  // and opening the lose page then would be wrong (a restart of a living player).
  if (spectreMode) SpectreMode(false);
  if (!startValuesTaken) return;
  SavePlayer = savePlayerTemp;
  AutoRespawn = autoRespawntmp;
  AskForRespawn = askForRespawntmp;
}

}  // namespace kelto
