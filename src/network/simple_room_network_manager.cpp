/*
 * Takes a player from connection through lobby and room into the match scene, and back to the
 * offline scene when the room or connection ends. Requests go out through NetworkClient; its
 * callbacks return here and are passed on as RoomNetworkEvents. isConnectOffline chooses between a
 * local room and the server, and isMatchMaking marks a wait for players that has not yet ended in
 * a match. Only the master client starts a match. After the scene loads, each peer reports to the
 * master, whose reply makes that peer create its own character.
 */
#include "network/simple_room_network_manager.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/log.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/world.h"
#include "platform/store/preference_store.h"

namespace kelto {

namespace {

// The fixed scene id of the manager's view: the same object on every peer.
constexpr int kManagerViewId = 999;

// Kept in the world's locals, so each world has its own manager. Being a handle, it reads as empty
// once the manager is destroyed.
struct ManagerSingleton {
  Handle<SimpleRoomNetworkManager> instance;
};

std::string_view CauseName(DisconnectCause cause) {
  return DisconnectCauseName(cause);
}

// The secret that proves the player's user id to the server, kept next to "UID": given to the
// client before each connection, stored again once the server has issued one.
constexpr std::string_view kUserSecretKey = "UID_SECRET";

void UseStoredUserSecret(World& world, NetworkClient& net) {
  net.SetUserSecret(Preferences::Of(world).GetString(kUserSecretKey));
}

void StoreUserSecret(World& world, const NetworkClient& net) {
  PreferenceStore& prefs = Preferences::Of(world);
  // An empty secret never overwrites the stored one, and an unchanged one is not written again.
  if (!net.UserSecret().empty() && prefs.GetString(kUserSecretKey) != net.UserSecret())
    prefs.SetString(kUserSecretKey, net.UserSecret());
}

}  // namespace

RoomNetworkEvents& RoomNetworkEvents::Current() {
  return World::Current().Local<RoomNetworkEvents>();
}

void SimpleRoomNetworkManager::Describe(TypeBuilder<SimpleRoomNetworkManager>& type) {
  type.Field("isLog", &SimpleRoomNetworkManager::isLog)
      .Field("offlineScene", &SimpleRoomNetworkManager::offlineScene)
      .Field("onlineScene", &SimpleRoomNetworkManager::onlineScene)
      .Field("playerPrefab", &SimpleRoomNetworkManager::playerPrefab)
      .Field("masterAddress", &SimpleRoomNetworkManager::masterAddress)
      .Field("masterPort", &SimpleRoomNetworkManager::masterPort)
      .Field("region", &SimpleRoomNetworkManager::region)
      .Field("sendRate", &SimpleRoomNetworkManager::sendRate)
      .Field("maxConnections", &SimpleRoomNetworkManager::maxConnections)
      .Field("matchMakingConnections", &SimpleRoomNetworkManager::matchMakingConnections)
      .Field("maxMatchMakingTime", &SimpleRoomNetworkManager::maxMatchMakingTime)
      .Field("roomName", &SimpleRoomNetworkManager::roomName)
      .Remote("RpcAddPlayer", &SimpleRoomNetworkManager::RpcAddPlayer, From::Master)
      .Remote("RpcPlayerSceneChanged", &SimpleRoomNetworkManager::RpcPlayerSceneChanged,
              From::Anyone("each player reports its own scene; the handler acts for the sender"));
}

// Null until a manager has been created in the current world, and again after it is destroyed.
SimpleRoomNetworkManager* SimpleRoomNetworkManager::Singleton() {
  return World::Current().Local<ManagerSingleton>().instance.Get();
}

void SimpleRoomNetworkManager::LogLine(std::string_view line) const {
  if (isLog) Log::Info(line);
}

// --- lifecycle ---

void SimpleRoomNetworkManager::OnCreate() {
  auto& singleton = GetWorld().Local<ManagerSingleton>().instance;
  // The first manager wins. It outlives scene loads, so loading a scene that contains another
  // manager brings a second one here. The early return leaves isSingleton unset, which tells
  // OnDestroy that this copy has no subscriptions to remove.
  if (singleton && singleton.Get() != this) {
    SetEnabled(false);  // no service callbacks for the duplicate while it waits to go
    GetWorld().Destroy(&gameObject());
    return;
  }
  singleton = this;
  isSingleton = true;
  GetWorld().DontDestroyOnLoad(&gameObject());
  Net().SetSendRate(sendRate);
  StartPoints.clear();
  View().SetViewId(kManagerViewId);
  // Both subscriptions capture a handle instead of this, so a notification that arrives after the
  // manager is gone finds nothing and does no work.
  Handle<SimpleRoomNetworkManager> self(this);
  sceneLoadedToken = GetWorld().Scenes().sceneLoaded.Subscribe([self](const std::string& scene) {
    if (SimpleRoomNetworkManager* manager = self.Get()) {
      manager->LogLine(Cat("OnSceneLoaded ", scene));
      manager->StartRoutine(manager->AfterSceneLoaded(scene));
    }
  });
  // Matchmaking's time limit runs on the network deadline clock: its start is taken again
  // there as soon as matchmaking announces itself.
  matchMakingStartedToken =
      GetWorld().Local<RoomNetworkEvents>().onMatchMakingStarted.Subscribe([self] {
        // StartMatchMaking stores a frame-clock time and then raises this event, so this value
        // replaces it. The start and the later readings must come from the same clock, or their
        // difference means nothing.
        if (SimpleRoomNetworkManager* manager = self.Get())
          manager->startMatchMakingTime = float(manager->DeadlineNow());
      });
  // The application id lives in the client's own settings (NetworkSettings::appId).
}

void SimpleRoomNetworkManager::OnDestroy() {
  if (!isSingleton) return;
  GetWorld().Scenes().sceneLoaded.Unsubscribe(sceneLoadedToken);
  GetWorld().Local<RoomNetworkEvents>().onMatchMakingStarted.Unsubscribe(matchMakingStartedToken);
}

void SimpleRoomNetworkManager::OnFrame() {
  // Once StartGame accepts, it clears isMatchMaking, which also ends this check.
  if (isMatchMaking && MatchMakingTimeIsUp()) StartGame();
}

// Uses the world's NetworkDeadlineClock if one exists and has a function set, and otherwise the
// unscaled frame time.
double SimpleRoomNetworkManager::DeadlineNow() const {
  const auto* clock = GetWorld().FindLocal<NetworkDeadlineClock>();
  return clock && clock->now ? clock->now() : Clock().unscaledTime;
}

// A limit of zero or less means waiting without end. With a start of 100 and a limit of 30, this
// turns true when the clock reads 130.
bool SimpleRoomNetworkManager::MatchMakingTimeIsUp() const {
  return maxMatchMakingTime > 0 &&
         DeadlineNow() - startMatchMakingTime >= double(maxMatchMakingTime);
}

// Empty when matchmaking is not running or has no limit, so callers can tell "no countdown" from
// "no time left". With a start of 100, a limit of 30 and a clock at 112.5, it gives 17.5; past the
// deadline it stays at 0.
std::optional<double> SimpleRoomNetworkManager::MatchMakingSecondsLeft() const {
  if (!isMatchMaking || maxMatchMakingTime <= 0) return std::nullopt;
  return std::max(0.0, double(maxMatchMakingTime) - (DeadlineNow() - startMatchMakingTime));
}

// Before a room exists, this peer counts as the one player present. With 4 wanted and 3 in the
// room the result is 1; with 5 in the room it is 0, not -1.
int SimpleRoomNetworkManager::MatchMakingPlayersMissing() const {
  const NetRoom* room = Net().CurrentRoom();
  int present = room ? room->PlayerCount() : 1;
  return std::max(0, int(matchMakingConnections) - present);
}

// Empty when there is no countdown. Seconds are rounded up, so the text shows 0 only when the time
// has run out. With 4 wanted, 2 present and 17.5 seconds left it reads "Waiting for 2 more
// players: the match starts with 2 players in 18 s".
std::string SimpleRoomNetworkManager::MatchMakingCountdownText() const {
  std::optional<double> left = MatchMakingSecondsLeft();
  if (!left) return {};
  const NetRoom* room = Net().CurrentRoom();
  int present = room ? room->PlayerCount() : 1;
  int missing = MatchMakingPlayersMissing();
  std::string with = present <= 1 ? std::string("alone") : Cat("with ", present, " players");
  return Cat("Waiting for ", missing, missing == 1 ? " more player" : " more players",
             ": the match starts ", with, " in ", int(std::ceil(*left)), " s");
}

void SimpleRoomNetworkManager::OnPause(bool paused) {
  if (!paused) return;
  NetworkClient& net = Net();
  // Going to the background as master: hand the role to the next player, so the room keeps
  // running while this peer sleeps.
  if (net.IsConnectedAndReady() && net.InRoom() && net.IsMasterClient()) {
    const auto& players = net.PlayerList();
    // Alone in the room there is nobody to take over; the modulo below would pick this same
    // player.
    if (players.size() > 1) {
      std::size_t master = 0;
      for (std::size_t i = 0; i < players.size(); ++i)
        if (players[i].isMaster) master = i;
      // The modulo wraps past the end of the list: with three players and the master at index 2,
      // (2 + 1) % 3 gives index 0.
      net.SetMasterClient(players[(master + 1) % players.size()].actorNumber);
    }
  }
  // Comes after the handover so that the flush covers that request too. It runs on every pause,
  // whether or not this peer is the master.
  net.Flush();
}

// --- connection ---

// The connections announce themselves only when an attempt really starts: the client refuses
// one while it is connected or connecting, and a refused attempt has no end to wait for.
void SimpleRoomNetworkManager::ConnectToMaster() {
  UseStoredUserSecret(GetWorld(), Net());
  Net().automaticallySyncScene = true;
  if (Net().ConnectToMaster(masterAddress, uint16_t(masterPort)))
    Events().onConnectingToMaster.Raise();
}

// The fallback region is added to the client's settings and stays there, so a later call finds the
// list filled and does not add it again.
void SimpleRoomNetworkManager::ConnectToBestCloudServer() {
  isConnectOffline = false;
  NetworkClient& net = Net();
  UseStoredUserSecret(GetWorld(), net);
  // Without configured regions, the one region is the master address.
  if (net.settings.regions.empty())
    net.settings.regions.push_back({"local", masterAddress, uint16_t(masterPort)});
  net.automaticallySyncScene = true;
  // Leaves the offline mode an earlier StartOffline may have switched on, before the new attempt
  // begins.
  net.SetOfflineMode(false);
  if (net.ConnectToBestRegion()) Events().onConnectingToMaster.Raise();
}

void SimpleRoomNetworkManager::ConnectToRegion() {
  isConnectOffline = false;
  UseStoredUserSecret(GetWorld(), Net());
  Net().automaticallySyncScene = true;
  Net().SetOfflineMode(false);
  if (Net().ConnectToRegion(region)) Events().onConnectingToMaster.Raise();
}

// Contacts no server. It reports the lobby as joined so that screens move on as they would online.
// The client itself enters offline mode later, in StartOffline, when a room is opened or
// matchmaking is requested.
void SimpleRoomNetworkManager::PlayOffline() {
  isConnectOffline = true;
  Net().automaticallySyncScene = true;
  Events().onJoinedLobby.Raise();
}

// OnRoomListUpdate reads all six keys from the lobby's copy of the room. Without "MM" in this
// list, matchmaking rooms would no longer be recognised there and would be shown to players.
std::vector<std::string> SimpleRoomNetworkManager::GetCustomRoomPropertiesForLobby() const {
  return {std::string(RoomKeys::RoomName),    std::string(RoomKeys::MasterId),
          std::string(RoomKeys::MasterName),  std::string(RoomKeys::Scene),
          std::string(RoomKeys::MatchMaking), std::string(RoomKeys::State)};
}

// In offline play, leaving the room ends the whole session, so the client is disconnected instead.
void SimpleRoomNetworkManager::LeaveRoom() {
  if (isConnectOffline)
    Net().Disconnect();
  else
    Net().LeaveRoom(true);
}

void SimpleRoomNetworkManager::Disconnect() {
  // Offline play has been chosen but no room has switched the client to offline mode yet, so the
  // end of that session is announced here.
  if (isConnectOffline && !Net().OfflineMode()) Events().onDisconnected.Raise();
  Net().Disconnect();
}

void SimpleRoomNetworkManager::OnConnectedToMaster() {
  LogLine("OnConnectedToMaster");
  // Only a connection to a real server can have issued a secret, so offline mode leaves the stored
  // one alone.
  if (!Net().OfflineMode()) StoreUserSecret(GetWorld(), Net());
  Events().onConnectedToMaster.Raise();
  if (isConnectOffline) {
    // In offline mode this creates the local room at once.
    Net().JoinRandomRoom();
  } else {
    Net().JoinLobby();
    Events().onJoiningLobby.Raise();
  }
}

void SimpleRoomNetworkManager::OnJoinedLobby() {
  LogLine("OnJoinedLobby");
  Events().onJoinedLobby.Raise();
}

// Builds a complete new list from the rooms it is given. Rooms without custom properties are left
// out, as are rooms whose "MM" is true; a room that lacks "MM" is still listed.
void SimpleRoomNetworkManager::OnRoomListUpdate(const std::vector<RoomInfo>& rooms) {
  std::vector<NetworkDiscoveryData> list;
  for (const RoomInfo& room : rooms) {
    const PropertyTable& p = room.customProperties;
    if (p.Empty()) continue;
    if (const bool* matchMaking = p.Get<bool>(RoomKeys::MatchMaking); matchMaking && *matchMaking)
      continue;
    NetworkDiscoveryData entry;
    entry.name = room.name;
    // A missing property gives an empty string, so an incomplete room is still listed.
    auto text = [&p](std::string_view key) {
      const std::string* value = p.Get<std::string>(key);
      return value ? *value : std::string();
    };
    entry.roomName = text(RoomKeys::RoomName);
    entry.playerId = text(RoomKeys::MasterId);
    entry.playerName = text(RoomKeys::MasterName);
    entry.sceneName = text(RoomKeys::Scene);
    // Without a "St" property the entry keeps its default 0, which is RoomState::Waiting.
    if (const uint8_t* state = p.Get<uint8_t>(RoomKeys::State)) entry.state = *state;
    entry.numPlayers = room.playerCount;
    entry.maxPlayers = room.maxPlayers;
    list.push_back(std::move(entry));
  }
  Events().onReceivedRoomListUpdate.Raise(list);
}

// --- rooms ---

// The room's properties are given at creation, so that the room is found by its filter from
// the moment it exists: a matchmaking room carries "MM" = true and the matchmaking filter.
RoomOptions SimpleRoomNetworkManager::NewRoomOptions() const {
  NetworkClient& net = Net();
  RoomOptions options;
  options.maxPlayers = maxConnections;
  options.lobbyProperties = GetCustomRoomPropertiesForLobby();
  options.publishUserId = true;
  options.customProperties = {
      {std::string(RoomKeys::RoomName), NetValue(roomName)},
      {std::string(RoomKeys::MasterId), NetValue(net.UserId())},
      {std::string(RoomKeys::MasterName), NetValue(net.Nickname())},
      {std::string(RoomKeys::Scene), NetValue(onlineScene.SceneName())},
      {std::string(RoomKeys::MatchMaking), NetValue(isMatchMaking)},
      {std::string(RoomKeys::State), NetValue(uint8_t(RoomState::Waiting))}};
  if (isMatchMaking) options.customProperties.Merge(cacheMatchMakingFilters);
  return options;
}

void SimpleRoomNetworkManager::RequestRoom() {
  Net().CreateRoom("", NewRoomOptions());
}

void SimpleRoomNetworkManager::CreateRoom() {
  OpenRoom(true);
}

void SimpleRoomNetworkManager::CreateWaitingRoom() {
  OpenRoom(false);
}

// startGame decides whether OnCreatedRoom goes straight on to the match or leaves the room
// waiting. Offline it has no effect: both kinds of room start the game at once, as there is nobody
// to wait for.
void SimpleRoomNetworkManager::OpenRoom(bool startGame) {
  if (isMatchMaking) {
    LogLine(startGame ? "Cannot create room, match making started"
                      : "Cannot create waiting room, match making started");
    return;
  }
  if (isConnectOffline) {
    StartOffline();
    return;
  }
  RequestRoom();
  // OnCreatedRoom reads this flag, so the creation must not be reported before this line has run.
  startGameOnRoomCreated = startGame;
  isMatchMaking = false;
}

void SimpleRoomNetworkManager::StartOffline() {
  // Offline mode reports the master connection at once; that handler joins a random room,
  // which creates the local room, so StartGame finds this peer in a room as its master.
  // A created-room report of the local room must not start the game a second time.
  startGameOnRoomCreated = false;
  Net().SetOfflineMode(true);
  StartGame();
}

void SimpleRoomNetworkManager::OnCreatedRoom() {
  LogLine("OnCreatedRoom");
  // The six room properties came with the creation request (NewRoomOptions).
  if (startGameOnRoomCreated) StartGame();
}

// Matchmaking can also end up here, through the room that OnJoinRandomFailed requests.
// EndMatchMaking does nothing for an ordinary room.
void SimpleRoomNetworkManager::OnCreateRoomFailed(int16_t code, const std::string& message) {
  LogLine(Cat("OnCreateRoomFailed ", code, " ", message));
  Events().onRoomConnectError.Raise(code, message);
  EndMatchMaking();
}

// A second call while matchmaking runs is refused, which keeps the first call's filters and start
// time. In offline play the filters are ignored and the game starts at once.
void SimpleRoomNetworkManager::StartMatchMaking(PropertyTable filters) {
  if (isMatchMaking) {
    LogLine("Cannot start match making, match making started");
    return;
  }
  if (isConnectOffline) {
    StartOffline();
    return;
  }
  startGameOnRoomCreated = false;
  // This flag and the cached filters must be set before NewRoomOptions runs below. It reads both,
  // and without them a newly created room would lack the properties that other players search for.
  isMatchMaking = true;
  filters.Set(std::string(RoomKeys::MatchMaking), NetValue(true));
  cacheMatchMakingFilters = std::move(filters);
  // One request: the server joins a matching room or creates this one, so players starting
  // at once share rooms.
  Net().JoinOrCreateRoom(cacheMatchMakingFilters, 0, NewRoomOptions());
  startMatchMakingTime = float(Clock().unscaledTime);
  Events().onMatchMakingStarted.Raise();
}

void SimpleRoomNetworkManager::JoinRoom(const std::string& name) {
  Net().JoinRoom(name);
  Events().onJoiningRoom.Raise();
}

void SimpleRoomNetworkManager::JoinRandomRoom(PropertyTable filter) {
  // Lobby joins never land in a matchmaking room.
  filter.Set(std::string(RoomKeys::MatchMaking), NetValue(false));
  Net().JoinRandomRoom(filter, 0);
  Events().onJoiningRoom.Raise();
}

void SimpleRoomNetworkManager::OnJoinRandomFailed(int16_t code, const std::string& message) {
  LogLine(Cat("OnJoinRandomFailed ", code, " ", message));
  // isMatchMaking is still true here, so the requested room gets the matchmaking filters and stays
  // out of the lobby list. No error is raised, because the wait simply continues in the new room.
  if (isMatchMaking) {
    // No matchmaking room to join: open one and wait in it.
    RequestRoom();
    return;
  }
  Events().onRoomConnectError.Raise(code, message);
}

void SimpleRoomNetworkManager::OnJoinedRoom() {
  LogLine("OnJoinedRoom");
  NetworkClient& net = Net();
  if (net.IsMasterClient() && isMatchMaking) net.SetRoomProperties(cacheMatchMakingFilters);
  // Each room begins with the player not ready, so a Ready left over from an earlier room is not
  // counted in this one.
  net.SetPlayerProperties(
      {{std::string(PlayerKeys::State), NetValue(uint8_t(PlayerState::NotReady))}});
  Events().onJoinedRoom.Raise();
}

void SimpleRoomNetworkManager::OnPlayerEnteredRoom(const NetPlayer& player) {
  LogLine("OnPlayerEnteredRoom");
  // Raised before a possible start, so listeners hear of the player first. With
  // matchMakingConnections at 4, the arrival that brings the count to 4 starts the match, on the
  // master client only.
  Events().onPlayerConnected.Raise(player);
  NetworkClient& net = Net();
  const NetRoom* room = net.CurrentRoom();
  if (net.IsMasterClient() && isMatchMaking && room &&
      room->PlayerCount() >= int(matchMakingConnections))
    StartGame();
}

void SimpleRoomNetworkManager::OnPlayerLeftRoom(const NetPlayer& player) {
  LogLine("OnPlayerLeftRoom");
  Events().onPlayerDisconnected.Raise(player);
}

// The single gate to a match: this peer must be in a room and be its master client. Matchmaking
// also needs enough players, unless its time is up, in which case those present play. A refusal is
// logged and changes nothing, so the call can be repeated later.
void SimpleRoomNetworkManager::StartGame() {
  NetworkClient& net = Net();
  if (!net.InRoom()) {
    Log::Error("Player not joined room, cannot start game");
    return;
  }
  if (!net.IsMasterClient()) {
    Log::Error("Player is not master client, cannot start game");
    return;
  }
  if (isMatchMaking && !MatchMakingTimeIsUp()) {
    const NetRoom* room = net.CurrentRoom();
    if (room->PlayerCount() < int(matchMakingConnections)) {
      Log::Error("Player is not enough to start game");
      return;
    }
  }
  // Cleared before loading begins, so that neither OnFrame nor another player's arrival starts the
  // match a second time.
  isMatchMaking = false;
  StartRoutine(LoadOnlineScene());
}

Routine SimpleRoomNetworkManager::LoadOnlineScene() {
  NetworkClient& net = Net();
  const std::string scene = onlineScene.SceneName();
  // A refused load ends the routine here, so the room's state is not changed to Playing.
  if (!net.LoadLevel(scene)) {
    Log::Error(Cat("[Room] The match scene \"", scene, "\" could not be loaded."));
    Events().onOnlineSceneLoadFailed.Raise(scene);
    co_return;
  }
  while (net.LevelLoadingProgress() < 1.0f) co_await NextFrame{};
  // Written only once loading has finished, so the lobby lists the room as Waiting until then.
  net.SetRoomProperties({{std::string(RoomKeys::State), NetValue(uint8_t(RoomState::Playing))}});
  // The old entries belong to the previous scene. The search has to wait for the load, because the
  // new start points exist only after it.
  StartPoints.clear();
  for (auto* point : GetWorld().FindObjectsOfType<SimpleRoomStartPoint>())
    StartPoints.push_back(point);
}

// Started on each peer for every scene load. The name is taken by value because the routine is
// suspended before using it, and a reference could outlive the caller's string.
Routine SimpleRoomNetworkManager::AfterSceneLoaded(std::string scene) {
  co_await NextFrame{};
  NetworkClient& net = Net();
  while (!net.IsMessageQueueRunning()) co_await NextFrame{};
  // Arriving in the offline scene needs no match setup. If both scenes share one name this test
  // cannot tell them apart, and being in a room decides instead.
  if (offlineScene.SceneName() != onlineScene.SceneName() && scene == offlineScene.SceneName())
    co_return;
  if (!net.InRoom()) co_return;
  // Needed for peers other than the master, whose flag was not cleared by StartGame. Left set, it
  // would make OnFrame call StartGame during the match once the time limit passed.
  isMatchMaking = false;
  OnOnlineSceneChanged();
  // Asks the master client for this peer's character. RpcPlayerSceneChanged checks that the id
  // belongs to the sender and answers with RpcAddPlayer.
  net.Rpc(View(), "RpcPlayerSceneChanged", RpcTarget::MasterClient, net.UserId());
  // Finishes the catch-up that AddMissingPlayers put off while this peer, as the new master, was
  // still loading.
  if (catchUpAfterLoad && net.IsMasterClient()) AddMissingPlayers();
}

void SimpleRoomNetworkManager::RpcPlayerSceneChanged(std::string userId) {
  NetworkClient& net = Net();
  const NetPlayer* player = GetPlayerById(userId);
  // The player may have left between sending the report and its arrival here.
  if (!player) return;
  // Only the player itself may ask for its character: a report naming someone else's id
  // would give that player a second character.
  const NetPlayer* sender = net.CurrentSender();
  if (!sender || sender->actorNumber != player->actorNumber) {
    Log::Warning(Cat("[Room] RpcPlayerSceneChanged for \"", userId, "\" came from actor ",
                     sender ? sender->actorNumber : 0, "; ignored."));
    return;
  }
  // Sent to that player alone, so the character is created on, and owned by, the player's own
  // peer.
  net.RpcTo(View(), "RpcAddPlayer", player->actorNumber);
}

void SimpleRoomNetworkManager::RpcAddPlayer() {
  // Asked twice (by a new master's catch-up and by the answer to this peer's own report):
  // one character is enough.
  if (HasCharacter(Net().LocalActor())) return;
  Vec3 position{};
  Quat rotation = QuatIdentity;
  // The result can be ignored: without a start point, position and rotation are set to the origin
  // and no turn, and the character appears there.
  RandomStartPoint(position, rotation);
  PlayerCreation creation = LocalPlayerCreation();
  Net().Instantiate(creation.templateName, position, rotation, 0, std::move(creation.data));
}

// The name is stored in every case, so a room created later carries it. An existing room is
// renamed only by its master client.
void SimpleRoomNetworkManager::SetRoomName(std::string name) {
  roomName = std::move(name);
  NetworkClient& net = Net();
  if (net.InRoom() && net.IsMasterClient())
    net.SetRoomProperties({{std::string(RoomKeys::RoomName), NetValue(roomName)}});
}

// --- players ---

void SimpleRoomNetworkManager::SetPlayerState(PlayerState state) {
  if (!Net().InRoom()) {
    Log::Error("Cannot set player state because you are not in room");
    return;
  }
  Net().SetPlayerProperties({{std::string(PlayerKeys::State), NetValue(uint8_t(state))}});
}

void SimpleRoomNetworkManager::TogglePlayerState() {
  NetworkClient& net = Net();
  if (!net.InRoom()) {
    Log::Error("Cannot toggle player state because you are not in room");
    return;
  }
  // A player with no state yet becomes Ready. Otherwise 0 becomes 1, 1 becomes 0, and a value
  // outside the two known states, such as 2, is sent back unchanged.
  uint8_t next = uint8_t(PlayerState::Ready);
  if (const NetPlayer* local = net.LocalPlayer()) {
    if (const uint8_t* current = local->customProperties.Get<uint8_t>(PlayerKeys::State)) {
      if (*current == uint8_t(PlayerState::Ready))
        next = uint8_t(PlayerState::NotReady);
      else if (*current != uint8_t(PlayerState::NotReady))
        next = *current;
    }
  }
  net.SetPlayerProperties({{std::string(PlayerKeys::State), NetValue(next)}});
}

// Null when nobody in the room has this id. The pointer refers into the client's player list, so
// use it at once and do not keep it.
const NetPlayer* SimpleRoomNetworkManager::GetPlayerById(const std::string& id) const {
  for (const NetPlayer& player : Net().PlayerList())
    if (player.userId == id) return &player;
  return nullptr;
}

// A player whose state was never set is counted under no state, not even NotReady.
int SimpleRoomNetworkManager::CountPlayerWithState(PlayerState state) const {
  int count = 0;
  for (const NetPlayer& player : Net().PlayerList()) {
    const uint8_t* value = player.customProperties.Get<uint8_t>(PlayerKeys::State);
    if (value && *value == uint8_t(state)) ++count;
  }
  return count;
}

bool SimpleRoomNetworkManager::RandomStartPoint(Vec3& position, Quat& rotation) {
  // Set first, so the caller has usable values even when the result is false.
  position = Vector3::Zero;
  rotation = QuatIdentity;
  // Start points can be destroyed along with their scene. Dropping them before the draw keeps the
  // chosen handle from being empty.
  std::erase_if(StartPoints, [](const Handle<SimpleRoomStartPoint>& p) { return !p; });
  if (StartPoints.empty()) return false;
  SimpleRoomStartPoint* point =
      StartPoints[GetWorld().random.Range(0, int(StartPoints.size()))].Get();
  position = point->gameObject().Position();
  rotation = point->gameObject().Rotation();
  return true;
}

bool SimpleRoomNetworkManager::HasCharacter(int actor) const {
  // Actor 0 stands for no player, so it must not match a view that has no owner.
  if (actor == 0) return false;
  // Inactive ones too: a dead character may be hidden while it waits for its respawn.
  for (const NetworkView* view : GetWorld().FindObjectsOfType<NetworkView>(true))
    if (view->OwnerActor() == actor && !view->gameObject().IsDestroying() &&
        view->gameObject().tag == kPlayerCharacterTag)
      return true;
  return false;
}

// --- leaving ---

void SimpleRoomNetworkManager::LoadOfflineSceneIfElsewhere() {
  // A connection that fails while the menu is showing must not reload the menu.
  if (GetWorld().Scenes().ActiveSceneName() != offlineScene.SceneName())
    GetWorld().Scenes().LoadScene(offlineScene.SceneName());
}

void SimpleRoomNetworkManager::OnLeftRoom() {
  LogLine("OnLeftRoom");
  LoadOfflineSceneIfElsewhere();
  Events().onLeftRoom.Raise();
  // Comes last, so listeners hear that the room was left before they hear that matchmaking
  // stopped.
  EndMatchMaking();
}

void SimpleRoomNetworkManager::OnDisconnected(DisconnectCause cause) {
  LogLine(Cat("OnDisconnected ", CauseName(cause)));
  // A lost connection (a time-out, a server that stopped) ends the room as a clean disconnect
  // does: back to the menu. Only the event differs, so the screens can say what went wrong.
  LoadOfflineSceneIfElsewhere();
  if (cause == DisconnectCause::None || cause == DisconnectCause::ClientRequest)
    Events().onDisconnected.Raise();
  else
    Events().onConnectionError.Raise(cause);
  EndMatchMaking();
}

// Callers need not check whether matchmaking is running, and the stop is announced once. StartGame
// and AfterSceneLoaded clear the flag directly instead, because a match that starts is not a
// cancelled search.
void SimpleRoomNetworkManager::EndMatchMaking() {
  if (!isMatchMaking) return;
  isMatchMaking = false;
  Events().onMatchMakingStopped.Raise();
}

void SimpleRoomNetworkManager::OnMasterClientSwitched(const NetPlayer& newMaster) {
  // Creation filled these properties with the creator's id and name. The lobby list shows them, so
  // they must follow the role.
  Net().SetRoomProperties({{std::string(RoomKeys::MasterId), NetValue(newMaster.userId)},
                           {std::string(RoomKeys::MasterName), NetValue(newMaster.nickname)}});
  // The old master may have gone without answering a scene report, which would leave that player
  // without a character. Only the new master makes up for it, so each player is asked by one peer.
  if (newMaster.isLocal) AddMissingPlayers();
  Events().onMasterClientSwitched.Raise(newMaster);
}

void SimpleRoomNetworkManager::AddMissingPlayers() {
  NetworkClient& net = Net();
  const NetRoom* room = net.CurrentRoom();
  if (!room || room->scene.empty()) return;  // no match has started
  // A master still loading the level catches up once it has loaded.
  if (!net.IsMessageQueueRunning() || GetWorld().Scenes().ActiveSceneName() != room->scene) {
    // AfterSceneLoaded reads this flag and calls back here. Searching now would find no characters
    // in a half-loaded level and report everybody as missing.
    catchUpAfterLoad = true;
    return;
  }
  catchUpAfterLoad = false;
  // The list is complete before the first request goes out, so nothing a request sets off can
  // disturb the search.
  std::vector<int> missing;
  for (const NetPlayer& player : net.PlayerList())
    if (!HasCharacter(player.actorNumber)) missing.push_back(player.actorNumber);
  for (int actor : missing) {
    LogLine(Cat("Asking player ", actor, " for its character after the master switch"));
    net.RpcTo(View(), "RpcAddPlayer", actor);
  }
}

void SimpleRoomNetworkManager::OnRoomPropertiesUpdate(const PropertyTable& changed) {
  LogLine("OnRoomPropertiesUpdate");
  Events().onCustomRoomPropertiesChanged.Raise(changed);
}

// Only passes the change on. Player states are not copied here; CountPlayerWithState reads them
// from the client's player list each time.
void SimpleRoomNetworkManager::OnPlayerPropertiesUpdate(const NetPlayer& player,
                                                        const PropertyTable& changed) {
  LogLine("OnPlayerPropertiesUpdate");
  Events().onPlayerPropertiesChanged.Raise(player, changed);
}

}  // namespace kelto
