// NetworkClient's connection, lobby, rooms, properties, level load and pump; the other jobs
// live beside it (network_client_impl.h lists them).
#include "platform/net/network_client.h"

#include <algorithm>

#include "platform/engine/content.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene_manager.h"
#include "platform/net/network_client_impl.h"

namespace kelto {

using namespace kelto::net;

namespace {
// PlayerList returns a reference, so outside a room it needs an empty list that outlives the call.
const std::vector<NetPlayer> kNoPlayers;
// Seconds between two pings, measured on the transport's clock in Pump.
constexpr double kPingInterval = 1.0;

// The values are matched by position, so their order here must follow WireRoomOptions.
WireRoomOptions ToWire(const RoomOptions& o) {
  return {o.maxPlayers,    o.isOpen,          o.isVisible,
          o.publishUserId, o.lobbyProperties, o.customProperties};
}

// Pongs, statistics and the server's closing notice are never held by a level load.
bool Pausable(const ServerMessage& m) {
  // A pong is timed at the moment it is handled, so holding it would add the whole level load to
  // the round trip.
  return !std::holds_alternative<PongMsg>(m) && !std::holds_alternative<AppStatsMsg>(m) &&
         !std::holds_alternative<DisconnectNoticeMsg>(m);
}
}  // namespace

// Everything queued leaves as one packet. Without a transport the queue is thrown away. An empty
// queue returns before lastSend is touched, so a message queued after a quiet spell need not wait
// out a fresh interval.
void NetworkClient::Impl::SendNow() {
  if (out.Empty()) return;
  if (transport) {
    std::vector<uint8_t> packet = out.Take();
    self.stats.bytesSent += packet.size();
    transport->Send(std::move(packet));
  } else
    out.Reset();
  lastSend = W().time.unscaledTime;
}

// The pointer leads into the players vector, so adding or removing a player can invalidate it. The
// handlers below therefore pass listeners a copy.
NetPlayer* NetworkClient::Impl::Player(int actor) {
  if (!self.room) return nullptr;
  for (auto& p : self.room->players)
    if (p.actorNumber == actor) return &p;
  return nullptr;
}

// Reads localActor and the room's masterActor, so on joining, EnterRoom must have stored both
// before the first player is made.
NetPlayer NetworkClient::Impl::MakePlayer(const WirePlayer& w) const {
  NetPlayer p;
  p.actorNumber = w.actor;
  p.nickname = w.nickname;
  p.userId = w.userId;
  p.customProperties = w.properties;
  p.isLocal = w.actor == self.localActor;
  p.isMaster = self.room && w.actor == self.room->masterActor;
  return p;
}

// The master is recorded twice, in the room and as a flag on each player; changing it here keeps
// the two in step. Needs a room.
void NetworkClient::Impl::SetMaster(int actor) {
  self.room->masterActor = actor;
  for (auto& p : self.room->players) p.isMaster = p.actorNumber == actor;
}

// The view sequence starts over with each room, because ids come from the block of the actor
// number just given: by the NetIds layout, the first id of actor 3 is 3,000,001.
void NetworkClient::Impl::EnterRoom(NetRoom newRoom, int actor) {
  self.localActor = actor;
  self.room = std::move(newRoom);
  nextViewSeq = 1;
  self.state = ClientState::InRoom;
}

// Objects are destroyed while room and localActor are still set, so code that runs during the
// destruction can read both. Held messages belong to the room being left and are dropped. The
// state is left to the caller, and a level load in progress goes on until Pump sees it done.
void NetworkClient::Impl::ClearRoom() {
  DestroyNetworkObjects([](const NetworkView&) { return true; });
  self.room.reset();
  self.localActor = 0;
  paused.clear();
  callBudgets.clear();
  warnings.Clear();
}

// On success the incoming queue stops until Pump finds the load done. When no load starts, the
// queue is left as it was, since nothing would set it running again.
bool NetworkClient::Impl::StartLevelLoad(const std::string& scene) {
  levelLoad = W().Scenes().LoadSceneAsync(scene);
  if (!levelLoad) return false;
  self.queueRunning = false;
  return true;
}

// Calls are admitted on arrival, before the pause check, so a refused call never takes up room in
// the held queue.
void NetworkClient::Impl::Receive(ServerMessage message) {
  if (auto* call = std::get_if<RpcCallMsg>(&message); call && !AdmitCall(*call)) return;
  // The second test keeps the order: once the queue runs again, a new message still lines up
  // behind those waiting from before.
  if (Pausable(message) && (!self.queueRunning || !paused.empty())) {
    paused.push_back(std::move(message));
    return;
  }
  std::visit([&](auto& m) { On(m); }, message);
}

// queueRunning is read again on every turn, because a handled message can start another level
// load, and the rest must then wait for that one.
void NetworkClient::Impl::DrainPaused() {
  while (self.queueRunning && !paused.empty()) {
    // Taken out of the queue before it is handled: a handler may reach ClearRoom, which empties
    // `paused` and would destroy the message in use.
    ServerMessage m = std::move(paused.front());
    paused.pop_front();
    std::visit([&](auto& msg) { On(msg); }, m);
  }
}

// The server's region is used only when Connect was given none, as ConnectToMaster does. A user
// secret is kept here and goes back to the server in the next HelloMsg.
void NetworkClient::Impl::On(const WelcomeMsg& m) {
  if (self.region.empty()) self.region = m.region;
  if (!m.userSecret.empty()) self.userSecret = m.userSecret;
  // Set before the callbacks, so that a listener can call JoinLobby or request a room straight
  // away.
  self.state = ClientState::ConnectedToMaster;
  Notify([](NetworkCallbacks& l) { l.OnConnectedToMaster(); });
  self.events.connectedToMaster.Raise();
}

// Only records the cause and text. The transport's own Disconnected event ends the connection
// later, and Disconnected then prefers the cause noted here.
void NetworkClient::Impl::On(const DisconnectNoticeMsg& m) {
  noticeCause = m.cause;
  self.lastCauseMessage = m.message;
  Log::Info(Cat("[Net] The server closes the connection: ", m.message));
}

// clientTime is on the same clock as transport->Now(), in seconds. A stored 0 means no sample yet,
// so the first answer is taken whole; after that, 100 ms followed by an answer of 200 ms gives 75
// + 50 = 125 ms.
void NetworkClient::Impl::On(const PongMsg& m) {
  if (!transport) return;
  float rtt = float((transport->Now() - m.clientTime) * 1000.0);
  if (rtt < 0) return;
  // Smoothed like a TCP round-trip estimate, so one late answer does not jump the display.
  self.stats.roundTripMs =
      self.stats.roundTripMs == 0 ? rtt : self.stats.roundTripMs * 0.75f + rtt * 0.25f;
}

void NetworkClient::Impl::On(const LobbyJoinedMsg&) {
  self.state = ClientState::InLobby;
  Notify([](NetworkCallbacks& l) { l.OnJoinedLobby(); });
  self.events.joinedLobby.Raise();
}

// Each message replaces the whole list, so a room it does not name is gone from roomList.
void NetworkClient::Impl::On(const RoomListMsg& m) {
  self.roomList.clear();
  for (auto& r : m.rooms)
    self.roomList.push_back({r.name, r.properties, r.playerCount, r.maxPlayers, r.isOpen});
  const auto& list = self.roomList;
  Notify([&](NetworkCallbacks& l) { l.OnRoomListUpdate(list); });
  self.events.roomListUpdate.Raise(list);
}

// The state goes back to where the request began before anyone is told, so a failure callback can
// try another room at once. A failure that arrives in any other state leaves the state alone.
void NetworkClient::Impl::On(const OpFailedMsg& m) {
  if (self.state == ClientState::JoiningRoom)
    self.state = lobbyBeforeJoin ? ClientState::InLobby : ClientState::ConnectedToMaster;
  Log::Info(Cat("[Net] Room request failed (", m.code, "): ", m.message));
  switch (m.op) {
    case RoomOp::Create:
      Notify([&](NetworkCallbacks& l) { l.OnCreateRoomFailed(m.code, m.message); });
      self.events.createRoomFailed.Raise(m.code, m.message);
      break;
    case RoomOp::Join:
      Notify([&](NetworkCallbacks& l) { l.OnJoinRoomFailed(m.code, m.message); });
      self.events.joinRoomFailed.Raise(m.code, m.message);
      break;
    case RoomOp::JoinRandom:
      Notify([&](NetworkCallbacks& l) { l.OnJoinRandomFailed(m.code, m.message); });
      self.events.joinRandomFailed.Raise(m.code, m.message);
      break;
    // Such failures have no callback and end with the log line above.
    case RoomOp::Other: break;
  }
}

void NetworkClient::Impl::On(const JoinedRoomMsg& m) {
  NetRoom r;
  r.name = m.name;
  r.maxPlayers = m.options.maxPlayers;
  r.isOpen = m.options.isOpen;
  r.isVisible = m.options.isVisible;
  r.publishUserId = m.options.publishUserId;
  r.lobbyProperties = m.options.lobbyProperties;
  r.customProperties = m.options.customProperties;
  r.masterActor = m.masterActor;
  r.scene = m.scene;
  // Must come before the loop: MakePlayer works out isLocal and isMaster from what this stores.
  EnterRoom(std::move(r), m.localActor);
  for (auto& wp : m.players) {
    NetPlayer p = MakePlayer(wp);
    // The nickname stays as the server gives it: sanitised and unique in the room.
    if (p.isLocal) p.userId = self.userId;
    self.room->players.push_back(std::move(p));
  }
  // Ascending actor numbers are the order that On(PlayerJoinedMsg) relies on to find its insertion
  // point.
  std::sort(self.room->players.begin(), self.room->players.end(),
            [](auto& a, auto& b) { return a.actorNumber < b.actorNumber; });
  // A late joiner loads the room's level; what the room sends meanwhile waits for it.
  if (self.automaticallySyncScene && !m.scene.empty() && m.scene != W().Scenes().ActiveSceneName())
    StartLevelLoad(m.scene);
  // These callbacks run now even if a level load has just stopped the queue; only later messages
  // wait. The creator hears OnCreatedRoom first, then OnJoinedRoom like everyone else.
  if (m.created) {
    Notify([](NetworkCallbacks& l) { l.OnCreatedRoom(); });
    self.events.createdRoom.Raise();
  }
  Notify([](NetworkCallbacks& l) { l.OnJoinedRoom(); });
  self.events.joinedRoom.Raise();
}

void NetworkClient::Impl::On(const PlayerJoinedMsg& m) {
  if (!self.room) return;
  NetPlayer p = MakePlayer(m.player);
  auto& players = self.room->players;
  // The first player with a higher number marks the place: actor 3 joining players 1 and 4 goes
  // between them. With none higher this is end(), and the player is appended.
  auto at = std::find_if(players.begin(), players.end(),
                         [&](auto& q) { return q.actorNumber > p.actorNumber; });
  NetPlayer& added = *players.insert(at, p);
  // A listener may change the player list, so what it receives must not refer into the vector.
  NetPlayer copy = added;
  Notify([&](NetworkCallbacks& l) { l.OnPlayerEnteredRoom(copy); });
  self.events.playerEntered.Raise(copy);
}

void NetworkClient::Impl::On(const PlayerLeftMsg& m) {
  if (!self.room) return;
  NetPlayer* p = Player(m.actor);
  if (!p) return;
  // Copied before the erase, which leaves `p` dangling. When the callbacks run, the player is
  // already out of the list and its objects have been destroyed.
  NetPlayer copy = *p;
  std::erase_if(self.room->players, [&](auto& q) { return q.actorNumber == m.actor; });
  // The leaving player's own objects go with it; room objects stay.
  int actor = m.actor;
  DestroyNetworkObjects([actor](const NetworkView& v) { return v.ownerActor == actor; });
  ForgetSender(actor);
  Notify([&](NetworkCallbacks& l) { l.OnPlayerLeftRoom(copy); });
  self.events.playerLeft.Raise(copy);
}

// For this client's own change this is the second merge, after the one in SetRoomProperties.
// Repeating it in the server's order settles conflicts: if another client's value for the same key
// reached the server later, it arrives later here and wins.
void NetworkClient::Impl::On(const RoomPropsChangedMsg& m) {
  if (!self.room) return;
  self.room->customProperties.Merge(m.changes);
  Notify([&](NetworkCallbacks& l) { l.OnRoomPropertiesUpdate(m.changes); });
  self.events.roomPropertiesChanged.Raise(m.changes);
}

void NetworkClient::Impl::On(const PlayerPropsChangedMsg& m) {
  NetPlayer* p = Player(m.actor);
  if (!p) return;
  p->customProperties.Merge(m.changes);
  // Taken after the merge, so listeners see the new values in the copy and just the changed keys
  // in m.changes.
  NetPlayer copy = *p;
  Notify([&](NetworkCallbacks& l) { l.OnPlayerPropertiesUpdate(copy, m.changes); });
  self.events.playerPropertiesChanged.Raise(copy, m.changes);
}

void NetworkClient::Impl::On(const RoomFlagsChangedMsg& m) {
  if (!self.room) return;
  self.room->isOpen = m.isOpen;
  self.room->isVisible = m.isVisible;
}

void NetworkClient::Impl::On(const MasterChangedMsg& m) {
  if (!self.room) return;
  // The role moves even if the new master is not in the list; in that case only the callback is
  // skipped.
  SetMaster(m.actor);
  NetPlayer* p = Player(m.actor);
  if (!p) return;
  NetPlayer copy = *p;
  Notify([&](NetworkCallbacks& l) { l.OnMasterClientSwitched(copy); });
  self.events.masterSwitched.Raise(copy);
}

void NetworkClient::Impl::On(const LevelLoadMsg& m) {
  if (!self.room) return;
  // The scene is remembered even when automatic loading is off, so room->scene still names the
  // room's level.
  self.room->scene = m.scene;
  if (self.automaticallySyncScene) StartLevelLoad(m.scene);
}

void NetworkClient::Impl::On(const LeftRoomMsg&) {
  // InRoom is accepted as well as LeavingRoom, so the server can take a client out that did not
  // ask. A notice in any other state is ignored.
  if (self.state != ClientState::LeavingRoom && self.state != ClientState::InRoom) return;
  ClearRoom();
  self.state = ClientState::ConnectedToMaster;
  Notify([](NetworkCallbacks& l) { l.OnLeftRoom(); });
  self.events.leftRoom.Raise();
  // Out of the room the client is back on the master, as after connecting.
  Notify([](NetworkCallbacks& l) { l.OnConnectedToMaster(); });
  self.events.connectedToMaster.Raise();
}

void NetworkClient::Impl::On(const AppStatsMsg& m) {
  self.stats.playersOnServer = m.playersOnServer;
  self.stats.playersInRooms = m.playersInRooms;
  self.stats.playersInLobby = m.playersInLobby;
  // Everyone not in a room counts as on the master, lobby included: 120 on the server with 45 in
  // rooms gives 75.
  self.stats.playersOnMaster = m.playersOnServer - m.playersInRooms;
  self.stats.rooms = m.rooms;
}

void NetworkClient::Impl::On(const NicknameChangedMsg& m) {
  if (NetPlayer* p = Player(m.actor)) p->nickname = m.nickname;
}

void NetworkClient::Impl::Disconnected(DisconnectCause cause) {
  // The server's stated reason beats what the transport saw: after a ServerShutdown notice, a
  // TransportError is still reported as ServerShutdown. It is then cleared so that it cannot
  // colour a later disconnect.
  if (noticeCause != DisconnectCause::None) cause = noticeCause;
  noticeCause = DisconnectCause::None;
  // With the transport gone and the state Disconnected before the callbacks, a listener can
  // connect again from OnDisconnected. PollTransport also tests for the missing transport to stop
  // its loop.
  transport.reset();
  out.Reset();
  ClearRoom();
  self.roomList.clear();
  self.state = ClientState::Disconnected;
  self.lastCause = cause;
  Log::Info(Cat("[Net] Disconnected: ", DisconnectCauseName(cause), "."));
  Notify([cause](NetworkCallbacks& l) { l.OnDisconnected(cause); });
  self.events.disconnected.Raise(cause);
}

void NetworkClient::Impl::PollTransport() {
  if (!transport) return;
  std::vector<TransportEvent> events;
  transport->Poll(events);
  for (auto& e : events) {
    switch (e.kind) {
      case TransportEvent::Kind::Connected:
        // The hello goes out as soon as the link is up. The state stays Connecting until the
        // server answers with a WelcomeMsg.
        QueueAndFlush(HelloMsg{self.settings.appId, self.nickname, self.userId, self.userSecret});
        break;
      case TransportEvent::Kind::Packet: {
        self.stats.bytesReceived += e.packet.size();
        std::vector<ServerMessage> messages;
        std::string error;
        // The whole packet is decoded before any message is handled, so a malformed one is
        // rejected entirely and never half applied.
        PacketError result = DecodeServerPacket(e.packet, messages, error);
        // Must run before the loop below, which moves the messages away while the count still
        // needs their method names.
        if (result == PacketError::None) CountReceived(e.packet, messages);
        if (result == PacketError::Version) {
          // Nothing is closed here: the cause waits in noticeCause for the transport's
          // Disconnected event.
          noticeCause = DisconnectCause::Refused;
          self.lastCauseMessage = Cat("The server speaks another ", error, ".");
          break;
        }
        if (result != PacketError::None) {
          Log::Warning(Cat("[Net] Rejected a packet from the server: ", error));
          break;
        }
        for (auto& m : messages) {
          Receive(std::move(m));
          if (!transport) return;  // a handler disconnected
        }
        break;
      }
      // Disconnected drops the transport, so events left in this batch are not looked at.
      case TransportEvent::Kind::Disconnected: Disconnected(e.cause); return;
    }
    if (!transport) return;
  }
}

// Splits the packet a second time, because the decoded messages no longer show their size. raw[i]
// and messages[i] must be the same message, so if the counts differ nothing is recorded.
void NetworkClient::Impl::CountReceived(std::span<const uint8_t> packet,
                                        const std::vector<ServerMessage>& messages) {
  std::vector<RawMessage> raw;
  std::string error;
  if (SplitPacket(packet, raw, error) != PacketError::None || raw.size() != messages.size()) return;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // The frame is the type byte, the body's length (7 bits a byte) and the body.
    std::size_t lengthBytes = 1;
    // A body of 127 bytes needs one length byte. For 300, the shift by 7 leaves 2, so the length
    // takes two bytes and the frame counts as 1 + 2 + 300 = 303.
    for (std::size_t n = raw[i].body.size(); n >= 0x80; n >>= 7) ++lengthBytes;
    const auto* call = std::get_if<RpcCallMsg>(&messages[i]);
    // Remote calls are counted by method, so a busy one stands out; other messages are counted by
    // type number.
    std::string kind = call ? call->method : Cat("message ", int(raw[i].type));
    NetworkStats::Traffic& count = self.stats.receivedByKind[kind];
    ++count.messages;
    count.bytes += 1 + lengthBytes + raw[i].body.size();
  }
}

