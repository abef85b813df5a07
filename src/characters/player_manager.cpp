/*
 * Runs the local player's cycle of finding a character, saving it while it lives and getting it
 * respawned once dead. OnFrame leads to OnPlaying, which picks one of those steps and then updates
 * the spectator camera. The steps share two clocks: timeTemp paces the saves, and timeAlivetmp,
 * refreshed on each living frame, is what the respawn delay counts from. Events from the game flow
 * and the match come in beside this, through subscriptions made on creation.
 */
#include "characters/player_manager.h"

#include "characters/character_system.h"
#include "characters/fps_fly_camera.h"
#include "characters/player_spawner.h"
#include "characters/onlooker_camera.h"
#include "core/game_flow_events.h"
#include "core/game_manager.h"
#include "core/hud_interface.h"
#include "core/kelto.h"
#include "match/match_events.h"
#include "match/network_gameplay_manager.h"
#include "platform/engine/log.h"
#include "platform/engine/strings.h"
#include "platform/engine/world.h"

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
  // The handlers keep a handle instead of `this`, so a call arriving after the manager is gone
  // finds nothing and does nothing.
  Handle<PlayerManager> self(this);
  // Runs `act` on this manager when it is still alive and the one the registry names.
  auto registered = [self](auto act) {
    // Takes whatever arguments the event passes, so one wrapper serves both the plain events and
    // match.created, which hands over its manager.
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
                                   // Read when the loss happens, so it is the value the latest
                                   // created match has set.
                                   if (!players.ShowDeadUI) return;
                                   if (HudInterface* hud = Kelto::Current().Hud.Get())
                                     hud->OpenPanelByName("Lose");
                                 }));
}

void PlayerManager::OnStart() {
  // ShowDeadUI is not kept here: the match sets it, and Reset leaves it alone.
  savePlayerTemp = SavePlayer;
  autoRespawntmp = AutoRespawn;
  askForRespawntmp = AskForRespawn;
  startValuesTaken = true;
}

void PlayerManager::OnFrame() {
  if (IsRegistered()) OnPlaying();
}

CharacterSystem* PlayerManager::Playing() const {
  // An empty handle and a component of another type both give null, so either one starts a new
  // search.
  return dynamic_cast<CharacterSystem*>(PlayingCharacter.Get());
}

void PlayerManager::OnPlaying() {
  Kelto& registry = Kelto::Current();
  GameManager* game = registry.gameManager.Get();
  if (!game || !game->IsPlaying) return;
  World& world = GetWorld();
  double now = world.time.time;
  if (!Playing()) {
    // A character found now is handled as alive or dead from the next frame on; only the filming
    // below sees it already.
    FindPlayingCharacter();
    if (!Playing())
      Log::Warning(
          Cat("[PlayerManager] Can't find player (CharacterSystem) object in the scene. "
              "this is may drain game performance (",
              world.time.TimeSinceLevelLoad(), ")"));
  } else if (CharacterSystem* character = Playing(); character->IsAlive) {
    WhileAlive(*character, now, bool(registry.playerSave));
  } else {
    WhileDead(now);
  }
  FilmTheCharacter();
}

void PlayerManager::WhileAlive(CharacterSystem& character, double now, bool saving) {
  // Only the saves need the player save: a character seen alive is alive without one, so its
  // respawn countdown starts from its death however the game saves.
  if (saving && timeTemp + SaveInterval <= now) {
    // With an interval of 5 and a last save at 10, the next falls on the first frame at 15 or
    // later. The clock moves on even when SavePlayer is off, so switching it on waits out the
    // current interval.
    timeTemp = now;
    if (SavePlayer) character.SaveCharacterData(SaveToServer);
  }
  ClosePage("Lose");
  // Stops being refreshed at death, which freezes the start of the respawn delay.
  timeAlivetmp = now;
}

