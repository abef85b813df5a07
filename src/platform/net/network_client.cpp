#include "platform/net/network_client.h"

#include <algorithm>
#include <deque>

#include "platform/engine/content.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/strings.h"
#include "platform/net/network_view.h"
#include "platform/net/protocol.h"

namespace kelto {

using namespace kelto::net;

namespace {
const std::vector<NetPlayer> kNoPlayers;
constexpr std::size_t kPacketSoftLimit = 32 << 10;
constexpr double kPingInterval = 1.0;

WireRoomOptions ToWire(const RoomOptions& o) {
  return {o.maxPlayers,    o.isOpen,          o.isVisible,
          o.publishUserId, o.lobbyProperties, o.customProperties};
}
}  // namespace

struct NetworkClient::Impl {
  explicit Impl(NetworkClient& self) : self(self) {}

  NetworkClient& self;
  std::unique_ptr<ClientTransport> transport;
  PacketWriter out;
  double lastSend = -1e9;
  double lastPing = -1e9;
  std::deque<ServerMessage> paused;
  std::unordered_map<int, Handle<NetworkView>> views;
  std::shared_ptr<AsyncSceneLoad> levelLoad;
  int nextViewSeq = 1;
  bool lobbyBeforeJoin = false;
  bool pendingDisconnectEvent = false;
  DisconnectCause noticeCause = DisconnectCause::None;
  bool offlineInLobby = false;

  struct Probe {
    RegionAddress region;
    std::unique_ptr<ClientTransport> link;
    double started = 0;
    float rttMs = -1;
    bool done = false;
  };
  std::vector<Probe> probes;

  World& W() { return self.OwnerWorld(); }

  // --- callbacks ---

  template <class Fn>
  void Notify(Fn&& fn) {
    for (NetworkCallbacks* listener : W().FindObjectsOfType<NetworkCallbacks>()) {
      Handle<NetworkCallbacks> alive(listener);
      if (alive && alive->Enabled()) fn(*alive);
    }
  }

  // --- sending ---

  template <class M>
  bool Queue(const M& message) {
    std::vector<uint8_t> framed;
    std::string error;
    if (!EncodeMessage(message, framed, &error)) {
      Log::Error(Cat("[Net] Not sent (message ", int(M::kType), "): ", error));
      return false;
    }
    if (!out.Empty() && out.Size() + framed.size() > kPacketSoftLimit) SendNow();
    out.AppendFramed(framed);
    return true;
  }
  void SendNow() {
    if (out.Empty()) return;
    if (transport)
      transport->Send(out.Take());
    else
      out.Reset();
    lastSend = W().time.unscaledTime;
  }
  template <class M>
  bool QueueAndFlush(const M& message) {
    bool ok = Queue(message);
    SendNow();
    return ok;
  }

  // --- room state ---

  NetPlayer* Player(int actor) {
    if (!self.room) return nullptr;
    for (auto& p : self.room->players)
      if (p.actorNumber == actor) return &p;
    return nullptr;
  }

  NetPlayer MakePlayer(const WirePlayer& w) const {
    NetPlayer p;
    p.actorNumber = w.actor;
    p.nickname = w.nickname;
    p.userId = w.userId;
    p.customProperties = w.properties;
    p.isLocal = w.actor == self.localActor;
    p.isMaster = self.room && w.actor == self.room->masterActor;
    return p;
  }

  void SetMaster(int actor) {
    self.room->masterActor = actor;
    for (auto& p : self.room->players) p.isMaster = p.actorNumber == actor;
  }

  void EnterRoom(NetRoom newRoom, int actor) {
    self.localActor = actor;
    self.room = std::move(newRoom);
    nextViewSeq = 1;
    self.state = ClientState::InRoom;
  }

  // Removes the objects networked creation made (scene views stay registered).
  void DestroyNetworkObjects(std::function<bool(const NetworkView&)> which) {
    std::vector<Handle<NetworkView>> doomed;
    for (auto& [id, handle] : views)
      if (NetworkView* v = handle.Get(); v && v->networkCreated && which(*v)) doomed.push_back(v);
    for (auto& handle : doomed) {
      NetworkView* v = handle.Get();
      if (!v) continue;
      self.UnregisterView(*v);
      W().Destroy(&v->gameObject());
    }
  }

