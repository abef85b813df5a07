/*
 * Holds the rules of the room service and touches no socket: connection events and packets come in
 * through the RoomServer methods, and replies leave through ServerLink. A packet passes the byte
 * limit, is decoded, and each of its messages goes through Dispatch to a Handle overload, which
 * changes the room state and queues answers per connection. Queued bytes stay there until Tick,
 * SendQueued or a close sends them. State has no lock, so calls must not overlap. A connection
 * marked closing accepts nothing more, and its entry stays until OnDisconnected erases it.
 */
#include "server/room_server.h"

#include <algorithm>
#include <deque>
#include <map>
#include <random>
#include <unordered_map>

#include "platform/engine/log.h"
#include "platform/engine/strings.h"
#include "platform/net/names.h"
#include "platform/net/protocol.h"
#include "platform/net/warning_limiter.h"
#include "server/room.h"

namespace kelto::server {

using namespace kelto::net;

namespace {

// A rate limit that allows short bursts: tokens refill with time up to `burst`, and each Take
// spends some. With rate 10 and burst 20, a caller that spent all 20 has 5 again half a second
// later.
class TokenBucket {
 public:
  TokenBucket(double rate, double burst) : rate(rate), burst(burst), tokens(burst) {}
  bool Take(double amount, double now) {
    // A clock that stands still or steps back adds nothing, and `last` never moves backwards, so
    // no stretch of time is credited twice.
    if (now > last) {
      tokens = std::min(burst, tokens + (now - last) * rate);
      last = now;
    }
    // A refused amount costs nothing, so a smaller one may still pass right after it. An amount
    // above `burst` can never pass, however long the caller waits.
    if (tokens < amount) return false;
    tokens -= amount;
    return true;
  }

 private:
  double rate, burst, tokens;
  double last = 0;
};

struct Connection {
  Connection(ConnId id, const ServerConfig& c, double now)
      : id(id),
        messages(c.rateMessagesPerSecond, c.rateMessagesBurst),
        bytes(c.rateBytesPerSecond, c.rateBytesBurst) {
    // Taking 0 spends nothing; it sets each bucket's clock to the time of the connection, and both
    // stay full.
    messages.Take(0, now);
    bytes.Take(0, now);
  }

  ConnId id;
  bool authenticated = false;
  bool closing = false;
  std::string chosenNickname;  // sanitised
  std::string nickname;        // as the room shows it: chosenNickname, made unique there
  std::string userId;
  bool inLobby = false;
  // Points into State::rooms, which owns the room. LeaveRoom clears it before an emptied room is
  // erased, so it is either null or a live room.
  Room* room = nullptr;
  int32_t actor = 0;
  PropertyTable properties;  // player properties, while in a room
  TokenBucket messages;
  TokenBucket bytes;
  PacketWriter pending;
  std::vector<std::vector<uint8_t>> full;  // packets that reached the soft limit
  bool queued = false;                     // listed in State::dirty
  uint64_t droppedSinceLog = 0;
  // Far enough in the past that the first dropped message is logged at once.
  double lastDropLog = -1e9;

