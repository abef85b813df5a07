#pragma once
// The one long-lived component that drives the room networking service for the whole game:
// connecting (master address, best region, named region, or offline), the lobby and its room
// list, creating and joining rooms, matchmaking with a minimum player count and a time limit,
// room and player state in custom properties, loading the match scene on every peer, and
// asking the master client to have each peer create its own character. Every step is published
// as an event (RoomNetworkEvents) for the screens.
//
// Its network view has the fixed scene id 999 on every peer, so remote calls on the manager
// reach the manager of every peer. It keeps its scene object alive across scene loads, and a
// later duplicate destroys itself.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "network/room_network_events.h"
#include "network/room_types.h"
#include "platform/engine/refs.h"
#include "platform/net/network_client.h"
#include "platform/net/network_view.h"

namespace kelto {

// A marker placed in match scenes: a place where characters may be created.
class SimpleRoomStartPoint : public Component {
  KELTO_COMPONENT(SimpleRoomStartPoint, Component)
};

// The tag of every player's character: a player whose networked objects carry it has one.
inline constexpr std::string_view kPlayerCharacterTag = "Player";

// Where the manager's network deadlines (the matchmaking time limit) read the time, in seconds.
// Unset: the world's unscaled clock. Other players arrive in real time, so a runner that steps
// a simulated clock faster than real time sets a real clock here.
struct NetworkDeadlineClock {
  std::function<double()> now;
};

class SimpleRoomNetworkManager : public NetworkCallbacks {
  KELTO_COMPONENT(SimpleRoomNetworkManager, NetworkCallbacks)
 public:
  static void Describe(TypeBuilder<SimpleRoomNetworkManager>& type);
  // The live manager of the current world, or null.
  static SimpleRoomNetworkManager* Singleton();

  // --- configuration ---
  bool isLog = false;  // a debug line for each callback and refusal
  SceneNameField offlineScene;
  SceneNameField onlineScene;
  TemplateRef playerPrefab;  // the local player's character, created by name
  std::string masterAddress = "localhost";
  int masterPort = 5055;
  std::string region;
  int sendRate = 20;                   // packets a second
  uint8_t maxConnections = 10;         // capacity of the rooms this manager creates
  uint8_t matchMakingConnections = 2;  // players a matchmaking room waits for
  float maxMatchMakingTime = 60;       // seconds (unscaled); 0 or less: no limit
  std::string roomName;                // title written to "R"

  // --- runtime state ---
  std::vector<Handle<SimpleRoomStartPoint>> StartPoints;
  bool isConnectOffline = false;
  bool isMatchMaking = false;
  float startMatchMakingTime = 0;
  bool startGameOnRoomCreated = false;
  PropertyTable cacheMatchMakingFilters;

  // --- connection ---
  virtual void ConnectToMaster();
  virtual void ConnectToBestCloudServer();
  virtual void ConnectToRegion();
  virtual void PlayOffline();
  virtual std::vector<std::string> GetCustomRoomPropertiesForLobby() const;
  virtual void LeaveRoom();
  virtual void Disconnect();
  // Runs on every peer once its match scene is ready, before it reports to the master.
  virtual void OnOnlineSceneChanged() {}
  virtual void RpcAddPlayer();
  virtual void RpcPlayerSceneChanged(std::string userId);

  // --- rooms ---
  void CreateRoom();
  void CreateWaitingRoom();
  void StartMatchMaking() { StartMatchMaking(PropertyTable{}); }
  void StartMatchMaking(PropertyTable filters);
  void StopMatchMaking() { LeaveRoom(); }
  void JoinRoom(const std::string& name);
  void JoinRandomRoom() { JoinRandomRoom(PropertyTable{}); }
  void JoinRandomRoom(PropertyTable filter);
  // Master client only: loads the match scene for the room.
  void StartGame();
  void SetRoomName(std::string name);

  // While matchmaking with a time limit: the seconds left before the match starts with whoever
  // is there (never below 0); none otherwise.
  std::optional<double> MatchMakingSecondsLeft() const;
  // While matchmaking: how many more players the room waits for (0 when it has enough).
  int MatchMakingPlayersMissing() const;
  // What a screen says while matchmaking runs with a time limit ("Waiting for 1 more player:
  // the match starts alone in 42 s"); empty otherwise.
  std::string MatchMakingCountdownText() const;
  // The network deadline clock's time now (NetworkDeadlineClock), seconds.
  double DeadlineNow() const;

  // --- players ---
  void SetPlayerState(PlayerState state);
  void TogglePlayerState();
  const NetPlayer* GetPlayerById(const std::string& id) const;
  int CountPlayerWithState(PlayerState state) const;
  // A start point chosen uniformly (true), or the origin and identity when there is none.
  bool RandomStartPoint(Vec3& position, Quat& rotation);
  // True when a networked object owned by `actor` carries the player character tag.
  bool HasCharacter(int actor) const;

  // --- engine hooks ---
  void OnCreate() override;
  void OnFrame() override;
  void OnDestroy() override;
  void OnPause(bool paused) override;

  // --- service callbacks ---
  void OnConnectedToMaster() override;
  void OnJoinedLobby() override;
  void OnRoomListUpdate(const std::vector<RoomInfo>& rooms) override;
  void OnCreatedRoom() override;
  void OnCreateRoomFailed(int16_t code, const std::string& message) override;
  void OnJoinedRoom() override;
  void OnJoinRandomFailed(int16_t code, const std::string& message) override;
  void OnLeftRoom() override;
  void OnDisconnected(DisconnectCause cause) override;
  void OnPlayerEnteredRoom(const NetPlayer& player) override;
  void OnPlayerLeftRoom(const NetPlayer& player) override;
  void OnMasterClientSwitched(const NetPlayer& newMaster) override;
  void OnRoomPropertiesUpdate(const PropertyTable& changed) override;
  void OnPlayerPropertiesUpdate(const NetPlayer& player, const PropertyTable& changed) override;

 protected:
  // What RpcAddPlayer creates for the local player: a template and the creation data every
  // peer's copy receives. Here playerPrefab, with no data.
  struct PlayerCreation {
    std::string templateName;
    std::vector<NetValue> data;
  };
  virtual PlayerCreation LocalPlayerCreation() const { return {playerPrefab.name, {}}; }

  RoomNetworkEvents& Events() const { return RoomNetworkEvents::Current(); }
  void LogLine(std::string_view line) const;
  void LoadOfflineSceneIfElsewhere();

 private:
  RoomOptions NewRoomOptions() const;
  void RequestRoom();  // the room creation request itself
  void OpenRoom(bool startGame);
  void StartOffline();  // room requests in offline-connect mode: the local room, at once
  void EndMatchMaking();
  bool MatchMakingTimeIsUp() const;
  // The new master's catch-up: every player in the match scene who has no character is asked
  // to create one (its own request may have gone to the master that was lost).
  void AddMissingPlayers();
  Routine LoadOnlineScene();
  Routine AfterSceneLoaded(std::string scene);

  int sceneLoadedToken = 0;
  int matchMakingStartedToken = 0;
  bool catchUpAfterLoad = false;  // became master while loading the level: AddMissingPlayers then
  bool isSingleton = false;
};

}  // namespace kelto