// Lists the largest byte totals first, in the form "Move: 900 B in 30, message 7: 40 B in 4".
// Kinds with equal totals come in no fixed order.
std::string DescribeReceivedTraffic(const NetworkStats& stats) {
  std::vector<std::pair<std::string, NetworkStats::Traffic>> kinds(stats.receivedByKind.begin(),
                                                                   stats.receivedByKind.end());
  std::sort(kinds.begin(), kinds.end(),
            [](const auto& a, const auto& b) { return a.second.bytes > b.second.bytes; });
  std::string text;
  for (auto& [kind, count] : kinds)
    text += Cat(text.empty() ? "" : ", ", kind, ": ", count.bytes, " B in ", count.messages);
  return text;
}

// True means only that an attempt has begun; success or failure comes later through the callbacks.
// Offline mode is left before the state is checked.
bool NetworkClient::Impl::Connect(const std::string& address, uint16_t port,
                                  const std::string& regionCode) {
  if (self.offline) self.SetOfflineMode(false);
  if (self.state != ClientState::Disconnected) {
    Log::Warning("[Net] Already connected or connecting; disconnect first.");
    return false;
  }
  // A transportFactory, when set, replaces the ENet transport.
  transport = self.transportFactory ? self.transportFactory() : MakeEnetTransport();
  self.region = regionCode;
  self.lastCause = DisconnectCause::None;
  self.lastCauseMessage.clear();
  // A cause left from an earlier connection would otherwise override the real one in Disconnected.
  noticeCause = DisconnectCause::None;
  self.state = ClientState::Connecting;
  transport->Connect(address, port);
  return true;
}