  void ClearRoom() {
    DestroyNetworkObjects([](const NetworkView&) { return true; });
    self.room.reset();
    self.localActor = 0;
    paused.clear();
  }

  // --- objects ---

  GameObject* Create(const std::string& templateName, const Vec3& position, const Quat& rotation,
                     int viewId, int owner, int creator, uint8_t group,
                     std::vector<NetValue> data) {
    World& w = W();
    if (!w.Content().Template(templateName)) {
      Log::Error(
          Cat("[Net] No template named \"", templateName, "\" for network id ", viewId, "."));
      return nullptr;
    }
    int previousSender = self.currentSender;
    self.currentSender = creator;
    w.BeginBatch();
    GameObject* object = w.Instantiate(templateName, position, rotation);
    if (object) {
      NetworkView* view = object->GetComponent<NetworkView>();
      if (!view) view = object->AddComponent<NetworkView>();
      view->viewId = viewId;
      view->ownerActor = owner;
      view->creatorActor = creator;
      view->group = group;
      view->networkCreated = true;
      view->templateName = templateName;
      view->instantiationData = std::move(data);
      self.RegisterView(*view);
    }
    w.EndBatch();  // OnCreate hooks run here, with the identity in place
    self.currentSender = previousSender;
    return object;
  }

  GameObject* InstantiateLocal(const std::string& templateName, const Vec3& position,
                               const Quat& rotation, uint8_t group, std::vector<NetValue> data,
                               bool roomObject) {
    if (!self.InRoom()) {
      Log::Error(Cat("[Net] Cannot create \"", templateName, "\": not in a room."));
      return nullptr;
    }
    if (roomObject && !self.IsMasterClient()) {
      Log::Error(Cat("[Net] Cannot create room object \"", templateName,
                     "\": only the master client creates room objects."));
      return nullptr;
    }
    int viewId = 0;
    do {
      if (nextViewSeq >= NetIds::kViewIdsPerActor) {
        Log::Error("[Net] Out of network ids for this player.");
        return nullptr;
      }
      viewId = self.localActor * NetIds::kViewIdsPerActor + nextViewSeq++;
    } while (views.contains(viewId));

    InstantiateMsg message;
    message.netId = viewId;
    message.templateName = templateName;
    message.position = position;
    message.rotation = rotation;
    message.group = group;
    message.roomObject = roomObject;
    message.data = data;
    if (!self.offline) {
      std::vector<uint8_t> probe;
      std::string error;
      if (!EncodeMessage(message, probe, &error)) {
        Log::Error(Cat("[Net] Cannot create \"", templateName, "\": ", error));
        return nullptr;
      }
    }
    GameObject* object =
        Create(templateName, position, rotation, viewId, roomObject ? 0 : self.localActor,
               self.localActor, group, std::move(data));
    if (object && !self.offline) Queue(message);
    return object;
  }

  // --- remote calls ---

  void Invoke(NetworkView& view, const std::string& method, const std::vector<NetValue>& args,
              int sender) {
    std::vector<std::any> values;
    values.reserve(args.size());
    for (auto& a : args) values.push_back(a.ToAny());
    std::vector<Handle<Component>> components;
    for (auto& c : view.gameObject().Components()) components.push_back(c.get());
    bool found = false;
    int previousSender = self.currentSender;
    self.currentSender = sender;
    for (auto& handle : components) {
      Component* c = handle.Get();
      if (!c || c->IsDestroying()) continue;
      const Invoker* invoker = c->Type().FindRemoteCall(method);
      if (!invoker) continue;
      found = true;
      if (!invoker->Accepts(values)) {
        std::string got;
        for (auto& a : args) got += (got.empty() ? "" : ", ") + std::string(NetTypeName(a.Type()));
        Log::Warning(Cat("[Net] ", method, " on ", view.Name(), " (network id ", view.ViewId(),
                         "): arguments (", got, ") do not match ", c->Type().name,
                         "'s handler; dropped."));
        continue;
      }
      invoker->call(*c, values);
    }
    self.currentSender = previousSender;
    if (!found)
      Log::Warning(Cat("[Net] ", method, " on ", view.Name(), " (network id ", view.ViewId(),
                       "): no component handles it; dropped."));
  }

