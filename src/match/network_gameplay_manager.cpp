/*
 * Ties a match object to the rest of the game: it registers itself globally, mirrors replicated
 * match state into the GameManager and shows results on the HUD. Outgoing calls (PlayerKilled,
 * PlayerWin, Broadcast) send a named remote call, and the matching Target or Rpc method handles it
 * on the receiving peer. Both end-of-match handlers store the rank and then go through GameOver.
 * OnCreate must run before other code looks up the match through Kelto.
 */
#include "match/network_gameplay_manager.h"

#include <cmath>

#include "core/hud_interface.h"
#include "core/kelto.h"
#include "match/chat_log.h"
#include "match/match_events.h"
#include "match/players_manager.h"
#include "match/score_manager.h"
#include "network/sender_checks.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/net/network_client.h"

namespace kelto {

// The names given to Remote are the strings the sending methods below pass to the network, so the
// two must be changed together.
void NetworkGameplayManager::Describe(TypeBuilder<NetworkGameplayManager>& type) {
  type.Field("playersManager", &NetworkGameplayManager::playersManager)
      .Field("scoreManager", &NetworkGameplayManager::scoreManager)
      .Field("chatLog", &NetworkGameplayManager::chatLog)
      .Field("MapEnabled", &NetworkGameplayManager::MapEnabled)
      .Field("ShowDeadUI", &NetworkGameplayManager::ShowDeadUI)
      .Remote("TargetPlayerKilled", &NetworkGameplayManager::TargetPlayerKilled, From::Master)
      .Remote("TargetPlayerWin", &NetworkGameplayManager::TargetPlayerWin, From::Master)
      .Remote("RpcBroadcastText", &NetworkGameplayManager::RpcBroadcastText,
              From::Anyone("every player may post a line; it only shows text on the HUD"));
  Replicate(type, &NetworkGameplayManager::View);
  Replicate(type, &NetworkGameplayManager::PlayersAlive);
  Replicate(type, &NetworkGameplayManager::PlayersAliveMax);
  Replicate(type, &NetworkGameplayManager::IsBattleStart);
  Replicate(type, &NetworkGameplayManager::IsBattleEnded);
}

NetworkGameplayManager::NetworkGameplayManager() {
  // The hook copies the flag into the GameManager whenever the replicated value changes, so code
  // that reads only the GameManager follows the match.
  IsBattleStart.onChange = [this] {
    if (GameManager* game = Kelto::Current().gameManager.Get()) game->IsBattleStart = IsBattleStart;
  };
}

void NetworkGameplayManager::OnCreate() {
  Kelto& kelto = Kelto::Current();
  // The global reference is set before the event is raised, so a subscriber can already find the
  // match through Kelto.
  kelto.NetworkGameplay.Set(this);
  if (GameManager* game = kelto.gameManager.Get()) game->IsPlaying = true;
  // The event goes out before the lookups below: a subscriber may still find the three component
  // references empty unless the level data filled them.
  MatchEvents::Current().created.Raise(*this);
  GameObject& object = gameObject();
  // References set in the level data win; a sibling component on the same object is used only for
  // one left empty.
  if (!playersManager) playersManager = object.GetComponent<PlayersManager>();
  if (!scoreManager) scoreManager = object.GetComponent<ScoreManager>();
  if (!chatLog) chatLog = object.GetComponent<ChatLog>();
}

void NetworkGameplayManager::OnStart() {
  Kelto& kelto = Kelto::Current();
  if (HudInterface* hud = kelto.Hud.Get()) {
    hud->SetCountdownText("");
    hud->SetAliveText("");
  }
  // Effective on the master client only, and only where the value changes.
  if (GameManager* game = kelto.gameManager.Get()) View.Set(game->GameViewType);
  IsBattleStart.Set(false);
  IsBattleEnded.Set(false);
}

void NetworkGameplayManager::OnFrame() {
  Kelto& kelto = Kelto::Current();
  // Every peer adopts the master client's view policy.
  GameManager* game = kelto.gameManager.Get();
  // Until the connection is ready the local view type is kept, since View may not hold the
  // master's choice yet.
  if (game && Net().IsConnectedAndReady()) game->GameViewType = View;
  // Hiding is repeated every frame, so a map that something else opens during the match is closed
  // again.
  if (!MapEnabled) {
    if (HudInterface* hud = kelto.Hud.Get()) {
      hud->SetMapVisible(false);
      hud->SetMiniMapVisible(false);
    }
  }
}

void NetworkGameplayManager::PlayerKilled(const NetPlayer& player) {
  if (!Net().IsMasterClient()) return;
  // The rank is one more than the number alive: with PlayersAlive at 4 the player is told 5. The
  // base class name is spelled out because this class has a replicated member called View that
  // hides the method.
  Net().RpcTo(NetworkCallbacks::View(), "TargetPlayerKilled", player.actorNumber,
              int(PlayersAlive + 1));
}

void NetworkGameplayManager::PlayerWin(const NetPlayer& player) {
  if (!Net().IsMasterClient()) return;
  Net().RpcTo(NetworkCallbacks::View(), "TargetPlayerWin", player.actorNumber);
}

void NetworkGameplayManager::Broadcast(const std::string& text, float sec) {
  Net().Rpc(NetworkCallbacks::View(), "RpcBroadcastText", RpcTarget::All, text, sec);
}

// The two outcomes take different routes: a win opens its panel here, while a loss only raises an
// event and leaves the page to the subscriber. Without a HUD neither happens, though the caller
// has already stored the rank.
void NetworkGameplayManager::GameOver(bool isWin) {
  Kelto& kelto = Kelto::Current();
  HudInterface* hud = kelto.Hud.Get();
  if (!hud) return;
  if (isWin) {
    hud->OpenPanelByName("Win");
    return;
  }
  MatchEvents::Current().localPlayerLost.Raise();
}

void NetworkGameplayManager::TargetPlayerKilled(int rank) {
  Log::Info(Cat("*** You got kill at rank ", rank));
  // The rank is stored before GameOver, so a page opened by it can read the final value.
  EndgameRanked = rank;
  GameOver(false);
}

void NetworkGameplayManager::TargetPlayerWin() {
  // No rank travels with a win; the winner is first by definition.
  EndgameRanked = 1;
  GameOver(true);
}

// Infinity is refused along with NaN, so a line can't be posted with an endless duration. Without
// a HUD the text is dropped.
void NetworkGameplayManager::RpcBroadcastText(std::string text, float seconds) {
  // A duration that is not a number shows nothing.
  if (!std::isfinite(seconds)) return;
  if (HudInterface* hud = Kelto::Current().Hud.Get())
    hud->BroadcastingText(std::move(text), seconds);
}

}  // namespace kelto