NetworkClient::NetworkClient() : impl(std::make_unique<Impl>(*this)) {}
// Closes the link without raising any callback.
NetworkClient::~NetworkClient() {
  if (impl->transport) impl->transport->Disconnect();
}

NetworkClient& NetworkClient::Of(World& w) {
  NetworkClient& client = w.Local<NetworkClient>();
  client.world = &w;
  return client;
}

// A client not reached through Of takes the current world on first use and then keeps it.
World& NetworkClient::OwnerWorld() {
  if (!world) world = &World::Current();
  return *world;
}

// Before connecting, the name is only stored, and HelloMsg carries it. In a room the local entry
// changes at once, and a NicknameChangedMsg from the server can replace it later.
void NetworkClient::SetNickname(std::string name) {
  nickname = std::move(name);
  if (NetPlayer* p = impl->Player(localActor)) p->nickname = nickname;
  if (!offline && IsConnected()) impl->Queue(SetNicknameMsg{nickname});
}

bool NetworkClient::IsConnected() const {
  if (offline) return true;
  return state != ClientState::Disconnected && state != ClientState::PingingRegions &&
         state != ClientState::Connecting;
}

// Narrower than IsConnected, which also accepts the states in between, such as JoiningRoom and
// LeavingRoom. Here no request is under way.
bool NetworkClient::IsConnectedAndReady() const {
  if (offline) return true;
  return state == ClientState::ConnectedToMaster || state == ClientState::InLobby ||
         state == ClientState::InRoom;
}