  // --- level ---

  bool StartLevelLoad(const std::string& scene) {
    levelLoad = W().Scenes().LoadSceneAsync(scene);
    if (!levelLoad) return false;
    self.queueRunning = false;
    return true;
  }

  // --- incoming ---

  static bool Pausable(const ServerMessage& m) {
    return !std::holds_alternative<PongMsg>(m) && !std::holds_alternative<AppStatsMsg>(m) &&
           !std::holds_alternative<DisconnectNoticeMsg>(m);
  }

  void Receive(ServerMessage message) {
    if (Pausable(message) && (!self.queueRunning || !paused.empty())) {
      paused.push_back(std::move(message));
      return;
    }
    std::visit([&](auto& m) { On(m); }, message);
  }

  void DrainPaused() {
    while (self.queueRunning && !paused.empty()) {
      ServerMessage m = std::move(paused.front());
      paused.pop_front();
      std::visit([&](auto& msg) { On(msg); }, m);
    }
  }

  void On(const WelcomeMsg& m) {
    if (self.region.empty()) self.region = m.region;
    self.state = ClientState::ConnectedToMaster;
    Notify([](NetworkCallbacks& l) { l.OnConnectedToMaster(); });
    self.events.connectedToMaster.Raise();
  }
  void On(const DisconnectNoticeMsg& m) {
    noticeCause = m.cause;
    self.lastCauseMessage = m.message;
    Log::Info(Cat("[Net] The server closes the connection: ", m.message));
  }
  void On(const PongMsg& m) {
    if (!transport) return;
    float rtt = float((transport->Now() - m.clientTime) * 1000.0);
    if (rtt < 0) return;
    // Smoothed like a TCP round-trip estimate, so one late answer does not jump the display.
    self.stats.roundTripMs =
        self.stats.roundTripMs == 0 ? rtt : self.stats.roundTripMs * 0.75f + rtt * 0.25f;
  }
  void On(const LobbyJoinedMsg&) {
    self.state = ClientState::InLobby;
    Notify([](NetworkCallbacks& l) { l.OnJoinedLobby(); });
    self.events.joinedLobby.Raise();
  }
  void On(const RoomListMsg& m) {
    self.roomList.clear();
    for (auto& r : m.rooms)
      self.roomList.push_back({r.name, r.properties, r.playerCount, r.maxPlayers, r.isOpen});
    const auto& list = self.roomList;
    Notify([&](NetworkCallbacks& l) { l.OnRoomListUpdate(list); });
    self.events.roomListUpdate.Raise(list);
  }
  void On(const OpFailedMsg& m) {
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
      case RoomOp::Other: break;
    }
  }
  void On(const JoinedRoomMsg& m) {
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
    EnterRoom(std::move(r), m.localActor);
    for (auto& wp : m.players) {
      NetPlayer p = MakePlayer(wp);
      if (p.isLocal) {
        p.nickname = self.nickname;
        p.userId = self.userId;
      }
      self.room->players.push_back(std::move(p));
    }
    std::sort(self.room->players.begin(), self.room->players.end(),
              [](auto& a, auto& b) { return a.actorNumber < b.actorNumber; });
    // A late joiner loads the room's level; what the room sends meanwhile waits for it.
    if (self.automaticallySyncScene && !m.scene.empty() &&
        m.scene != W().Scenes().ActiveSceneName())
      StartLevelLoad(m.scene);
    if (m.created) {
      Notify([](NetworkCallbacks& l) { l.OnCreatedRoom(); });
      self.events.createdRoom.Raise();
    }
    Notify([](NetworkCallbacks& l) { l.OnJoinedRoom(); });
    self.events.joinedRoom.Raise();
  }
  void On(const PlayerJoinedMsg& m) {
    if (!self.room) return;
    NetPlayer p = MakePlayer(m.player);
    auto& players = self.room->players;
    auto at = std::find_if(players.begin(), players.end(),
                           [&](auto& q) { return q.actorNumber > p.actorNumber; });
    NetPlayer& added = *players.insert(at, p);
    NetPlayer copy = added;
    Notify([&](NetworkCallbacks& l) { l.OnPlayerEnteredRoom(copy); });
    self.events.playerEntered.Raise(copy);
  }
  void On(const PlayerLeftMsg& m) {
    if (!self.room) return;
    NetPlayer* p = Player(m.actor);
    if (!p) return;
    NetPlayer copy = *p;
    std::erase_if(self.room->players, [&](auto& q) { return q.actorNumber == m.actor; });
    // The leaving player's own objects go with it; room objects stay.
    int actor = m.actor;
    DestroyNetworkObjects([actor](const NetworkView& v) { return v.ownerActor == actor; });
    Notify([&](NetworkCallbacks& l) { l.OnPlayerLeftRoom(copy); });
    self.events.playerLeft.Raise(copy);
  }
  void On(const RoomPropsChangedMsg& m) {
    if (!self.room) return;
    self.room->customProperties.Merge(m.changes);
    Notify([&](NetworkCallbacks& l) { l.OnRoomPropertiesUpdate(m.changes); });
    self.events.roomPropertiesChanged.Raise(m.changes);
  }
  void On(const PlayerPropsChangedMsg& m) {
    NetPlayer* p = Player(m.actor);
    if (!p) return;
    p->customProperties.Merge(m.changes);
    NetPlayer copy = *p;
    Notify([&](NetworkCallbacks& l) { l.OnPlayerPropertiesUpdate(copy, m.changes); });
    self.events.playerPropertiesChanged.Raise(copy, m.changes);
  }
  void On(const RoomFlagsChangedMsg& m) {
    if (!self.room) return;
    self.room->isOpen = m.isOpen;
    self.room->isVisible = m.isVisible;
  }
  void On(const MasterChangedMsg& m) {
    if (!self.room) return;
    SetMaster(m.actor);
    NetPlayer* p = Player(m.actor);
    if (!p) return;
    NetPlayer copy = *p;
    Notify([&](NetworkCallbacks& l) { l.OnMasterClientSwitched(copy); });
    self.events.masterSwitched.Raise(copy);
  }
  void On(const LevelLoadMsg& m) {
    if (!self.room) return;
    self.room->scene = m.scene;
    if (self.automaticallySyncScene) StartLevelLoad(m.scene);
  }
  void On(const InstantiatedMsg& m) {
    if (!self.room) return;
    if (views.contains(m.object.netId)) {
      Log::Warning(Cat("[Net] Network id ", m.object.netId, " already exists; creation of \"",
                       m.object.templateName, "\" dropped."));
      return;
    }
    Create(m.object.templateName, m.object.position, m.object.rotation, m.object.netId, m.owner,
           m.creator, m.object.group, m.object.data);
  }
  void On(const DestroyedMsg& m) {
    NetworkView* view = self.FindView(m.netId);
    if (!view) return;
    self.UnregisterView(*view);
    W().Destroy(&view->gameObject());
  }
  void On(const RpcCallMsg& m) {
    NetworkView* view = self.FindView(m.netId);
    if (!view) {
      Log::Warning(Cat("[Net] ", m.method, " from actor ", m.sender, ": no object with network id ",
                       m.netId, "; dropped."));
      return;
    }
    Invoke(*view, m.method, m.args, m.sender);
  }
  void On(const LeftRoomMsg&) {
    if (self.state != ClientState::LeavingRoom && self.state != ClientState::InRoom) return;
    ClearRoom();
    self.state = ClientState::ConnectedToMaster;
    Notify([](NetworkCallbacks& l) { l.OnLeftRoom(); });
    self.events.leftRoom.Raise();
    // Out of the room the client is back on the master, as after connecting.
    Notify([](NetworkCallbacks& l) { l.OnConnectedToMaster(); });
    self.events.connectedToMaster.Raise();
  }
  void On(const AppStatsMsg& m) {
    self.stats.playersOnServer = m.playersOnServer;
    self.stats.playersInRooms = m.playersInRooms;
    self.stats.playersInLobby = m.playersInLobby;
    self.stats.playersOnMaster = m.playersOnServer - m.playersInRooms;
    self.stats.rooms = m.rooms;
  }
  void On(const NicknameChangedMsg& m) {
    if (NetPlayer* p = Player(m.actor)) p->nickname = m.nickname;
  }
  void On(const DeniedMsg& m) {
    Log::Warning(Cat("[Net] The server refused: ", m.message));
    NetworkView* view = m.netId ? self.FindView(m.netId) : nullptr;
    if (view && view->networkCreated && view->creatorActor == self.localActor &&
        NetIds::ActorOf(m.netId) == self.localActor) {
      self.UnregisterView(*view);
      W().Destroy(&view->gameObject());
    }
  }