void PlayerManager::WhileDead(double now) {
  if (!AutoRespawn) {
    HudInterface* hud = Kelto::Current().Hud.Get();
    if (hud && !hud->IsPanelOpened("Lose") && !spectreMode && ShowDeadUI)
      hud->OpenPanelByName("Lose");
    return;
  }
  // Last seen alive at 12 with a delay of 3, the respawn is due at 15: at 13 the timer shows 2,
  // and a frame at exactly 15 still waits. While requests repeat after that, the timer is below
  // zero.
  double due = timeAlivetmp + AutoRespawnDelay;
  respawnTimer = float(due - now);
  if (due >= now) return;
  // Asked again every frame until the master's respawn reaches this peer.
  Respawn(-1);
  ClosePage("Lose");
  Log::Info(Cat("[PlayerManager] Chaacter respawned (", GetWorld().time.TimeSinceLevelLoad(), ")"));
}

void PlayerManager::FilmTheCharacter() {
  SpectreCamera* spectre = Spectre.Get();
  CharacterSystem* character = Playing();
  if (!spectre || !character) {
    // The frame that searches films nothing; switching the camera starts on a later frame that has
    // both it and a character.
    Spectre = GetWorld().FindObjectOfType<SpectreCamera>(true);
    return;
  }
  spectre->Active(!character->IsAlive);
  // After death the point is no longer set from here, which leaves it to the object the camera
  // follows.
  if (character->IsAlive) spectre->LookingAt(character->gameObject().Position());
}

void PlayerManager::FindPlayingCharacter() {
  for (CharacterSystem* character : GetWorld().FindObjectsOfType<CharacterSystem>()) {
    if (!character->IsMine()) continue;
    PlayingCharacter = character;
    spectreMode = false;
    // The first save waits a whole interval, so it cannot overtake the load of the record;
    // the character counts as seen alive from here.
    timeTemp = timeAlivetmp = GetWorld().time.time;
    // The load takes the same flag as the periodic save.
    if (SavePlayer) character->LoadCharacterData(SaveToServer);
  }
}

void PlayerManager::Respawn(int spawner) {
  if (CharacterSystem* character = Playing()) Respawn(character->Team(), spawner);
}

void PlayerManager::Respawn(uint8_t team, int spawner) {
  CharacterSystem* character = Playing();
  // WhileDead may ask every frame; this check ends the requests as soon as the character is alive.
  if (!character || character->IsAlive) return;
  character->ReSpawn(team, spawner);
}

Vec3 PlayerManager::FindASpawnPoint(int spawner) {
  return kelto::FindASpawnPoint(GetWorld(), spawner);
}

void PlayerManager::OpenPage(const char* name) {
  HudInterface* hud = Kelto::Current().Hud.Get();
  if (hud && !hud->IsPanelOpened(name)) hud->OpenPanelByName(name);
}

void PlayerManager::ClosePage(const char* name) {
  HudInterface* hud = Kelto::Current().Hud.Get();
  if (hud && hud->IsPanelOpened(name)) hud->ClosePanelByName(name);
}

void PlayerManager::SpectreMode(bool enable) {
  spectreMode = enable;
  if (SpectreCamera* spectre = Spectre.Get()) {
    // Both behaviours sit on the same object, so they are switched opposite ways to keep them from
    // moving it at once.
    spectre->SetEnabled(!enable);
    if (auto* fly = spectre->gameObject().GetComponent<FPSFlyCamera>()) fly->SetEnabled(enable);
  }
  ClosePage(enable ? "Lose" : "Spectre");
  OpenPage(enable ? "Spectre" : "Lose");
}

void PlayerManager::Reset() {
  // Leaving spectator mode means handing the page back; outside it there is nothing to leave,
  // and opening the lose page then would be wrong (a restart of a living player).
  if (spectreMode) SpectreMode(false);
  // The subscriptions exist from creation, so a reset can arrive before OnStart. The kept values
  // would then still be the class defaults and would overwrite the configured settings.
  if (!startValuesTaken) return;
  SavePlayer = savePlayerTemp;
  AutoRespawn = autoRespawntmp;
  AskForRespawn = askForRespawntmp;
}

}  // namespace kelto
