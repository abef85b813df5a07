#include "characters/player_manager.h"

#include "core/hud_interface.h"
#include "core/kelto.h"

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

void PlayerManager::OnStart() {
  savePlayerTemp = SavePlayer;
  autoRespawntmp = AutoRespawn;
  askForRespawntmp = AskForRespawn;
  startValuesTaken = true;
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