  // --- connection ---

  void Disconnected(DisconnectCause cause) {
    if (noticeCause != DisconnectCause::None) cause = noticeCause;
    noticeCause = DisconnectCause::None;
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

  void PollTransport() {
    if (!transport) return;
    std::vector<TransportEvent> events;
    transport->Poll(events);
    for (auto& e : events) {
      switch (e.kind) {
        case TransportEvent::Kind::Connected:
          QueueAndFlush(HelloMsg{self.settings.appId, self.nickname, self.userId});
          break;
        case TransportEvent::Kind::Packet: {
          std::vector<ServerMessage> messages;
          std::string error;
          PacketError result = DecodeServerPacket(e.packet, messages, error);
          if (result == PacketError::Version) {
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
        case TransportEvent::Kind::Disconnected: Disconnected(e.cause); return;
      }
      if (!transport) return;
    }
  }

  void PollProbes() {
    if (self.state != ClientState::PingingRegions) return;
    for (auto& p : probes) {
      if (p.done) continue;
      std::vector<TransportEvent> events;
      p.link->Poll(events);
      for (auto& e : events) {
        if (e.kind == TransportEvent::Kind::Connected) {
          std::vector<uint8_t> framed;
          EncodeMessage(PingMsg{p.link->Now()}, framed);
          PacketWriter w;
          w.AppendFramed(framed);
          p.link->Send(w.Take());
        } else if (e.kind == TransportEvent::Kind::Packet) {
          std::vector<ServerMessage> messages;
          std::string error;
          if (DecodeServerPacket(e.packet, messages, error) != PacketError::None) continue;
          for (auto& m : messages)
            if (auto* pong = std::get_if<PongMsg>(&m)) {
              p.rttMs = float((p.link->Now() - pong->clientTime) * 1000.0);
              p.done = true;
            }
        } else {
          p.done = true;
        }
      }
      if (!p.done && p.link->Now() - p.started > self.settings.regionPingTimeout) p.done = true;
      if (p.done) p.link->Disconnect();
    }
    if (!std::all_of(probes.begin(), probes.end(), [](auto& p) { return p.done; })) return;
    self.regionPings.clear();
    const Probe* best = nullptr;
    for (auto& p : probes) {
      self.regionPings.push_back({p.region.code, p.rttMs});
      if (p.rttMs >= 0 && (!best || p.rttMs < best->rttMs)) best = &p;
    }
    if (!best) {
      probes.clear();
      Log::Warning("[Net] No region answered.");
      self.state = ClientState::Connecting;  // so that Disconnected reports the failure
      transport = nullptr;
      Disconnected(DisconnectCause::TransportError);
      return;
    }
    RegionAddress chosen = best->region;
    probes.clear();
    Log::Info(Cat("[Net] Best region: ", chosen.code, "."));
    self.state = ClientState::Disconnected;
    Connect(chosen.address, chosen.port, chosen.code);
  }

  bool Connect(const std::string& address, uint16_t port, const std::string& regionCode) {
    if (self.offline) self.SetOfflineMode(false);
    if (self.state != ClientState::Disconnected) {
      Log::Warning("[Net] Already connected or connecting; disconnect first.");
      return false;
    }
    transport = self.transportFactory ? self.transportFactory() : MakeEnetTransport();
    self.region = regionCode;
    self.lastCause = DisconnectCause::None;
    self.lastCauseMessage.clear();
    noticeCause = DisconnectCause::None;
    self.state = ClientState::Connecting;
    transport->Connect(address, port);
    return true;
  }
};

// --- NetworkClient ---

NetworkClient::NetworkClient() : impl(std::make_unique<Impl>(*this)) {}
NetworkClient::~NetworkClient() {
  if (impl->transport) impl->transport->Disconnect();
}

NetworkClient& NetworkClient::Of(World& w) {
  NetworkClient& client = w.Local<NetworkClient>();
  client.world = &w;
  return client;
}

World& NetworkClient::OwnerWorld() {
  if (!world) world = &World::Current();
  return *world;
}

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

bool NetworkClient::IsConnectedAndReady() const {
  if (offline) return true;
  return state == ClientState::ConnectedToMaster || state == ClientState::InLobby ||
         state == ClientState::InRoom;
}

bool NetworkClient::ConnectToMaster(const std::string& address, uint16_t port) {
  return impl->Connect(address, port, "");
}

bool NetworkClient::ConnectToRegion(const std::string& code) {
  for (auto& r : settings.regions)
    if (r.code == code) return impl->Connect(r.address, r.port, r.code);
  Log::Error(Cat("[Net] No region \"", code, "\" in the network settings."));
  return false;
}

bool NetworkClient::ConnectToBestRegion() {
  if (offline) SetOfflineMode(false);
  if (settings.regions.empty()) {
    Log::Error("[Net] No regions in the network settings.");
    return false;
  }
  if (state != ClientState::Disconnected) {
    Log::Warning("[Net] Already connected or connecting; disconnect first.");
    return false;
  }
  impl->probes.clear();
  for (auto& r : settings.regions) {
    Impl::Probe p;
    p.region = r;
    p.link = transportFactory ? transportFactory() : MakeEnetTransport();
    p.started = p.link->Now();
    p.link->Connect(r.address, r.port);
    impl->probes.push_back(std::move(p));
  }
  state = ClientState::PingingRegions;
  lastCause = DisconnectCause::None;
  return true;
}

void NetworkClient::Disconnect() {
  if (offline) {
    impl->ClearRoom();
    offline = false;
    state = ClientState::Disconnected;
    lastCause = DisconnectCause::ClientRequest;
    impl->Notify([](NetworkCallbacks& l) { l.OnDisconnected(DisconnectCause::ClientRequest); });
    events.disconnected.Raise(DisconnectCause::ClientRequest);
    return;
  }
  if (state == ClientState::Disconnected) return;
  impl->probes.clear();
  if (impl->transport) {
    impl->SendNow();
    impl->transport->Disconnect();
    impl->transport.reset();
  }
  // Reported at the next pump, like every online callback.
  state = ClientState::Disconnected;
  impl->pendingDisconnectEvent = true;
}

void NetworkClient::SetOfflineMode(bool on) {
  if (on == offline) return;
  if (on) {
    if (state != ClientState::Disconnected) {
      Log::Warning("[Net] Disconnect before switching to offline mode.");
      return;
    }
    offline = true;
    state = ClientState::ConnectedToMaster;
    impl->Notify([](NetworkCallbacks& l) { l.OnConnectedToMaster(); });
    events.connectedToMaster.Raise();
    return;
  }
  impl->ClearRoom();
  offline = false;
  state = ClientState::Disconnected;
}

// --- lobby ---

bool NetworkClient::JoinLobby() {
  if (offline) {
    state = ClientState::InLobby;
    impl->Notify([](NetworkCallbacks& l) { l.OnJoinedLobby(); });
    events.joinedLobby.Raise();
    return true;
  }
  if (state != ClientState::ConnectedToMaster) {
    Log::Warning("[Net] JoinLobby needs a master connection outside any room.");
    return false;
  }
  state = ClientState::JoiningLobby;
  return impl->QueueAndFlush(JoinLobbyMsg{});
}

bool NetworkClient::LeaveLobby() {
  if (state != ClientState::InLobby) return false;
  state = ClientState::ConnectedToMaster;
  if (!offline) impl->QueueAndFlush(LeaveLobbyMsg{});
  impl->Notify([](NetworkCallbacks& l) { l.OnLeftLobby(); });
  events.leftLobby.Raise();
  return true;
}

// --- rooms ---

namespace {
bool CanRequestRoom(ClientState state, std::string_view what) {
  if (state == ClientState::ConnectedToMaster || state == ClientState::InLobby) return true;
  Log::Warning(Cat("[Net] ", what, " needs a master connection outside any room."));
  return false;
}
}  // namespace

bool NetworkClient::CreateRoom(const std::string& name, const RoomOptions& options) {
  if (!CanRequestRoom(state, "CreateRoom")) return false;
  if (offline) {
    NetRoom r;
    r.name = name.empty() ? "offline room" : name;
    r.maxPlayers = options.maxPlayers;
    r.isOpen = options.isOpen;
    r.isVisible = options.isVisible;
    r.publishUserId = options.publishUserId;
    r.lobbyProperties = options.lobbyProperties;
    r.customProperties = options.customProperties;
    r.masterActor = 1;
    r.players.push_back({1, nickname, userId, {}, true, true});
    impl->EnterRoom(std::move(r), 1);
    impl->Notify([](NetworkCallbacks& l) { l.OnCreatedRoom(); });
    events.createdRoom.Raise();
    impl->Notify([](NetworkCallbacks& l) { l.OnJoinedRoom(); });
    events.joinedRoom.Raise();
    return true;
  }
  impl->lobbyBeforeJoin = state == ClientState::InLobby;
  state = ClientState::JoiningRoom;
  return impl->QueueAndFlush(CreateRoomMsg{name, ToWire(options)});
}

bool NetworkClient::JoinRoom(const std::string& name) {
  if (!CanRequestRoom(state, "JoinRoom")) return false;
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

bool NetworkClient::LeaveRoom(bool becomeInactive) {
  if (state != ClientState::InRoom) {
    Log::Warning("[Net] LeaveRoom outside a room.");
    return false;
  }
  if (offline) {
    impl->ClearRoom();
    state = ClientState::ConnectedToMaster;
    impl->Notify([](NetworkCallbacks& l) { l.OnLeftRoom(); });
    events.leftRoom.Raise();
    impl->Notify([](NetworkCallbacks& l) { l.OnConnectedToMaster(); });
    events.connectedToMaster.Raise();
    return true;
  }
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
  if (offline || actor == localActor) return true;
  return impl->Queue(SetMasterMsg{actor});
}

bool NetworkClient::SetRoomProperties(const PropertyTable& changes) {
  if (!InRoom()) {
    Log::Warning("[Net] Room properties outside a room.");
    return false;
  }
  if (!offline && !impl->Queue(SetRoomPropsMsg{changes})) return false;
  // Applied here at once; the server's echo (in its order) follows with the callback.
  room->customProperties.Merge(changes);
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

// --- level ---

bool NetworkClient::LoadLevel(const std::string& scene) {
  if (InRoom() && !offline) {
    if (!IsMasterClient()) {
      Log::Error("[Net] Only the master client loads a level for the room.");
      return false;
    }
    if (!OwnerWorld().Content().Scene(scene)) {
      Log::Error(Cat("[Net] No scene named \"", scene, "\"."));
      return false;
    }
    if (!impl->Queue(LoadLevelMsg{scene})) return false;
    room->scene = scene;
  }
  return impl->StartLevelLoad(scene);
}

float NetworkClient::LevelLoadingProgress() const {
  return impl->levelLoad ? impl->levelLoad->Progress() : 1.0f;
}

void NetworkClient::SetMessageQueueRunning(bool running) {
  queueRunning = running;
}

// --- objects ---

GameObject* NetworkClient::Instantiate(const std::string& templateName, const Vec3& position,
                                       const Quat& rotation, uint8_t group,
                                       std::vector<NetValue> data) {
  return impl->InstantiateLocal(templateName, position, rotation, group, std::move(data), false);
}

GameObject* NetworkClient::InstantiateRoomObject(const std::string& templateName,
                                                 const Vec3& position, const Quat& rotation,
                                                 uint8_t group, std::vector<NetValue> data) {
  return impl->InstantiateLocal(templateName, position, rotation, group, std::move(data), true);
}

bool NetworkClient::Destroy(GameObject& object) {
  NetworkView* view = object.GetComponent<NetworkView>();
  if (!view || !view->registered) {
    Log::Warning(Cat("[Net] Destroy: ", object.name, " has no network identity."));
    return false;
  }
  if (!view->networkCreated) {
    Log::Warning(Cat("[Net] Destroy: ", object.name, " belongs to the scene (network id ",
                     view->viewId, "); destroy it locally."));
    return false;
  }
  bool mine = view->ownerActor != 0 && view->ownerActor == localActor;
  if (!offline && !mine && !IsMasterClient()) {
    Log::Warning(Cat("[Net] Refused to destroy ", object.name, " (network id ", view->viewId,
                     "): only its owner or the master client may."));
    return false;
  }
  if (!offline && InRoom()) impl->Queue(DestroyMsg{view->viewId});
  UnregisterView(*view);
  OwnerWorld().Destroy(&object);
  return true;
}

NetworkView* NetworkClient::FindView(int viewId) const {
  auto it = impl->views.find(viewId);
  return it == impl->views.end() ? nullptr : it->second.Get();
}

void NetworkClient::RegisterView(NetworkView& view) {
  auto it = impl->views.find(view.viewId);
  if (it != impl->views.end() && it->second && it->second.Get() != &view) {
    Log::Warning(Cat("[Net] Network id ", view.viewId, " is taken by ", it->second->Name(), "; ",
                     view.Name(), " stays without one."));
    return;
  }
  impl->views[view.viewId] = &view;
  view.registered = true;
}

void NetworkClient::UnregisterView(NetworkView& view) {
  auto it = impl->views.find(view.viewId);
  if (it != impl->views.end() && (!it->second || it->second.Get() == &view)) impl->views.erase(it);
  view.registered = false;
}

// --- remote calls ---

bool NetworkClient::RpcWith(NetworkView& view, const std::string& method, RpcTarget target,
                            int targetActor, std::vector<NetValue> args) {
  if (!view.registered) {
    Log::Error(Cat("[Net] ", method, " on ", view.Name(), ": the object has no network id."));
    return false;
  }
  if (!InRoom()) {
    Log::Warning(Cat("[Net] ", method, " not sent: not in a room."));
    return false;
  }
  bool runHere = target == RpcTarget::All || target == RpcTarget::AllBuffered ||
                 (target == RpcTarget::MasterClient && IsMasterClient()) ||
                 (target == RpcTarget::Player && targetActor == localActor);
  bool sendOut = !offline && !(target == RpcTarget::MasterClient && IsMasterClient()) &&
                 !(target == RpcTarget::Player && targetActor == localActor);
  if (sendOut && !impl->Queue(RpcMsg{view.viewId, method, target, targetActor, args})) return false;
  if (runHere) impl->Invoke(view, method, args, localActor);
  return true;
}

const NetPlayer* NetworkClient::CurrentSender() const {
  return currentSender ? FindPlayer(currentSender) : nullptr;
}

// --- sending and the pump ---

void NetworkClient::SetSendRate(int perSecond) {
  sendRate = std::clamp(perSecond, 1, 1000);
}

void NetworkClient::Flush() {
  impl->SendNow();
}

void NetworkClient::Pump() {
  OwnerWorld();
  if (impl->pendingDisconnectEvent) {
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
  if (!impl->transport || offline) return;
  double now = impl->transport->Now();
  if (IsConnected() && now - impl->lastPing >= kPingInterval) {
    impl->lastPing = now;
    impl->Queue(PingMsg{now});
  }
  if (OwnerWorld().time.unscaledTime - impl->lastSend >= 1.0 / sendRate) impl->SendNow();
}

}  // namespace kelto