bool NetworkClient::ConnectToMaster(const std::string& address, uint16_t port) {
  return impl->Connect(address, port, "");
}

// The first entry with this code is used. Passing the code on keeps the welcome from replacing the
// region.
bool NetworkClient::ConnectToRegion(const std::string& code) {
  for (auto& r : settings.regions)
    if (r.code == code) return impl->Connect(r.address, r.port, r.code);
  Log::Error(Cat("[Net] No region \"", code, "\" in the network settings."));
  return false;
}

void NetworkClient::Disconnect() {
  if (offline) return impl->OfflineDisconnect();
  if (state == ClientState::Disconnected) return;
  impl->probes.clear();
  if (impl->transport) {
    if (!stats.receivedByKind.empty())
      Log::Info(Cat("[Net] Received by kind: ", DescribeReceivedTraffic(stats), "."));
    // Sent before the link is closed, or messages queued since the last packet would be lost.
    impl->SendNow();
    impl->transport->Disconnect();
    impl->transport.reset();
  }
  // Reported at the next pump, like every online callback.
  state = ClientState::Disconnected;
  impl->pendingDisconnectEvent = true;
}

// Refused when already in the lobby. Online, true means the request was queued, and the lobby is
// entered when LobbyJoinedMsg arrives.
bool NetworkClient::JoinLobby() {
  if (offline) {
    impl->OfflineJoinLobby();
    return true;
  }
  if (state != ClientState::ConnectedToMaster) {
    Log::Warning("[Net] JoinLobby needs a master connection outside any room.");
    return false;
  }
  state = ClientState::JoiningLobby;
  return impl->QueueAndFlush(JoinLobbyMsg{});
}

