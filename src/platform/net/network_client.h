#pragma once
// The client API of the room networking service, one per world (World::Local<NetworkClient>(),
// or NetworkClient::Of(world)). The game's network manager, match state and characters call it.
//
// Model:
//  - Connection: to a master address, to the best configured region (the lowest measured
//    round trip), or to a named region; or offline mode, where a local room exists at once,
//    the local player is its master, and calls and creations run locally.
//  - Lobby and room list, rooms (create, join by name, join random with a property filter,
//    leave), room and player custom properties (a merge; a null value removes a key), master
//    client, player list, level load for the whole room with scene synchronisation.
//  - Networked objects created by template name (owned by the local player, or by the room when
//    the master creates them), destroyed by their owner or the master.
//  - Remote calls by wire name on a NetworkView. All / AllBuffered run the sender's own copy at
//    once, before the call returns; the receiving handler reads the real sender, stamped by the
//    server, from CurrentSender().
//
// Threading and timing: everything runs on the world's main thread. Online callbacks and
// remote calls are delivered in Pump() (the first step of World::Frame). Outgoing messages are
// queued and sent `SendRate()` times a second as one packet, or at once by Flush(). In offline
// mode callbacks run from inside the call that causes them.
//
// The incoming queue: a level load pauses it (IsMessageQueueRunning() turns false); what
// arrives meanwhile waits and runs in order once the scene has loaded.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/engine/event.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/engine/world.h"
#include "platform/net/net_types.h"
#include "platform/net/net_value.h"
#include "platform/net/transport.h"

namespace kelto {

class GameObject;
class AsyncSceneLoad;
class NetworkView;
class NetworkCallbacks;

struct RegionAddress {
  std::string code;
  std::string address;
  uint16_t port = 5055;
};

// The service's own settings: application id and the regions "best region" chooses from.
struct NetworkSettings {
  std::string appId = "kelto";
  std::vector<RegionAddress> regions;
  double regionPingTimeout = 2.0;  // seconds to wait for a region's answer
  // Remote calls each sender may make on one object: a token bucket per sender and object,
  // counted as the calls arrive (a level load's held calls do not count twice). The fastest
  // game traffic is a few dozen calls a second per object; what exceeds this is dropped with a
  // warning (at most a line a second per sender).
  double callsPerObjectPerSecond = 100;
  double callsPerObjectBurst = 300;
};

enum class ClientState {
  Disconnected,
  PingingRegions,
  Connecting,  // transport and hello under way
  ConnectedToMaster,
  JoiningLobby,
  InLobby,
  JoiningRoom,
  InRoom,
  LeavingRoom,
};

struct RoomOptions {
  uint8_t maxPlayers = 0;  // 0: no limit
  bool isOpen = true;
  bool isVisible = true;
  bool publishUserId = false;
  std::vector<std::string> lobbyProperties;  // custom property keys the lobby list shows
  PropertyTable customProperties;
};

// One entry of the lobby's room list.
struct RoomInfo {
  std::string name;
  PropertyTable customProperties;  // the lobby-visible ones
  int playerCount = 0;
  int maxPlayers = 0;
  bool isOpen = true;
};

struct NetPlayer {
  int actorNumber = 0;
  std::string nickname;
  std::string userId;
  PropertyTable customProperties;
  bool isMaster = false;
  bool isLocal = false;
  // Join order is the actor number order: actors are numbered as they join.
  int JoinOrder() const { return actorNumber; }
};

struct NetRoom {
  std::string name;
  int maxPlayers = 0;
  bool isOpen = true;
  bool isVisible = true;
  bool publishUserId = false;
  std::vector<std::string> lobbyProperties;
  PropertyTable customProperties;
  int masterActor = 0;
  std::string scene;
  std::vector<NetPlayer> players;  // join order
  int PlayerCount() const { return int(players.size()); }
};

struct NetworkStats {
  float roundTripMs = 0;
  int playersOnServer = 0;
  int playersInRooms = 0;
  int playersInLobby = 0;
  int playersOnMaster = 0;  // connected but not in a room
  int rooms = 0;
  // Payload bytes of the packets this client sent to and received from the server (without
  // the transport's own headers), since it was created.
  uint64_t bytesSent = 0;
  uint64_t bytesReceived = 0;
  // What the received bytes were, by message kind: a remote call by its wire name, any other
  // message as "message <type>". Each counts its framed size (type, length and body; the
  // packet header is not shared out). Logged by Disconnect() at the info level.
  struct Traffic {
    uint64_t messages = 0;
    uint64_t bytes = 0;
  };
  std::map<std::string, Traffic, std::less<>> receivedByKind;
};

// The received traffic by kind, largest first, one "kind: bytes in n messages" part each.
std::string DescribeReceivedTraffic(const NetworkStats& stats);

// The same callbacks as NetworkCallbacks, as events for code that is not a component.
struct NetworkEvents {
  Event<> connectedToMaster;
  Event<DisconnectCause> disconnected;
  Event<> joinedLobby;
  Event<> leftLobby;
  Event<const std::vector<RoomInfo>&> roomListUpdate;
  Event<> createdRoom;
  Event<int16_t, const std::string&> createRoomFailed;
  Event<> joinedRoom;
  Event<int16_t, const std::string&> joinRoomFailed;
  Event<int16_t, const std::string&> joinRandomFailed;
  Event<> leftRoom;
  Event<const NetPlayer&> playerEntered;
  Event<const NetPlayer&> playerLeft;
  Event<const NetPlayer&> masterSwitched;
  Event<const PropertyTable&> roomPropertiesChanged;
  Event<const NetPlayer&, const PropertyTable&> playerPropertiesChanged;
};

class NetworkClient final : public WorldService {
 public:
  static constexpr ServicePhase kPhase = ServicePhase::Network;
  NetworkClient();
  ~NetworkClient() override;
  NetworkClient(const NetworkClient&) = delete;
  NetworkClient& operator=(const NetworkClient&) = delete;

