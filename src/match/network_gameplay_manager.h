#pragma once
// The running match: a room-owned object that the master creates once the match scene is ready
// (one per level, by its template). Its creation registers it as Kelto::NetworkGameplay, marks
// the local player as playing and hands the dead-screen option to the player manager, on every
// peer. The game modes derive from it and call the base start and frame hooks from their own.
//
// The match state every peer agrees on is replicated (network/replicated.h): the master client
// alone writes it, each change is sent to the others, and a player entering the room is sent
// every value that has changed (the view, the alive counts, the battle flags, the player table),
// in the order they first changed, before anything the master changes later. The master also
// ends each player's match: a win (rank 1) or a kill at rank PlayersAlive + 1, which opens the
// "Win" or "Lose" page on that player's HUD.
//
// The same scene object carries the players manager, the score manager and the chat log; the
// handles below find them there when level data does not set them.
#include <cstdint>
#include <optional>
#include <string>

#include "core/game_manager.h"
#include "network/replicated.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/net/network_view.h"

namespace kelto {

class ChatLog;
class PlayersManager;
class ScoreManager;

class NetworkGameplayManager : public NetworkCallbacks {
  KELTO_COMPONENT(NetworkGameplayManager, NetworkCallbacks)
 public:
  static void Describe(TypeBuilder<NetworkGameplayManager>& type);
  NetworkGameplayManager();

  Handle<PlayersManager> playersManager;
  Handle<ScoreManager> scoreManager;
  Handle<ChatLog> chatLog;
  bool MapEnabled = true;  // false hides the HUD's map and minimap every frame
  bool ShowDeadUI = true;  // the lose page on death; copied into the player manager

  Replicated<GameView, "RpcSetView", uint8_t> View{this, GameView::FPS};
  Replicated<int, "RpcSetPlayersAlive"> PlayersAlive{this, 0};
  Replicated<int, "RpcSetPlayersAliveMax"> PlayersAliveMax{this, 0};
  // Kelto::gameManager.IsBattleStart follows it on every peer.
  Replicated<bool, "RpcSetIsBattleStart"> IsBattleStart{this, false};
  Replicated<bool, "RpcSetIsBattleEnd"> IsBattleEnded{this, false};
  // The local player's final rank: 1 on a win, the rank of the kill otherwise.
  int EndgameRanked = 0;

  // The area play keeps to (bots wander inside it): the battle royale's safe circle; none in
  // modes without one.
  struct SafeCircle {
    Vec3 centre{0, 0, 0};
    float radius = 0;
  };
  virtual std::optional<SafeCircle> SafeArea() const { return std::nullopt; }
  // The circle outside which characters take zone damage now: it stays on the previous safe
  // circle while a stage waits and closes onto the new one while the stage shrinks; none in
  // modes without one, or before the first stage shows an area.
  virtual std::optional<SafeCircle> DamageBoundary() const { return std::nullopt; }
  // Seconds until the current stage's circle starts to shrink; 0 when no shrink is pending.
  virtual float TimeToNextArea() const { return 0; }

  // Master client only: ends `player`'s match at rank PlayersAlive + 1.
  void PlayerKilled(const NetPlayer& player);
  // Master client only: ends `player`'s match with a win.
  void PlayerWin(const NetPlayer& player);
  // Shows `text` on every peer's broadcast line for `sec` seconds.
  void Broadcast(const std::string& text, float sec);
  // The "Win" page, or MatchEvents::localPlayerLost (the player manager's "Lose" page).
  void GameOver(bool isWin);

  void TargetPlayerKilled(int rank);
  void TargetPlayerWin();
  void RpcBroadcastText(std::string text, float seconds);

  void OnCreate() override;
  void OnStart() override;
  void OnFrame() override;
};

}  // namespace kelto