// Waits for no answer: the state changes and the callbacks run inside this call.
bool NetworkClient::LeaveLobby() {
  if (state != ClientState::InLobby) return false;
  state = ClientState::ConnectedToMaster;
  if (!offline) impl->QueueAndFlush(LeaveLobbyMsg{});
  impl->Notify([](NetworkCallbacks& l) { l.OnLeftLobby(); });
  events.leftLobby.Raise();
  return true;
}

// Also holds back a second request while one is pending, because the state is then JoiningRoom.
bool CanRequestRoom(ClientState state, std::string_view what) {
  if (state == ClientState::ConnectedToMaster || state == ClientState::InLobby) return true;
  Log::Warning(Cat("[Net] ", what, " needs a master connection outside any room."));
  return false;
}

bool NetworkClient::CreateRoom(const std::string& name, const RoomOptions& options) {
  if (!CanRequestRoom(state, "CreateRoom")) return false;
  if (offline) {
    impl->OfflineCreateRoom(name, options);
    return true;
  }
  // Read before the state is overwritten; On(OpFailedMsg) uses it to go back to the lobby or the
  // master.
  impl->lobbyBeforeJoin = state == ClientState::InLobby;
  state = ClientState::JoiningRoom;
  return impl->QueueAndFlush(CreateRoomMsg{name, ToWire(options)});
}