  // The client of a world (bound to it).
  static NetworkClient& Of(World& world);

  NetworkSettings settings;
  NetworkEvents events;
  // Where new connections come from (ENet unless a test harness sets its own).
  void SetTransportFactory(TransportFactory factory) { transportFactory = std::move(factory); }

  // --- identity ---
  void SetNickname(std::string nickname);
  const std::string& Nickname() const { return nickname; }
  void SetUserId(std::string id) { userId = std::move(id); }
  const std::string& UserId() const { return userId; }
  // The secret that proves the user id to the server: empty the first time, then the one the
  // server issued (UserSecret() holds it once the master connection is up). The game keeps it
  // with the user id and sets both before connecting. Never log or show it.
  void SetUserSecret(std::string secret) { userSecret = std::move(secret); }
  const std::string& UserSecret() const { return userSecret; }

  // --- connection ---
  bool ConnectToMaster(const std::string& address, uint16_t port = 5055);
  bool ConnectToBestRegion();
  bool ConnectToRegion(const std::string& code);
  void Disconnect();
  bool OfflineMode() const { return offline; }
  // Turning offline mode on leaves any connection and reports the (local) master connection at
  // once; turning it off leaves the local room.
  void SetOfflineMode(bool on);
  ClientState State() const { return state; }
  bool IsConnected() const;
  // Connected and able to take a request (not half-way through a join or a leave).
  bool IsConnectedAndReady() const;
  bool InLobby() const { return state == ClientState::InLobby; }
  bool InRoom() const { return state == ClientState::InRoom; }
  DisconnectCause LastDisconnectCause() const { return lastCause; }
  // The server's words when it refused or closed the connection.
  const std::string& LastDisconnectMessage() const { return lastCauseMessage; }
  const std::string& Region() const { return region; }
  // Round trips measured by the last best-region search, by region code (milliseconds).
  const std::vector<std::pair<std::string, float>>& RegionPings() const { return regionPings; }

  // --- lobby ---
  bool JoinLobby();
  bool LeaveLobby();
  const std::vector<RoomInfo>& RoomList() const { return roomList; }

