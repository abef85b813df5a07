#pragma once
// The waiting room: the room's header (title, master, level, players, state), one row per
// player with its ready state, the start button for the master client once enough players are
// ready, and an automatic start at a configured ready count. It follows the room through the
// room network manager's events while it is shown.
#include <map>
#include <string>
#include <vector>

#include "platform/engine/refs.h"
#include "platform/engine/subscription.h"
#include "platform/net/network_client.h"
#include "ui/lobby/ui_base.h"

namespace kelto {

class Text;
class UIRoomWaitingRoom;

// One player row.
class UIRoomWaitingPlayer : public Component {
  KELTO_COMPONENT(UIRoomWaitingPlayer, Component)
 public:
  static void Describe(TypeBuilder<UIRoomWaitingPlayer>& type);

  Handle<Text> textPlayerName, textPlayerState;
  std::string playerStateReady = "Ready";
  std::string playerStateNotReady = "Not Ready";
  std::vector<Handle<GameObject>> hostObjects;    // shown on the master client's row
  std::vector<Handle<GameObject>> owningObjects;  // shown on the local player's own row
  Handle<UIRoomWaitingRoom> Room;
  NetPlayer Data;

  // Shows `player`: its nickname and state (no state counts as not ready).
  void Fill(const NetPlayer& player, const std::string& hostId, const std::string& localId);
};

class UIRoomWaitingRoom : public UIBase {
  KELTO_COMPONENT(UIRoomWaitingRoom, UIBase)
 public:
  static void Describe(TypeBuilder<UIRoomWaitingRoom>& type);

  Handle<Text> textRoomName, textPlayerName, textSceneName, textPlayerCount, textRoomState;
  std::string roomStateWaiting = "Waiting";
  std::string roomStatePlaying = "Playing";
  TemplateRef waitingPlayerPrefab;  // a row with UIRoomWaitingPlayer
  Handle<GameObject> waitingPlayerListRoot;
  Handle<GameObject> waitingPlayerListContainer;
  std::vector<Handle<GameObject>> hostObjects;     // shown only to the master client
  std::vector<Handle<GameObject>> nonHostObjects;  // shown to everybody else
  bool hostAlwaysReady = true;
  int autoStartWhenPlayersReadyAtLeast = 0;  // 0 or less: never by itself
  int canStartWhenPlayersReadyAtLeast = 0;

  std::string HostPlayerID;  // the room's "Id"
  const std::map<std::string, NetPlayer>& Players() const { return players; }
  const std::map<std::string, Handle<UIRoomWaitingPlayer>>& Rows() const { return waitingPlayers; }

  void Show() override;
  void Hide() override;
  void OnDestroy() override;

  virtual void OnClickLeaveRoom();
  // Starts the match when at least canStartWhenPlayersReadyAtLeast players are ready (the
  // manager itself refuses unless this peer is the master client).
  virtual void OnClickStartGame();
  virtual void OnClickReady();

  void Refresh();  // header, every row, host objects, the master's own readiness

 private:
  void RefreshHeader();
  void AddPlayerRow(const NetPlayer& player);
  void RemovePlayerRow(const std::string& userId);
  void PlaceRows();
  void OnPlayerProperties(const NetPlayer& player);
  void OnRoomProperties();
  void OnMasterSwitched(const NetPlayer& master);
  NetworkClient& Net() const;

  std::map<std::string, NetPlayer> players;
  std::map<std::string, Handle<UIRoomWaitingPlayer>> waitingPlayers;
  std::vector<Subscription> subscriptions;
  bool autoStarted = false;
};

}  // namespace kelto