bool NetworkClient::JoinRoom(const std::string& name) {
  if (!CanRequestRoom(state, "JoinRoom")) return false;
  // Offline there is no room to find, so joining creates one under that name with default options.
  if (offline) return CreateRoom(name, {});
  impl->lobbyBeforeJoin = state == ClientState::InLobby;
  state = ClientState::JoiningRoom;
  return impl->QueueAndFlush(JoinRoomMsg{name});
}

bool NetworkClient::JoinRandomRoom(const PropertyTable& filter, uint8_t expectedMaxPlayers) {
  if (!CanRequestRoom(state, "JoinRandomRoom")) return false;
  // Offline there is only the local room, made at once.
  if (offline) return CreateRoom("", {});
  impl->lobbyBeforeJoin = state == ClientState::InLobby;
  state = ClientState::JoiningRoom;
  return impl->QueueAndFlush(JoinRandomMsg{filter, expectedMaxPlayers});
}

bool NetworkClient::JoinOrCreateRoom(const PropertyTable& filter, uint8_t expectedMaxPlayers,
                                     const RoomOptions& options) {
  if (!CanRequestRoom(state, "JoinOrCreateRoom")) return false;
  // The filter and player count play no part offline; the options still shape the new room.
  if (offline) return CreateRoom("", options);
  impl->lobbyBeforeJoin = state == ClientState::InLobby;
  state = ClientState::JoiningRoom;
  return impl->QueueAndFlush(JoinOrCreateMsg{filter, expectedMaxPlayers, ToWire(options)});
}