  // --- rooms ---
  bool CreateRoom(const std::string& name, const RoomOptions& options);
  bool JoinRoom(const std::string& name);
  bool JoinRandomRoom(const PropertyTable& filter = {}, uint8_t expectedMaxPlayers = 0);
  // Joins a random room matching the filter, or creates one with `options` when none does, in
  // one request the server answers atomically: players who ask at once fill rooms in the order
  // the server hears them. Put the filter's values in `options.customProperties`, so the new
  // room is found from the moment it exists. Reports createdRoom (when it created) and
  // joinedRoom, or joinRandomFailed.
  bool JoinOrCreateRoom(const PropertyTable& filter, uint8_t expectedMaxPlayers,
                        const RoomOptions& options);
  // `becomeInactive` is passed on; rooms here keep no inactive players, so the player leaves.
  bool LeaveRoom(bool becomeInactive = true);
  const NetRoom* CurrentRoom() const { return room ? &*room : nullptr; }
  int LocalActor() const { return localActor; }
  const NetPlayer* LocalPlayer() const { return FindPlayer(localActor); }
  const NetPlayer* FindPlayer(int actor) const;
  const std::vector<NetPlayer>& PlayerList() const;
  bool IsMasterClient() const;
  const NetPlayer* MasterClient() const;
  // Only the current master may hand the role over.
  bool SetMasterClient(int actor);
  bool SetRoomProperties(const PropertyTable& changes);
  // The local player's properties; the master may also set another player's.
  bool SetPlayerProperties(const PropertyTable& changes, int actor = 0);
  bool SetRoomOpen(bool open);
  bool SetRoomVisible(bool visible);

  // --- level ---
  // With scene synchronisation, a level the master loads through LoadLevel loads on every
  // peer, and a player joining later loads the room's current level.
  bool automaticallySyncScene = false;
  bool LoadLevel(const std::string& scene);
  // 1 when no load runs.
  float LevelLoadingProgress() const;
  bool IsMessageQueueRunning() const { return queueRunning; }
  void SetMessageQueueRunning(bool running);

  // --- networked objects ---
  GameObject* Instantiate(const std::string& templateName, const Vec3& position,
                          const Quat& rotation, uint8_t group = 0, std::vector<NetValue> data = {});
  // Owned by the room: stays when its creator leaves. Master client only.
  GameObject* InstantiateRoomObject(const std::string& templateName, const Vec3& position,
                                    const Quat& rotation, uint8_t group = 0,
                                    std::vector<NetValue> data = {});
  // Owner or master only; false (with a log line) otherwise.
  bool Destroy(GameObject& object);
  NetworkView* FindView(int viewId) const;

  // --- remote calls ---
  template <class... Args>
  bool Rpc(NetworkView& view, const std::string& method, RpcTarget target, Args&&... args) {
    return RpcWith(view, method, target, 0, {NetValue(std::forward<Args>(args))...});
  }
  template <class... Args>
  bool RpcTo(NetworkView& view, const std::string& method, int actor, Args&&... args) {
    return RpcWith(view, method, RpcTarget::Player, actor, {NetValue(std::forward<Args>(args))...});
  }
  bool RpcWith(NetworkView& view, const std::string& method, RpcTarget target, int targetActor,
               std::vector<NetValue> args);
  // The player whose call is running (the local player for its own copies); null outside one.
  const NetPlayer* CurrentSender() const;
  int CurrentSenderActor() const { return currentSender; }

  // --- sending ---
  void SetSendRate(int perSecond);
  int SendRate() const { return sendRate; }
  // Sends everything queued now.
  void Flush();

  // --- statistics ---
  const NetworkStats& Stats() const { return stats; }

  void Pump() override;

  // Used by NetworkView.
  void RegisterView(NetworkView& view);
  void UnregisterView(NetworkView& view);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl;
  friend struct Impl;

  World& OwnerWorld();

  World* world = nullptr;
  TransportFactory transportFactory;
  std::string nickname;
  std::string userId;
  std::string userSecret;
  ClientState state = ClientState::Disconnected;
  bool offline = false;
  bool queueRunning = true;
  DisconnectCause lastCause = DisconnectCause::None;
  std::string lastCauseMessage;
  std::string region;
  std::vector<std::pair<std::string, float>> regionPings;
  std::vector<RoomInfo> roomList;
  std::optional<NetRoom> room;
  int localActor = 0;
  int currentSender = 0;
  int sendRate = 20;
  NetworkStats stats;
};

}  // namespace kelto