  std::string Label() const {
    return nickname.empty() ? Cat("connection ", id) : Cat("connection ", id, " (", nickname, ")");
  }
};

// The encoded size of a value or a table, as the codec writes it; SIZE_MAX when it could not
// be written at all.
std::size_t EncodedSize(const NetValue& value) {
  thread_local std::vector<uint8_t> scratch;
  scratch.clear();
  WriteStream w(scratch);
  // SIZE_MAX lies above the configured byte bounds, so callers refuse a value that cannot be
  // written with the same comparison that catches one that is too large.
  return w.Value(value) ? scratch.size() : SIZE_MAX;
}
std::size_t EncodedSize(const PropertyTable& table) {
  thread_local std::vector<uint8_t> scratch;
  scratch.clear();
  WriteStream w(scratch);
  return w.Table(table) ? scratch.size() : SIZE_MAX;
}

bool Listed(const std::vector<std::string>& keys, const std::string& key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// 128 random bits as hexadecimal; a player proves its user id with it.
std::string NewUserSecret() {
  static constexpr char kHex[] = "0123456789abcdef";
  std::random_device device;
  std::string secret;
  for (int i = 0; i < 32; ++i) secret += kHex[device() % 16];
  return secret;
}

// Whether a secret a client offers can be adopted for a user id the server does not know yet.
bool WellFormedSecret(const std::string& secret) {
  // The accepted form is what NewUserSecret produces, 32 lowercase hexadecimal digits, or a longer
  // string of the same digits. Uppercase digits do not pass.
  return secret.size() >= 32 && std::all_of(secret.begin(), secret.end(), [](char ch) {
           return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f');
         });
}

// Compares in time that does not depend on where the first difference lies.
bool SameSecret(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  // Differences are gathered over the whole length instead of stopping at the first; a single
  // differing bit leaves `diff` non-zero.
  for (std::size_t i = 0; i < a.size(); ++i) diff |= uint8_t(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace

struct RoomServer::State {
  State(ServerConfig c, ServerLink& l) : config(std::move(c)), link(l) {}

  ServerConfig config;
  ServerLink& link;
  double now = 0;
  std::unordered_map<ConnId, std::unique_ptr<Connection>> connections;
  std::map<std::string, std::unique_ptr<Room>, std::less<>> rooms;
  uint64_t nextRoomOrder = 1;
  uint64_t nextRoomNumber = 1;
  std::vector<ConnId> dirty;
  std::vector<ConnId> flushing;  // FlushAll's working copy of `dirty`, kept for its capacity
  // Buffers the hot path reuses, kept for their capacity: the messages of the packet being
  // handled and the encoding of the call being relayed.
  std::vector<ClientMessage> decoded;
  std::vector<uint8_t> relayScratch;
  bool lobbyDirty = false;
  double lastRoomList = -1e9;
  double lastStats = -1e9;
  // Counts are never negative, so the first comparison in Tick finds a difference and the first
  // statistics are sent.
  AppStatsMsg lastSentStats{-1, -1, -1, -1};
  int authenticated = 0;
  ServerMetrics counters;
  WarningLimiter warnings;
  // User id -> the secret that proves it, and the order the ids were bound in (for forgetting
  // the oldest when the table is full). Kept for the life of the process.
  std::unordered_map<std::string, std::string> userSecrets;
  std::deque<std::string> userIdOrder;

  // A warning about a connection's input: at most one line a second per connection and cause.
  void Warn(const Connection& c, std::string_view cause, std::string_view line) {
    uint64_t held = 0;
    if (warnings.Allow(c.id, cause, now, held)) Log::Warning(Cat(line, HeldBack(held)));
  }

  // --- sending ---

  void Queue(Connection& c, std::span<const uint8_t> framed) {
    // Nothing may follow the disconnect notice, so messages for a closing connection are dropped
    // here and callers need no check of their own.
    if (c.closing) return;
    // With a limit of 1200, a pending size of 1000 and a message of 300, the pending packet moves
    // to `full` and the message starts a new one. A message above the limit still goes into an
    // empty packet: messages are not split, which is why the limit is soft.
    if (!c.pending.Empty() && c.pending.Size() + framed.size() > config.packetSoftLimit)
      c.full.push_back(c.pending.Take());
    c.pending.AppendFramed(framed);
    ++counters.messagesOut;
    if (c.room) ++c.room->messagesOut;
    // The flag keeps a connection from being added to `dirty` again for each message it is sent
    // before the next flush.
    if (!c.queued) {
      c.queued = true;
      dirty.push_back(c.id);
    }
  }

  template <class M>
  bool Encode(const M& message, std::vector<uint8_t>& framed) {
    std::string error;
    if (EncodeMessage(message, framed, &error)) return true;
    Log::Error(Cat("[Server] Could not encode message ", int(M::kType), ": ", error));
    return false;
  }

  template <class M>
  void Send(Connection& c, const M& message) {
    std::vector<uint8_t> framed;
    if (Encode(message, framed)) Queue(c, framed);
  }

  Connection* Find(ConnId id) {
    auto it = connections.find(id);
    return it == connections.end() ? nullptr : it->second.get();
  }

  // Sends one encoding of the message to every member of the room but `except`.
  template <class M>
  void Broadcast(Room& room, const M& message, int32_t except = 0) {
    std::vector<uint8_t> framed;
    if (!Encode(message, framed)) return;
    BroadcastFramed(room, framed, except);
  }
  void BroadcastFramed(Room& room, std::span<const uint8_t> framed, int32_t except = 0) {
    // Members are looked up by connection id, and one whose connection is not found is skipped.
    // Actor numbers start at 1, so the default `except` of 0 leaves nobody out.
    for (auto& m : room.Members())
      if (m.actor != except)
        if (Connection* c = Find(m.connection)) Queue(*c, framed);
  }

  // The pending packet is sent from its buffer and the buffer kept, so a connection's steady
  // traffic allocates nothing per packet.
  void FlushConnection(Connection& c) {
    c.queued = false;
    // Full packets were filled before the pending one, so they go first; the other way round,
    // messages would arrive out of order.
    for (auto& packet : c.full) SendPacket(c, packet);
    c.full.clear();
    if (!c.pending.Empty()) {
      SendPacket(c, c.pending.Bytes());
      c.pending.Reset();
    }
  }
  void SendPacket(Connection& c, std::span<const uint8_t> packet) {
    counters.bytesOut += packet.size();
    ++counters.packetsOut;
    link.Send(c.id, packet);
  }
  // Sends the queue of every connection with one, in the order they were first queued.
  void FlushAll() {
    // The swap lets the loop walk a list that Queue does not touch: whatever is queued during the
    // flush goes into `dirty` and cannot disturb the iteration.
    std::swap(dirty, flushing);
    dirty.clear();
    // An id may be stale: the connection may be gone, or SendQueued may have flushed it already,
    // which clears `queued` but leaves the id listed. Both cases are skipped.
    for (ConnId id : flushing)
      if (Connection* c = Find(id); c && c->queued) FlushConnection(*c);
    flushing.clear();
  }

  // Says why, sends what is queued and closes.
  void CloseWith(Connection& c, DisconnectCause cause, std::string message) {
    if (c.closing) return;
    // The order matters. The notice has to be queued and flushed before `closing` is set, because
    // Queue ignores closing connections. LeaveRoom comes after that, and what it tells the other
    // members is only queued for their next flush.
    Send(c, DisconnectNoticeMsg{cause, std::move(message)});
    FlushConnection(c);
    c.closing = true;
    LeaveRoom(c, false);
    link.Close(c.id, cause);
  }

  // --- lobby ---

  void MarkLobby(const Room& room) {
    // A hidden room does not appear in the list, so its changes need no new one. The flag only
    // records that the list is stale; Tick decides when to send it.
    if (room.options.isVisible) lobbyDirty = true;
  }

  // The oldest visible rooms first, as many as one message holds: each entry is measured, so
  // the list always encodes whatever the rooms hold.
  RoomListMsg BuildRoomList() {
    RoomListMsg list;
    std::vector<const Room*> ordered;
    for (auto& [name, room] : rooms)
      if (room->options.isVisible) ordered.push_back(room.get());
    // The map is ordered by name, so the rooms have to be sorted by age before the oldest can be
    // put first.
    std::sort(ordered.begin(), ordered.end(),
              [](const Room* a, const Room* b) { return a->creationOrder < b->creationOrder; });
    std::size_t bytes = 8;  // the entry count
    std::vector<uint8_t> scratch;
    for (const Room* room : ordered) {
      if (list.rooms.size() == Limits::kListEntries) break;
      WireRoomInfo info;
      info.name = room->name;
      // Only the keys the room names as lobby properties are shown, and a listed key that has no
      // value at the moment is left out.
      for (auto& key : room->options.lobbyProperties)
        if (auto* v = room->options.customProperties.Find(key)) info.properties.Set(key, *v);
      info.playerCount = int32_t(room->Members().size());
      info.maxPlayers = room->options.maxPlayers;
      info.isOpen = room->options.isOpen;
      scratch.clear();
      WriteStream w(scratch);
      // An entry that cannot be written is left out alone, so one such room does not cost the
      // lobby the whole list.
      if (!info.Serialize(w)) continue;
      // The list ends at the first entry that does not fit. Trying later, smaller ones would break
      // the rule that the rooms shown are the oldest. The warning is filed under id 0 because it
      // concerns the server and no single connection.
      if (bytes + scratch.size() > Limits::kMessageBytes) {
        uint64_t held = 0;
        if (warnings.Allow(0, "room list", now, held))
          Log::Warning(Cat("[Server] The room list shows the oldest ", list.rooms.size(), " of ",
                           ordered.size(), " rooms: the rest do not fit in one message.",
                           HeldBack(held)));
        break;
      }
      bytes += scratch.size();
      list.rooms.push_back(std::move(info));
    }
    return list;
  }

  void PushRoomList() {
    // The list is built and encoded once, and the same bytes are queued for each connection in the
    // lobby.
    std::vector<uint8_t> framed;
    if (!Encode(BuildRoomList(), framed)) return;
    for (auto& [id, c] : connections)
      if (c->inLobby) Queue(*c, framed);
  }

  AppStatsMsg Stats() const {
    AppStatsMsg s;
    s.playersOnServer = authenticated;
    for (auto& [id, c] : connections) {
      // No connection counts twice: Enter clears `inLobby`, and JoinLobbyMsg is refused while in a
      // room.
      if (c->room) ++s.playersInRooms;
      if (c->inLobby) ++s.playersInLobby;
    }
    s.rooms = int32_t(rooms.size());
    return s;
  }

  // --- rooms ---

  WirePlayer PlayerOf(const Room& room, const Connection& c, bool forSelf) const {
    WirePlayer p;
    p.actor = c.actor;
    p.nickname = c.nickname;
    // Other players see a user id only if the room publishes them; the player itself may always
    // see its own.
    if (forSelf || room.options.publishUserId) p.userId = c.userId;
    p.properties = c.properties;
    return p;
  }

  void Fail(Connection& c, RoomOp op, int16_t code, std::string message) {
    // Answers a failed create or join with a code. Deny is for requests that are refused with a
    // text and a network id, and it also logs a limited warning.
    Send(c, OpFailedMsg{op, code, std::move(message)});
  }

  // `cause` groups repeated refusals for the warning limit.
  void Deny(Connection& c, RoomOp op, int32_t netId, std::string message, std::string_view cause) {
    Warn(c, cause, Cat("[Server] Refused from ", c.Label(), ": ", message));
    Send(c, DeniedMsg{op, netId, std::move(message)});
  }

  // The join reply is encoded before the player is added, so a room whose data cannot be sent
  // refuses the player and stays as it was. (The byte bounds on properties keep that from
  // happening; this is the last guard.) False when refused.
  bool Enter(Connection& c, Room& room, bool created, RoomOp op) {
    // The joining player is not a member yet, so the name is compared only with those already in
    // the room.
    std::string shown = UniqueNickname(c.chosenNickname, [&](std::string_view name) {
      for (auto& m : room.Members())
        if (Connection* other = Find(m.connection); other && other->nickname == name) return true;
      return false;
    });
    JoinedRoomMsg joined;
    joined.created = created;
    joined.name = room.name;
    // NextActor() is the number AddMember returns further down, as nothing in between adds a
    // member. In an empty room the newcomer is also named master, which is what AddMember makes of
    // a first member.
    joined.localActor = room.NextActor();
    joined.masterActor = room.Empty() ? joined.localActor : room.master;
    joined.options = room.options;
    joined.scene = room.scene;
    for (auto& m : room.Members())
      if (Connection* other = Find(m.connection))
        joined.players.push_back(PlayerOf(room, *other, false));
    // Added by hand because the connection still holds its old nickname and actor number. The
    // properties are empty, matching the reset that follows once the reply has been encoded.
    joined.players.push_back({joined.localActor, shown, c.userId, {}});
    std::vector<uint8_t> framed;
    if (!Encode(joined, framed)) {
      Fail(c, op, RoomError::InvalidRequest,
           Cat("Room \"", room.name, "\" holds more than a join reply can carry."));
      return false;
    }
    // From here on the join cannot be refused. The connection's room fields are set before the
    // reply is queued, so Queue already counts the reply among the room's outgoing messages.
    c.inLobby = false;
    c.room = &room;
    c.properties = PropertyTable();
    c.nickname = shown;
    c.actor = room.AddMember(c.id);
    Queue(c, framed);
    Log::Info(Cat("[Server] ", c.Label(), " joined room \"", Printable(room.name), "\" as actor ",
                  c.actor, " (", room.Members().size(), " of ", room.Capacity(), ")."));
    // Late joiners receive every cached creation and buffered call, in acceptance order,
    // before anything live.
    room.ForEachCached([&](const std::vector<uint8_t>& framed) { Queue(c, framed); });
    // The newcomer is left out because its join reply already lists it.
    Broadcast(room, PlayerJoinedMsg{PlayerOf(room, c, false)}, c.actor);
    MarkLobby(room);
    return true;
  }

  void LeaveRoom(Connection& c, bool answer) {
    Room* room = c.room;
    if (!room) return;
    int32_t actor = c.actor;
    int32_t oldMaster = room->master;
    // The member is removed before any broadcast, so the leaver gets none of them. RemoveMember
    // may also pass on the master role, which is why the old master was noted first.
    room->RemoveMember(actor);
    room->RemoveObjectsOwnedBy(actor);
    Log::Info(Cat("[Server] ", c.Label(), " left room \"", Printable(room->name), "\" (actor ",
                  actor, ", ", room->Members().size(), " left in it)."));
    // Cleared before the answer is sent and before an empty room is erased, so the connection
    // never points to a destroyed room. The nickname goes back to the chosen one, since a name
    // made unique for this room means nothing outside it.
    c.room = nullptr;
    c.actor = 0;
    c.properties = PropertyTable();
    c.nickname = c.chosenNickname;
    if (answer) Send(c, LeftRoomMsg{});
    if (room->Empty()) {
      Log::Info(Cat("[Server] Room \"", Printable(room->name), "\" closed: its last player left."));
      // Has to come before the erase, as it reads the room's visibility.
      MarkLobby(*room);
      rooms.erase(room->name);
      return;
    }
    // Every peer removes the leaving player's own objects when it hears of the departure.
    Broadcast(*room, PlayerLeftMsg{actor});
    // Sent after the departure, so peers first hear that the old master is gone and then who took
    // over.
    if (room->master != oldMaster) {
      LogMasterSwitch(*room);
      Broadcast(*room, MasterChangedMsg{room->master});
    }
    MarkLobby(*room);
  }

  void LogMasterSwitch(const Room& room) {
    const Room::Member* m = room.FindMember(room.master);
    Connection* master = m ? Find(m->connection) : nullptr;
    Log::Info(Cat("[Server] Room \"", Printable(room.name), "\": the master client is now ",
                  master ? master->Label() : Cat("actor ", room.master), "."));
  }

  std::string UniqueRoomName() {
    while (true) {
      std::string name = Cat("room-", nextRoomNumber++);
      // Clients may have picked a name of this form themselves, so taken ones are skipped: if
      // room-3 exists, the counter moves on to room-4. The counter does not go back, so a number
      // is tried once.
      if (!rooms.contains(name)) return name;
    }
  }

  // --- message handlers ---

  void Handle(Connection& c, const HelloMsg& m) {
    if (c.authenticated) {
      Warn(c, "hello twice", Cat("[Server] ", c.Label(), " said hello twice; ignored."));
      return;
    }
    if (m.appId != config.appId) {
      Log::Info(Cat("[Server] Refused ", c.Label(), ": unknown application id \"",
                    Printable(m.appId), "\"."));
      CloseWith(c, DisconnectCause::Refused,
                Cat("Unknown application id \"", Printable(m.appId), "\"."));
      return;
    }
    if (authenticated >= config.maxPlayers) {
      Log::Info(Cat("[Server] Refused ", c.Label(), ": server full."));
      CloseWith(c, DisconnectCause::Refused,
                Cat("The server is full (", config.maxPlayers, " players)."));
      return;
    }
    std::string issued;
    // A known id needs its matching secret. An unknown id is bound here, to the client's secret if
    // that is well formed and otherwise to a new one. A client that sends no user id gets no
    // binding and replaces no earlier connection.
    if (!m.userId.empty()) {
      auto bound = userSecrets.find(m.userId);
      if (bound != userSecrets.end() && !SameSecret(bound->second, m.userSecret)) {
        Log::Info(Cat("[Server] Refused ", c.Label(), ": user id \"", Printable(m.userId),
                      "\" was claimed without its secret."));
        CloseWith(c, DisconnectCause::Refused,
                  "This user id belongs to another player (its secret does not match).");
        return;
      }
      if (bound == userSecrets.end()) {
        // First use: a secret the client already holds (issued by another server of the
        // service) is adopted, so one stored secret serves every region; else a new one.
        std::string secret = WellFormedSecret(m.userSecret) ? m.userSecret : NewUserSecret();
        // `issued` is filled only when the client does not hold the secret yet, and WelcomeMsg
        // carries it there. The comparison has to come before the next line, which moves `secret`
        // away.
        if (secret != m.userSecret) issued = secret;
        BindUserId(m.userId, std::move(secret));
      }
    }
    // Done only after the secret check, so a claim with a wrong secret cannot push out the player
    // who is connected under that id.
    if (!m.userId.empty()) CloseEarlierConnectionsOf(m.userId, c);
    c.authenticated = true;
    ++authenticated;
    c.chosenNickname = SanitizeNickname(m.nickname);
    c.nickname = c.chosenNickname;
    c.userId = m.userId;
    Log::Info(Cat("[Server] ", c.Label(), " connected."));
    Send(c, WelcomeMsg{config.region, issued});
    Send(c, Stats());
  }

  // One connection per user id: a player who proved the id again (a reconnect before the server
  // noticed the old connection's loss, or a second game on the same profile) takes over, and the
  // earlier connection is closed with the reason, so no room holds one player twice.
  void CloseEarlierConnectionsOf(const std::string& userId, const Connection& newest) {
    for (auto& [cid, conn] : connections) {
      // Connections already closing are skipped: they have had their notice and wait only for
      // OnDisconnected.
      if (conn.get() == &newest || !conn->authenticated || conn->closing || conn->userId != userId)
        continue;
      Log::Info(Cat("[Server] ", conn->Label(), " replaced by ", newest.Label(),
                    ": the same user connected again."));
      CloseWith(*conn, DisconnectCause::Refused,
                "This user connected again from another game; this connection is closed.");
    }
  }

  void BindUserId(const std::string& userId, std::string secret) {
    // With room for 3 ids, a, b and c bound in that order and a connected, binding d removes b and
    // leaves a, c, d. The caller binds only unknown ids, so each id stands in `userIdOrder` once.
    while (userSecrets.size() >= config.maxKnownUserIds && !userIdOrder.empty()) {
      // The oldest binding whose player is not connected now goes first.
      auto inUse = [&](const std::string& id) {
        for (auto& [cid, conn] : connections)
          if (conn->authenticated && conn->userId == id) return true;
        return false;
      };
      auto oldest = std::find_if(userIdOrder.begin(), userIdOrder.end(),
                                 [&](const std::string& id) { return !inUse(id); });
      // If the player of each known id is connected, the oldest binding goes all the same. That
      // player stays connected; only the stored secret is forgotten.
      if (oldest == userIdOrder.end()) oldest = userIdOrder.begin();
      // The map entry goes first, because its key is read through the iterator that the next line
      // invalidates.
      userSecrets.erase(*oldest);
      userIdOrder.erase(oldest);
    }
    userSecrets[userId] = std::move(secret);
    userIdOrder.push_back(userId);
  }

  // The client's own time goes back unchanged, so it can measure the round trip with its own clock
  // alone. Dispatch lets a ping through before the hello too.
  void Handle(Connection& c, const PingMsg& m) { Send(c, PongMsg{m.clientTime}); }

  void Handle(Connection& c, const JoinLobbyMsg&) {
    if (c.room) return Fail(c, RoomOp::Other, RoomError::InvalidRequest, "Leave the room first.");
    c.inLobby = true;
    // The list follows at once, so a new arrival need not wait for the next push from Tick.
    Send(c, LobbyJoinedMsg{});
    Send(c, BuildRoomList());
  }

  void Handle(Connection& c, const LeaveLobbyMsg&) { c.inLobby = false; }

  void Handle(Connection& c, const CreateRoomMsg& m) {
    if (c.room) return Fail(c, RoomOp::Create, RoomError::InvalidRequest, "Already in a room.");
    CreateAndEnter(c, m.name, m.options, RoomOp::Create);
  }

  // `name` empty: the server picks a unique one.
  void CreateAndEnter(Connection& c, const std::string& requested, const WireRoomOptions& options,
                      RoomOp op) {
    std::string name = requested.empty() ? UniqueRoomName() : requested;
    if (rooms.contains(name))
      return Fail(c, op, RoomError::NameTaken, Cat("A room named \"", name, "\" already exists."));
    // The whole table is checked as a change to an empty one, so a new room meets the same bounds
    // as later changes to its properties.
    if (auto refusal = RoomPropertyRefusal(options.customProperties, {}, options.lobbyProperties)) {
      Warn(c, "properties", Cat("[Server] Refused a room from ", c.Label(), ": ", *refusal));
      return Fail(c, op, RoomError::InvalidRequest, *refusal);
    }
    auto room = std::make_unique<Room>(name, options, nextRoomOrder++);
    // The map takes over the unique_ptr, but the room itself does not move, so this reference
    // stays valid after the emplace.
    Room& r = *room;
    rooms.emplace(name, std::move(room));
    Log::Info(Cat("[Server] ", c.Label(), " created room \"", Printable(name), "\"."));
    // A refused creator leaves a room without members. LeaveRoom closes rooms only when someone
    // departs, so this one has to be removed here.
    if (!Enter(c, r, true, op)) rooms.erase(name);
  }

  // Why `room` cannot be entered, or none.
  static std::optional<std::pair<int16_t, std::string>> EntryRefusal(const Room& room) {
    // A room that is both closed and full is reported as closed. IsFull also holds once the actor
    // numbers have run out, even if there are free places.
    if (!room.options.isOpen)
      return std::pair{RoomError::Closed, Cat("Room \"", room.name, "\" is closed.")};
    if (room.IsFull()) return std::pair{RoomError::Full, Cat("Room \"", room.name, "\" is full.")};
    return std::nullopt;
  }

  void Handle(Connection& c, const JoinRoomMsg& m) {
    if (c.room) return Fail(c, RoomOp::Join, RoomError::InvalidRequest, "Already in a room.");
    auto it = rooms.find(m.name);
    if (it == rooms.end())
      return Fail(c, RoomOp::Join, RoomError::NotFound, Cat("No room named \"", m.name, "\"."));
    if (auto refusal = EntryRefusal(*it->second))
      return Fail(c, RoomOp::Join, refusal->first, refusal->second);
    Enter(c, *it->second, false, RoomOp::Join);
  }

  // The oldest visible room that can be entered and matches, so rooms fill up before new ones
  // are used; none when nothing matches.
  Room* FindRandom(const PropertyTable& filter, uint8_t expectedMaxPlayers) {
    Room* best = nullptr;
    for (auto& [name, room] : rooms) {
      const Room& r = *room;
      if (!r.options.isVisible || EntryRefusal(r)) continue;
      // An expected maximum of 0 accepts rooms of any size. The comparison uses the room's own
      // setting, so a room created with 0 (no limit) is not found by a request for 4.
      if (expectedMaxPlayers != 0 && r.options.maxPlayers != expectedMaxPlayers) continue;
      if (!r.options.customProperties.Matches(filter)) continue;
      // Rooms are visited by name, not by age: of matching rooms with creation orders 5 and 2, the
      // one with 2 is kept whichever comes first.
      if (!best || r.creationOrder < best->creationOrder) best = room.get();
    }
    return best;
  }

  void Handle(Connection& c, const JoinRandomMsg& m) {
    if (c.room) return Fail(c, RoomOp::JoinRandom, RoomError::InvalidRequest, "Already in a room.");
    Room* found = FindRandom(m.filter, m.expectedMaxPlayers);
    // Nothing is created here; JoinOrCreateMsg is the request that falls back to a new room.
    if (!found) return Fail(c, RoomOp::JoinRandom, RoomError::NoMatch, "No match found.");
    Enter(c, *found, false, RoomOp::JoinRandom);
  }

  // Answered in full before the next request is read: of players asking at once, the first
  // creates and the others find its room.
  void Handle(Connection& c, const JoinOrCreateMsg& m) {
    if (c.room) return Fail(c, RoomOp::JoinRandom, RoomError::InvalidRequest, "Already in a room.");
    if (Room* found = FindRandom(m.filter, m.expectedMaxPlayers)) {
      Enter(c, *found, false, RoomOp::JoinRandom);
      return;
    }
    // With no name given, the server picks one, so this cannot fail because a name is taken.
    CreateAndEnter(c, "", m.options, RoomOp::JoinRandom);
  }

  void Handle(Connection& c, const LeaveRoomMsg&) {
    // The become-inactive option is accepted; rooms keep no inactive players, so the player
    // leaves at once either way.
    if (!c.room) {
      // Leaving while in no room is still answered, so a client waiting for the confirmation gets
      // it.
      Send(c, LeftRoomMsg{});
      return;
    }
    LeaveRoom(c, true);
  }

  bool RequireRoom(Connection& c, std::string_view what) {
    if (c.room) return true;
    // The request is dropped with a log line and no reply to the sender.
    Warn(c, "outside a room",
         Cat("[Server] ", c.Label(), " sent ", what, " outside a room; dropped."));
    return false;
  }
  bool RequireMaster(Connection& c, std::string_view what, int32_t netId = 0) {
    // Reads c.room without a check, so RequireRoom has to pass first; the handlers keep that order
    // with `||`, which stops at the first failure.
    if (c.room->master == c.actor) return true;
    Deny(c, RoomOp::Other, netId, Cat(what, " is for the master client only."), what);
    return false;
  }

  // Why `changes` may not be merged into `current`, or none: a value, the whole table, or its
  // lobby-visible part (for a room) past its byte bound.
  std::optional<std::string> PropertyRefusal(const PropertyTable& current,
                                             const PropertyTable& changes, std::size_t tableBytes,
                                             const std::vector<std::string>* lobbyKeys) const {
    for (auto& [key, value] : changes)
      if (std::size_t size = EncodedSize(value); size > config.maxPropertyValueBytes)
        return Cat("Property \"", Printable(key), "\" is ", size,
                   " bytes; one value holds at most ", config.maxPropertyValueBytes, ".");
    // The change is tried on a copy, so a refusal leaves the real table untouched. Measuring the
    // merged result also counts a replaced value only once: changing a 100-byte value to 120 bytes
    // adds 20.
    PropertyTable merged = current;
    merged.Merge(changes);
    if (merged.Size() > Limits::kTableEntries)
      return Cat("More than ", Limits::kTableEntries, " properties.");
    if (std::size_t size = EncodedSize(merged); size > tableBytes)
      return Cat("The properties would take ", size, " bytes; at most ", tableBytes, " are kept.");
    // Player properties have no lobby part and pass null here. For rooms, the listed keys have a
    // bound of their own, since they are repeated in the room list.
    if (lobbyKeys) {
      PropertyTable visible;
      for (auto& key : *lobbyKeys)
        if (auto* v = merged.Find(key)) visible.Set(key, *v);
      if (std::size_t size = EncodedSize(visible); size > config.maxLobbyPropertyBytes)
        return Cat("The lobby-visible properties would take ", size, " bytes; at most ",
                   config.maxLobbyPropertyBytes, " are listed.");
    }
    return std::nullopt;
  }
  // The values `table` holds for the keys of `changes` (null for those it lacks, which removes
  // them): what undoes a refused change on the peer that made it.
  static PropertyTable Current(const PropertyTable& table, const PropertyTable& changes) {
    // With a table of a=1 and refused changes a=2, b=3, the result is a=1, b=null: the first
    // restores the old value and the second removes the new key.
    PropertyTable current;
    for (auto& [key, value] : changes) {
      const NetValue* held = table.Find(key);
      current.Set(key, held ? *held : NetValue());
    }
    return current;
  }

  std::optional<std::string> RoomPropertyRefusal(const PropertyTable& current,
                                                 const PropertyTable& changes,
                                                 const std::vector<std::string>& lobbyKeys) const {
    return PropertyRefusal(current, changes, config.maxRoomPropertyBytes, &lobbyKeys);
  }

  void Handle(Connection& c, const SetRoomPropsMsg& m) {
    if (!RequireRoom(c, "room properties")) return;
    Room& room = *c.room;
    if (auto refusal = RoomPropertyRefusal(room.options.customProperties, m.changes,
                                           room.options.lobbyProperties)) {
      Deny(c, RoomOp::Other, 0, *refusal, "properties");
      // The sender applied its change at once: the room's own values put its copy right.
      return Send(c, RoomPropsChangedMsg{0, Current(room.options.customProperties, m.changes)});
    }
    room.options.customProperties.Merge(m.changes);
    // The sender gets its own change back too, so the members all receive the changes in the order
    // in which the server merged them.
    Broadcast(room, RoomPropsChangedMsg{c.actor, m.changes});
    for (auto& [key, value] : m.changes)
      if (Listed(room.options.lobbyProperties, key)) MarkLobby(room);
  }

  void Handle(Connection& c, const SetPlayerPropsMsg& m) {
    if (!RequireRoom(c, "player properties")) return;
    Room& room = *c.room;
    // An actor of 0 means the sender itself. Naming somebody else requires the master role.
    int32_t target = m.actor == 0 ? c.actor : m.actor;
    if (target != c.actor && room.master != c.actor)
      return Deny(c, RoomOp::Other, 0, "Only the master client sets another player's properties.",
                  "another player's properties");
    const Room::Member* member = room.FindMember(target);
    Connection* owner = member ? Find(member->connection) : nullptr;
    if (!owner)
      return Deny(c, RoomOp::Other, 0, Cat("No player ", target, " in the room."), "no player");
    if (auto refusal =
            PropertyRefusal(owner->properties, m.changes, config.maxPlayerPropertyBytes, nullptr)) {
      Deny(c, RoomOp::Other, 0, *refusal, "properties");
      // The correction carries the target's stored values but goes to the sender, whose copy is
      // the one that differs.
      return Send(c, PlayerPropsChangedMsg{0, target, Current(owner->properties, m.changes)});
    }
    owner->properties.Merge(m.changes);
    Broadcast(room, PlayerPropsChangedMsg{c.actor, target, m.changes});
  }

  void Handle(Connection& c, const SetRoomFlagsMsg& m) {
    if (!RequireRoom(c, "room flags") || !RequireMaster(c, "Changing the room's flags")) return;
    Room& room = *c.room;
    bool wasVisible = room.options.isVisible;
    room.options.isOpen = m.isOpen;
    room.options.isVisible = m.isVisible;
    // Hiding a room has to refresh the list as well, so that the room disappears from it.
    // MarkLobby sees only the new state and would miss that case; it covers a room that is now
    // visible.
    if (wasVisible) lobbyDirty = true;
    MarkLobby(room);
    Broadcast(room, RoomFlagsChangedMsg{m.isOpen, m.isVisible});
  }

  void Handle(Connection& c, const SetMasterMsg& m) {
    if (!RequireRoom(c, "a master hand-over") || !RequireMaster(c, "Handing over the master role"))
      return;
    Room& room = *c.room;
    if (!room.FindMember(m.actor))
      return Deny(c, RoomOp::Other, 0, Cat("No player ", m.actor, " in the room."), "no player");
    // Handing the role to the present master changes nothing, so it is neither logged nor
    // broadcast.
    if (room.master == m.actor) return;
    room.master = m.actor;
    LogMasterSwitch(room);
    Broadcast(room, MasterChangedMsg{m.actor});
  }

  void Handle(Connection& c, const LoadLevelMsg& m) {
    if (!RequireRoom(c, "a level load") || !RequireMaster(c, "Loading a level for the room"))
      return;
    // Kept in the room as well as broadcast, because the join reply tells later arrivals which
    // level to load.
    c.room->scene = m.scene;
    Broadcast(*c.room, LevelLoadMsg{m.scene}, c.actor);
  }

  void Handle(Connection& c, const InstantiateMsg& m) {
    if (!RequireRoom(c, "a creation")) return;
    Room& room = *c.room;
    // Each actor creates objects only under ids from its own block, so two clients can choose ids
    // without asking the server and not collide. Multiples of kViewIdsPerActor are refused for
    // everyone.
    if (NetIds::ActorOf(m.netId) != c.actor || m.netId % NetIds::kViewIdsPerActor == 0)
      return Deny(c, RoomOp::Other, m.netId,
                  Cat("Network id ", m.netId, " is outside actor ", c.actor, "'s block."),
                  "foreign id");
    if (room.FindObject(m.netId))
      return Deny(c, RoomOp::Other, m.netId, Cat("Network id ", m.netId, " is in use."),
                  "id in use");
    if (m.templateName.empty())
      return Deny(c, RoomOp::Other, m.netId, "Creation without a template.", "no template");
    if (m.roomObject && !RequireMaster(c, "Creating a room object", m.netId)) return;
    // A room object has owner 0, so RemoveObjectsOwnedBy passes it over when its creator leaves.
    // The creator is recorded either way.
    InstantiatedMsg created{c.actor, m.roomObject ? 0 : c.actor, m};
    std::vector<uint8_t> framed;
    if (!Encode(created, framed)) return;
    // Checked before the object is added, so a refused creation leaves no trace. The same encoded
    // bytes are then cached and broadcast, so late joiners receive exactly what the present
    // members did.
    if (auto full = CacheRefusal(room, c.actor, framed.size()))
      return Deny(c, RoomOp::Other, m.netId, *full, "cache");
    room.AddObject(m.netId, {created.owner, c.actor});
    room.Cache(m.netId, c.actor, framed);
    BroadcastFramed(room, framed, c.actor);
  }

  void Handle(Connection& c, const DestroyMsg& m) {
    if (!RequireRoom(c, "a destruction")) return;
    Room& room = *c.room;
    const Room::Object* object = room.FindObject(m.netId);
    if (!object) return;  // already gone (its owner left, or a second request)
    // Room objects have owner 0 and therefore no owner among the players; only the master client
    // may destroy them.
    bool isOwner = object->owner != 0 && object->owner == c.actor;
    if (!isOwner && room.master != c.actor)
      return Deny(c, RoomOp::Other, m.netId,
                  Cat("Destroying object ", m.netId, " is for its owner or the master client."),
                  "destruction");
    // `object` points into the room's map and is invalid from here on. The cached creation and
    // buffered calls go with it, so a late joiner does not see the object appear.
    room.RemoveObject(m.netId);
    Broadcast(room, DestroyedMsg{c.actor, m.netId}, c.actor);
  }

  // Takes the call's name and arguments over into the relayed message (one encoding for every
  // receiver).
  void Handle(Connection& c, RpcMsg& m) {
    if (!RequireRoom(c, "a remote call")) return;
    Room& room = *c.room;
    // Scene ids are accepted without a lookup, because the room records only objects made through
    // InstantiateMsg. A call that arrives after its object was destroyed ends here.
    if (!NetIds::IsSceneId(m.netId) && !room.FindObject(m.netId)) {
      Warn(c, "no object",
           Cat("[Server] Dropped ", Printable(m.method), " from ", c.Label(), ": no object ",
               m.netId, " in room \"", Printable(room.name), "\"."));
      return;
    }
    // After the move, m.method holds nothing useful, so the log lines below read call.method.
    RpcCallMsg call{c.actor, m.netId, std::move(m.method), std::move(m.args)};
    std::vector<uint8_t>& framed = relayScratch;
    framed.clear();
    switch (m.target) {
      case RpcTarget::All:
      case RpcTarget::Others:
        // All and Others are relayed alike: the sender is left out of both, as it runs its own
        // copy when it is a receiver itself.
        if (Encode(call, framed)) BroadcastFramed(room, framed, c.actor);
        return;
      case RpcTarget::AllBuffered:
      case RpcTarget::OthersBuffered:
        if (!Encode(call, framed)) return;
        // A full cache does not stop the call: present members still get it and only late joiners
        // miss it. A creation is refused outright in the same case.
        if (auto full = CacheRefusal(room, c.actor, framed.size()))
          Warn(c, "cache",
               Cat("[Server] ", Printable(call.method), " from ", c.Label(),
                   " relayed without buffering: ", *full));
        else
          room.Cache(m.netId, c.actor, framed);
        // Cache took its bytes by value, so the scratch buffer still holds the whole message for
        // this broadcast.
        BroadcastFramed(room, framed, c.actor);
        return;
      case RpcTarget::MasterClient:
      case RpcTarget::Player: {
        // The sender ran its own copy already when it is the receiver.
        int32_t target = m.target == RpcTarget::MasterClient ? room.master : m.targetActor;
        if (target == c.actor) return;
        const Room::Member* member = room.FindMember(target);
        Connection* receiver = member ? Find(member->connection) : nullptr;
        if (!receiver) {
          Warn(c, "no player",
               Cat("[Server] Dropped ", Printable(call.method), " from ", c.Label(), ": no player ",
                   target, " in room \"", Printable(room.name), "\"."));
          return;
        }
        if (Encode(call, framed)) Queue(*receiver, framed);
        return;
      }
    }
  }

  // The sender hears the name as the room shows it too (sanitised, made unique).
  void Handle(Connection& c, const SetNicknameMsg& m) {
    c.chosenNickname = SanitizeNickname(m.nickname);
    if (!c.room) {
      c.nickname = c.chosenNickname;
      return;
    }
    c.nickname = UniqueNickname(c.chosenNickname, [&](std::string_view name) {
      for (auto& member : c.room->Members())
        if (Connection* other = Find(member.connection);
            other && other != &c && other->nickname == name)
          return true;
      return false;
    });
    Broadcast(*c.room, NicknameChangedMsg{c.actor, c.nickname});
  }

  // Why a cached event of `bytes` from `sender` cannot be kept, or none.
  std::optional<std::string> CacheRefusal(const Room& room, int32_t sender,
                                          std::size_t bytes) const {
    // The count is tested before the new event is added: with a maximum of 100, the event that
    // finds 99 stored is kept and the next is refused. The byte tests add the new size first, so a
    // total exactly at the bound is still allowed.
    if (room.CachedCount() >= config.maxCachedEvents)
      return Cat("room \"", Printable(room.name), "\" keeps ", config.maxCachedEvents,
                 " events for late joiners at most.");
    if (room.CachedBytes() + bytes > config.maxCachedBytesPerRoom)
      return Cat("room \"", Printable(room.name), "\" keeps ", config.maxCachedBytesPerRoom,
                 " bytes for late joiners at most.");
    if (room.CachedBytesBy(sender) + bytes > config.maxCachedBytesPerSender)
      return Cat("one player's share of what late joiners receive is ",
                 config.maxCachedBytesPerSender, " bytes at most.");
    return std::nullopt;
  }

  void Dispatch(Connection& c, ClientMessage& message) {
    // Before the hello, only a hello or a ping is handled. The other handlers rely on this and do
    // not check `authenticated` themselves.
    if (!c.authenticated && !std::holds_alternative<HelloMsg>(message) &&
        !std::holds_alternative<PingMsg>(message)) {
      Warn(c, "before hello",
           Cat("[Server] ", c.Label(), " sent a request before its hello; dropped."));
      return;
    }
    // The message is passed on as a mutable reference, which the RpcMsg handler needs in order to
    // move the name and arguments out; the other overloads take it as const.
    std::visit([&](auto& m) { Handle(c, m); }, message);
  }

  void RejectPacket(Connection& c, std::string_view why) {
    ++counters.packetsRejected;
    Warn(c, "malformed", Cat("[Server] Rejected a packet from ", c.Label(), ": ", why));
  }

  void NoteDropped(Connection& c, uint64_t count) {
    counters.messagesRateLimited += count;
    c.droppedSinceLog += count;
    // Drops are summed between log lines: if one is logged at 10.0 and 5 and 2 more follow at 10.2
    // and 10.9, a single drop at 11.1 logs 8.
    if (now - c.lastDropLog >= 1.0) {
      Log::Warning(Cat("[Server] Rate limit: dropped ", c.droppedSinceLog, " messages from ",
                       c.Label(), "."));
      c.lastDropLog = now;
      c.droppedSinceLog = 0;
    }
  }
};

RoomServer::RoomServer(ServerConfig config, ServerLink& link)
    : state(std::make_unique<State>(std::move(config), link)) {}
RoomServer::~RoomServer() = default;

const ServerConfig& RoomServer::Config() const {
  return state->config;
}

void RoomServer::OnConnected(ConnId id, double now) {
  state->now = now;
  state->connections[id] = std::make_unique<Connection>(id, state->config, now);
}

void RoomServer::OnPacket(ConnId id, std::span<const uint8_t> packet, double now) {
  State& s = *state;
  s.now = now;
  Connection* c = s.Find(id);
  if (!c || c->closing) return;
  // Counts what arrived, including packets that the rate limit or the decoder then turns away.
  s.counters.bytesIn += packet.size();
  // Charged before decoding, so a connection over its limit costs no parsing. The packet counts as
  // one dropped message, since its contents are never read.
  if (!c->bytes.Take(double(packet.size()), now)) {
    s.NoteDropped(*c, 1);
    return;
  }
  std::vector<ClientMessage>& messages = s.decoded;
  std::string error;
  uint8_t version = 0;
  PacketError result = DecodeClientPacket(packet, messages, error, &version);
  if (result == PacketError::Version) {
    Log::Info(Cat("[Server] Refused ", c->Label(), ": ", error, "."));
    s.CloseWith(*c, DisconnectCause::Refused,
                Cat("The server speaks protocol version ", int(kProtocolVersion), ", this client ",
                    int(version), "."));
    return;
  }
  // The packet is decoded as a whole before anything is handled, so a malformed one has no partial
  // effect.
  if (result != PacketError::None) return s.RejectPacket(*c, error);
  for (std::size_t i = 0; i < messages.size(); ++i) {
    if (!c->messages.Take(1, now)) {
      // The first refusal drops the rest of the packet as well: of 10 messages, a refusal at index
      // 6 drops 4. Picking out later ones would apply requests with gaps in between.
      s.NoteDropped(*c, messages.size() - i);
      break;
    }
    ++s.counters.messagesIn;
    // Counted before the message is handled, so a request to leave counts for the room being left
    // and a request to join counts for none.
    if (c->room) ++c->room->messagesIn;
    s.Dispatch(*c, messages[i]);
    // Handling a message can close the connection, as a refused hello does; what follows in the
    // packet must then be ignored.
    if (c->closing) break;
  }
}

void RoomServer::OnDisconnected(ConnId id, DisconnectCause cause) {
  State& s = *state;
  auto it = s.connections.find(id);
  if (it == s.connections.end()) return;
  Connection& c = *it->second;
  // When the server closed the connection itself, the reason was logged or announced at that
  // point, so nothing is added here.
  if (!c.closing)
    Log::Info(Cat("[Server] ", c.Label(),
                  cause == DisconnectCause::Timeout ? " timed out." : " disconnected."));
  // Must run while the connection still exists, since it reads the connection's fields. After
  // CloseWith the room is already null and this does nothing.
  s.LeaveRoom(c, false);
  // The player count goes down only here, so a closing connection keeps its place until it is
  // really gone.
  if (c.authenticated) --s.authenticated;
  s.warnings.Forget(id);
  s.connections.erase(it);
}

void RoomServer::Tick(double now) {
  State& s = *state;
  s.now = now;
  // Changes are gathered between pushes: ten rooms changing within one interval lead to one list,
  // sent when the interval is over.
  if (s.lobbyDirty && now - s.lastRoomList >= s.config.roomListInterval) {
    s.lobbyDirty = false;
    s.lastRoomList = now;
    s.PushRoomList();
  }
  if (now - s.lastStats >= s.config.statsInterval) {
    s.lastStats = now;
    AppStatsMsg stats = s.Stats();
    // Unchanged statistics are not sent again. A client that connects in between misses nothing,
    // because its welcome is followed by the current ones.
    if (stats.playersOnServer != s.lastSentStats.playersOnServer ||
        stats.playersInRooms != s.lastSentStats.playersInRooms ||
        stats.playersInLobby != s.lastSentStats.playersInLobby ||
        stats.rooms != s.lastSentStats.rooms) {
      s.lastSentStats = stats;
      std::vector<uint8_t> framed;
      if (s.Encode(stats, framed))
        for (auto& [id, c] : s.connections)
          if (c->authenticated) s.Queue(*c, framed);
    }
  }
  // Last, so that a list or statistics queued above leave together with the answers already
  // waiting.
  s.FlushAll();
}

void RoomServer::SendQueued(ConnId id) {
  Connection* c = state->Find(id);
  // Sends one connection's queue ahead of the next Tick. Its id stays in `dirty`, where FlushAll
  // passes over it unless more has been queued.
  if (c && c->queued && !c->closing) state->FlushConnection(*c);
}

void RoomServer::Shutdown(std::string_view reason) {
  State& s = *state;
  // The ids are copied and each is looked up again, so the loop does not depend on `connections`
  // staying unchanged while connections are closed. Sorting gives a fixed order.
  std::vector<ConnId> ids;
  for (auto& [id, c] : s.connections) ids.push_back(id);
  std::sort(ids.begin(), ids.end());
  for (ConnId id : ids)
    if (Connection* c = s.Find(id))
      s.CloseWith(*c, DisconnectCause::ServerShutdown, std::string(reason));
  s.FlushAll();
}

ServerMetrics RoomServer::Metrics() const {
  const State& s = *state;
  // The running totals are copied, then the present counts are filled in on the copy, so
  // `counters` itself holds only what adds up over time.
  ServerMetrics m = s.counters;
  AppStatsMsg stats = s.Stats();
  m.connections = int(s.connections.size());
  m.playersInRooms = stats.playersInRooms;
  m.playersInLobby = stats.playersInLobby;
  m.rooms = stats.rooms;
  for (auto& [name, room] : s.rooms) {
    RoomMetrics r;
    r.name = name;
    r.players = int(room->Members().size());
    // The room's own setting, so a room without a limit shows 0 here and not the 255 at which it
    // stops.
    r.capacity = room->options.maxPlayers;
    r.isOpen = room->options.isOpen;
    r.isVisible = room->options.isVisible;
    r.objects = room->ObjectCount();
    r.cachedEvents = room->CachedCount();
    r.cachedBytes = room->CachedBytes();
    r.messagesIn = room->messagesIn;
    r.messagesOut = room->messagesOut;
    m.perRoom.push_back(std::move(r));
  }
  return m;
}

}  // namespace kelto::server