bool NetworkClient::LeaveRoom(bool becomeInactive) {
  if (state != ClientState::InRoom) {
    Log::Warning("[Net] LeaveRoom outside a room.");
    return false;
  }
  if (offline) {
    impl->OfflineLeaveRoom();
    return true;
  }
  // The room and its players stay in place until LeftRoomMsg arrives and ClearRoom removes them.
  state = ClientState::LeavingRoom;
  return impl->QueueAndFlush(LeaveRoomMsg{becomeInactive});
}

const NetPlayer* NetworkClient::FindPlayer(int actor) const {
  if (!room) return nullptr;
  for (auto& p : room->players)
    if (p.actorNumber == actor) return &p;
  return nullptr;
}

const std::vector<NetPlayer>& NetworkClient::PlayerList() const {
  return room ? room->players : kNoPlayers;
}

// Actor 0 means no local player, so it must not count as master even if masterActor is 0 too.
bool NetworkClient::IsMasterClient() const {
  return room && localActor != 0 && room->masterActor == localActor;
}

const NetPlayer* NetworkClient::MasterClient() const {
  return room ? FindPlayer(room->masterActor) : nullptr;
}

bool NetworkClient::SetMasterClient(int actor) {
  if (!InRoom() || !IsMasterClient()) {
    Log::Warning("[Net] Only the master client hands the master role over.");
    return false;
  }
  if (!FindPlayer(actor)) {
    Log::Warning(Cat("[Net] No player ", actor, " in the room."));
    return false;
  }
  // Naming oneself, or being offline, succeeds with nothing to do. Otherwise the role does not
  // move yet: this client changes its master on MasterChangedMsg, like the others.
  if (offline || actor == localActor) return true;
  return impl->Queue(SetMasterMsg{actor});
}

bool NetworkClient::SetRoomProperties(const PropertyTable& changes) {
  if (!InRoom()) {
    Log::Warning("[Net] Room properties outside a room.");
    return false;
  }
  // Queued first, so that a change which cannot be queued leaves the local table as it was.
  if (!offline && !impl->Queue(SetRoomPropsMsg{changes})) return false;
  // Applied here at once; the server's echo (in its order) follows with the callback.
  room->customProperties.Merge(changes);
  // No echo comes offline, so the callbacks are raised here.
  if (offline) {
    impl->Notify([&](NetworkCallbacks& l) { l.OnRoomPropertiesUpdate(changes); });
    events.roomPropertiesChanged.Raise(changes);
  }
  return true;
}

bool NetworkClient::SetPlayerProperties(const PropertyTable& changes, int actor) {
  if (!InRoom()) {
    Log::Warning("[Net] Player properties outside a room.");
    return false;
  }
  // Actor 0 stands for the local player, who may always change its own properties; another
  // player's need the master role.
  int target = actor == 0 ? localActor : actor;
  NetPlayer* p = impl->Player(target);
  if (!p) return false;
  if (target != localActor && !IsMasterClient()) {
    Log::Warning("[Net] Only the master client sets another player's properties.");
    return false;
  }
  if (!offline && !impl->Queue(SetPlayerPropsMsg{target, changes})) return false;
  p->customProperties.Merge(changes);
  if (offline) {
    NetPlayer copy = *p;
    impl->Notify([&](NetworkCallbacks& l) { l.OnPlayerPropertiesUpdate(copy, changes); });
    events.playerPropertiesChanged.Raise(copy, changes);
  }
  return true;
}

bool NetworkClient::SetRoomOpen(bool open) {
  if (!InRoom() || !IsMasterClient()) {
    Log::Warning("[Net] Only the master client changes the room's open and visible flags.");
    return false;
  }
  room->isOpen = open;
  // The message carries both flags, so changing one repeats the current value of the other.
  return offline || impl->Queue(SetRoomFlagsMsg{room->isOpen, room->isVisible});
}

bool NetworkClient::SetRoomVisible(bool visible) {
  if (!InRoom() || !IsMasterClient()) {
    Log::Warning("[Net] Only the master client changes the room's open and visible flags.");
    return false;
  }
  room->isVisible = visible;
  return offline || impl->Queue(SetRoomFlagsMsg{room->isOpen, room->isVisible});
}

// In an online room the master announces the scene and then loads it. Offline or outside a room
// this is just a local load.
bool NetworkClient::LoadLevel(const std::string& scene) {
  if (InRoom() && !offline) {
    if (!IsMasterClient()) {
      Log::Error("[Net] Only the master client loads a level for the room.");
      return false;
    }
    // Checked before the message is queued, so an unknown name is never announced to the room.
    if (!OwnerWorld().Content().Scene(scene)) {
      Log::Error(Cat("[Net] No scene named \"", scene, "\"."));
      return false;
    }
    if (!impl->Queue(LoadLevelMsg{scene})) return false;
    room->scene = scene;
  }
  return impl->StartLevelLoad(scene);
}

// With no load running this reads 1, which is also what a caller sees after Pump has let go of a
// finished load.
float NetworkClient::LevelLoadingProgress() const {
  return impl->levelLoad ? impl->levelLoad->Progress() : 1.0f;
}

// Turning the queue on delivers nothing by itself; held messages are handled at the next Pump. A
// finished level load also turns it on.
void NetworkClient::SetMessageQueueRunning(bool running) {
  queueRunning = running;
}

// The lower bound keeps 1.0 / sendRate in Pump from dividing by zero.
void NetworkClient::SetSendRate(int perSecond) {
  sendRate = std::clamp(perSecond, 1, 1000);
}

void NetworkClient::Flush() {
  impl->SendNow();
}

// One step of the client, where online messages are received and handled. The order matters: a
// finished load restarts the queue, held messages run next, and only then is the transport read,
// so older messages come before newer ones.
void NetworkClient::Pump() {
  OwnerWorld();
  if (impl->pendingDisconnectEvent) {
    // Cleared before the callbacks, so a listener that pumps again does not report the same
    // disconnect twice.
    impl->pendingDisconnectEvent = false;
    impl->Disconnected(DisconnectCause::ClientRequest);
  }
  impl->PollProbes();
  // A finished level load lets the incoming queue run again.
  if (impl->levelLoad && impl->levelLoad->IsDone()) {
    impl->levelLoad = nullptr;
    queueRunning = true;
  }
  impl->DrainPaused();
  impl->PollTransport();
  // Tested after the handlers, since one of them may have disconnected.
  if (!impl->transport || offline) return;
  double now = impl->transport->Now();
  if (IsConnected() && now - impl->lastPing >= kPingInterval) {
    impl->lastPing = now;
    // Queued before the send check below, so the ping can leave in this pump's packet.
    impl->Queue(PingMsg{now});
  }
  // At a sendRate of 20, packets sent from here are at least 50 ms apart. Flush does not wait for
  // this interval, but its packet restarts it through lastSend.
  if (OwnerWorld().time.unscaledTime - impl->lastSend >= 1.0 / sendRate) impl->SendNow();
}

}  // namespace kelto
