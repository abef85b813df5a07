#include "server/enet_server.h"

#include <enet/enet.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "platform/engine/log.h"
#include "platform/engine/strings.h"
#include "server/batched_socket.h"
#include "server/server_loop.h"

namespace kelto::server {
namespace {

double SteadyNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// Whether ENet will acknowledge something in this datagram (a reliable command or a ping),
// which it does at once, in a datagram of its own unless data for the peer is queued by then.
// `peerId` is the sender's slot. Only the command headers are read, within `length`.
static bool WantsAcknowledgement(const uint8_t* data, std::size_t length, std::size_t& peerId) {
  auto u16 = [&](std::size_t at) {
    enet_uint16 v;
    std::memcpy(&v, data + at, sizeof v);
    return ENET_NET_TO_HOST_16(v);
  };
  if (length < sizeof(enet_uint16)) return false;
  enet_uint16 peerField = u16(0);
  enet_uint16 flags = peerField & ENET_PROTOCOL_HEADER_FLAG_MASK;
  if (flags & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) return false;  // no compressor here
  peerId = peerField & ~(ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK);
  std::size_t at = (flags & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME)
                       ? sizeof(ENetProtocolHeader)
                       : offsetof(ENetProtocolHeader, sentTime);
  while (at + sizeof(ENetProtocolCommandHeader) <= length) {
    enet_uint8 command = data[at];
    if (command & ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE) return true;
    std::size_t size = 0, payload = 0;
    switch (command & ENET_PROTOCOL_COMMAND_MASK) {
      case ENET_PROTOCOL_COMMAND_ACKNOWLEDGE: size = sizeof(ENetProtocolAcknowledge); break;
      case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE:
        size = sizeof(ENetProtocolSendUnreliable);
        if (at + size <= length)
          payload = u16(at + offsetof(ENetProtocolSendUnreliable, dataLength));
        break;
      case ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED:
        size = sizeof(ENetProtocolSendUnsequenced);
        if (at + size <= length)
          payload = u16(at + offsetof(ENetProtocolSendUnsequenced, dataLength));
        break;
      case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT:
        size = sizeof(ENetProtocolSendFragment);
        if (at + size <= length) payload = u16(at + offsetof(ENetProtocolSendFragment, dataLength));
        break;
      default: return false;  // anything else unflagged ends the walk
    }
    at += size + payload;
  }
  return false;
}

// Whether the datagram asks for a new connection: it is addressed to no slot yet.
static bool IsConnectionRequest(const uint8_t* data, std::size_t length) {
  if (length < sizeof(enet_uint16)) return false;
  enet_uint16 peerField;
  std::memcpy(&peerField, data, sizeof peerField);
  peerField = ENET_NET_TO_HOST_16(peerField);
  return (peerField & ~(ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK)) ==
         ENET_PROTOCOL_MAXIMUM_PEER_ID;
}

// ENet shrinks a peer's window of reliable data in flight whenever round trips vary, which
// under load queues calls for whole round trips; every message here is reliable, so the window
// stays fully open. A peer is dropped once data has waited five seconds for its answer,
// instead of thirty; the minimum equals the maximum so that a player whose frame stalls for a
// few seconds (a big level loading on a busy machine) is not dropped early because ENet's quick
// resends on a short round trip ran out of attempts.
static void TunePeer(ENetPeer* peer) {
  peer->packetThrottleDeceleration = 0;
  enet_peer_timeout(peer, 0, 5000, 5000);
}

struct EnetServer::State : ServerLink, PassTransport {
  explicit State(const ServerOptions& o) : options(o), core(o.room, *this), loop(core, *this) {}

  void Send(ConnId id, std::span<const uint8_t> packet) override {
    auto it = peers.find(id);
    if (it == peers.end()) return;
    ENetPacket* p = enet_packet_create(packet.data(), packet.size(), ENET_PACKET_FLAG_RELIABLE);
    if (p && enet_peer_send(it->second, 0, p) != 0) enet_packet_destroy(p);
    unsent = true;
    Mark(it->second);
  }
  void Close(ConnId id, DisconnectCause cause) override {
    auto it = peers.find(id);
    if (it == peers.end()) return;
    // Goes after everything queued for the peer; the cause travels in the disconnect data.
    enet_peer_disconnect_later(it->second, uint32_t(cause));
    unsent = true;
    Mark(it->second);
    closing.emplace(id, it->second);
    peers.erase(it);
  }

  void Handle(ENetEvent& event) {
    double now = SteadyNow();
    switch (event.type) {
      case ENET_EVENT_TYPE_CONNECT: {
        ConnId id = nextId++;
        event.peer->data = reinterpret_cast<void*>(uintptr_t(id));
        TunePeer(event.peer);
        peers[id] = event.peer;
        core.OnConnected(id, now);
        break;
      }
      case ENET_EVENT_TYPE_RECEIVE: {
        ConnId id = ConnId(reinterpret_cast<uintptr_t>(event.peer->data));
        if (peers.contains(id))
          core.OnPacket(id, {event.packet->data, event.packet->dataLength}, now);
        enet_packet_destroy(event.packet);
        break;
      }
      case ENET_EVENT_TYPE_DISCONNECT: {
        ConnId id = ConnId(reinterpret_cast<uintptr_t>(event.peer->data));
        bool known = peers.erase(id) > 0;
        known = closing.erase(id) > 0 || known;
        // A client's goodbye carries its cause; a peer that went silent carries none.
        if (known)
          core.OnDisconnected(id, event.data == uint32_t(DisconnectCause::ClientRequest)
                                      ? DisconnectCause::ClientRequest
                                      : DisconnectCause::Timeout);
        break;
      }
      case ENET_EVENT_TYPE_NONE: break;
    }
  }

  // ENet calls this for each datagram before handling it. Its sender is marked for the pass's
  // flush. In a pass where ENet answers every peer itself, at once after its read, a sender
  // owed an acknowledgement is handed what the core holds for it now, so that the
  // acknowledgement and the data leave as one datagram.
  static int Intercept(ENetHost* host, ENetEvent*) {
    State* self = draining;
    if (!self) return 0;
    if (IsConnectionRequest(host->receivedData, host->receivedDataLength)) {
      // The request may take any free slot (FitSlots), and ENet answers it in its own walk.
      self->answerAll = true;
      host->peerCount = self->allSlots;
    } else if (!self->answerAll) {
      host->peerCount = self->walkCount;  // ENet finds the sender's slot within it
    }
    std::size_t slot = SIZE_MAX;  // set when the header names one
    bool wantsAck = WantsAcknowledgement(host->receivedData, host->receivedDataLength, slot);
    if (slot >= host->peerCount) return 0;
    // Whatever the datagram brings (an acknowledgement owed, window freed for queued data),
    // its sender is among the peers the pass's flush sends to.
    self->Mark(&host->peers[slot]);
    if (!wantsAck || !self->answerAll) return 0;
    ENetPeer* peer = &host->peers[slot];
    if (peer->state != ENET_PEER_STATE_CONNECTED ||
        peer->address.host != host->receivedAddress.host ||
        peer->address.port != host->receivedAddress.port)
      return 0;
    ConnId id = ConnId(reinterpret_cast<uintptr_t>(peer->data));
    if (self->peers.contains(id)) self->core.SendQueued(id);
    return 0;
  }
  static inline thread_local State* draining = nullptr;

  // The socket is empty: ENet now walks its peers to send what the read made it owe. It walks
  // none (unless it has a connection request to answer): the pass's flush sends to the peers
  // marked, after the core has queued its answers, so acknowledgements and data share datagrams.
  static void ReadEmptied(void* context) {
    auto* self = static_cast<State*>(context);
    if (self->inDrain && !self->answerAll) self->host->peerCount = 0;
  }

  // A peer the pass's flush must send to, unless ENet answers every peer in the pass itself.
  void Mark(ENetPeer* peer) {
    std::size_t slot = std::size_t(peer - slots);
    if (slot >= marked.size() || marked[slot]) return;
    marked[slot] = 1;
    toSend.push_back(peer);
  }

  // Takes in everything that has arrived. Each enet_host_service call walks every peer twice
  // and reads datagrams until the socket is empty, 256 at most; the events those datagrams make
  // are then drained without walking the peers again. A call that read fewer than 256 and
  // returned no connection or time-out found the socket empty, so only a full or cut-short
  // read is followed by another call, and no pass polls the socket twice.
  //
  // ENet also walks every peer in each service call, twice: before its read (to send what is
  // queued, resend what went unacknowledged, ping and time out) and after it (to send what the
  // read made it owe), while a pass at full load brings a few datagrams from a few peers. So the
  // walk before the read sees every peer only once a millisecond (and in ENet's once-a-second
  // bandwidth round), and the walk after it none (ReadEmptied): the peers are hidden from it
  // (peerCount 0, raised again for each datagram read so that ENet finds its sender) and the
  // pass's flush sends to the peers marked in the pass. A pass that brings a connection request
  // lets ENet walk every slot, as it does by itself.
  void Drain() override {
    draining = this;
    enet_uint32 clock = enet_time_get();
    walkCount = host->peerCount;
    answerAll = false;
    bool walkAll = clock - lastWalk >= kWalkMs || clock + kWalkMs - host->bandwidthThrottleEpoch >=
                                                      ENET_HOST_BANDWIDTH_THROTTLE_INTERVAL;
    if (walkAll)
      lastWalk = clock;
    else
      host->peerCount = 0;
    inDrain = true;
    DrainEvents();
    inDrain = false;
    if (!answerAll) host->peerCount = walkCount;
  }
  static constexpr enet_uint32 kWalkMs = 1;

  void DrainEvents() {
    ENetEvent event;
    for (int calls = 0; calls < 64; ++calls) {
      enet_uint32 readBefore = host->totalReceivedPackets;
      int result = enet_host_service(host, &event, 0);
      // A connection or a time-out ends the call early, maybe before the socket was read.
      bool cutShort = result > 0 && event.type != ENET_EVENT_TYPE_RECEIVE;
      // In a pass where ENet answers every peer, a call that ran to its end (nothing to hand
      // over, or data it read) sent what was queued before it and during its read on its way:
      // the pass's flush need not walk the peers for that, only for what is sent from here on.
      bool readAny = host->totalReceivedPackets != readBefore;
      if (answerAll && (result == 0 || (result > 0 && !cutShort && readAny))) unsent = false;
      if (result > 0) {
        do Handle(event);
        while (enet_host_check_events(host, &event) > 0);
      }
      if (result < 0) return;
      if (!cutShort && host->totalReceivedPackets - readBefore < kDatagramsPerRead) return;
    }
  }
  // What one enet_host_service call reads from the socket at most.
  static constexpr enet_uint32 kDatagramsPerRead = 256;

  // Waits for a datagram or the deadline without walking the peers.
  void WaitUntil(double deadline) override {
    FlushDatagrams();
    double left = deadline - SteadyNow();
    if (left <= 0 || HasReadDatagrams()) return;
    enet_uint32 condition = ENET_SOCKET_WAIT_RECEIVE;
    enet_socket_wait(host->socket, &condition, enet_uint32(left * 1000) + 1);
  }
  // What the pass made ENet owe leaves now: a walk of each peer marked in the pass alone (what
  // the core sent it, the acknowledgements its datagrams are owed, in one datagram), or in a
  // pass where ENet answered every peer itself, a flush of every peer when something was handed
  // to ENet since. (ENet's resends, pings and time-outs run in the service calls, not here.)
  // What ENet sent during the pass then leaves in one system call for up to 64 datagrams.
  void Flush() override {
    if (answerAll) {
      if (unsent) enet_host_flush(host);
    } else {
      for (ENetPeer* peer : toSend) FlushPeer(peer);
    }
    unsent = false;
    for (ENetPeer* peer : toSend) marked[std::size_t(peer - slots)] = 0;
    toSend.clear();
    answerAll = false;
    FlushDatagrams();
    FitSlots();
  }
  // ENet's flush, walking this one peer: its walk goes over host->peers[0, peerCount).
  void FlushPeer(ENetPeer* peer) {
    std::size_t count = host->peerCount;
    host->peers = peer;
    host->peerCount = 1;
    enet_host_flush(host);
    host->peers = slots;
    host->peerCount = count;
  }

  // ENet walks all of the host's slots on every service and flush call, in use or not: a
  // server sized for thousands with a few hundred connected would spend most of each pass
  // walking empty slots. So the walk stops a margin past the highest slot in use. ENet gives a
  // new connection the lowest free slot, and a pass that brings a connection request opens
  // every slot for the rest of the pass (Intercept), so no request is turned away; the next
  // pass's end fits the walk to the slots in use again.
  void FitSlots() {
    while (topSlot > 0 && host->peers[topSlot - 1].state == ENET_PEER_STATE_DISCONNECTED) --topSlot;
    for (std::size_t i = topSlot; i < host->peerCount; ++i)
      if (host->peers[i].state != ENET_PEER_STATE_DISCONNECTED) topSlot = i + 1;
    host->peerCount = std::min(allSlots, topSlot + kSpareSlots);
  }
  static constexpr std::size_t kSpareSlots = 16;
  void OpenAllSlots() {
    if (host) host->peerCount = allSlots;
  }
  double Now() override { return SteadyNow(); }

  ServerOptions options;
  RoomServer core;
  ServerLoop loop;
  ENetHost* host = nullptr;
  std::size_t allSlots = 0;   // the host's slots, of which ENet walks host->peerCount
  std::size_t topSlot = 0;    // one past the highest slot in use
  ENetPeer* slots = nullptr;  // the host's peers (host->peers, but for FlushPeer's moment)
  bool inDrain = false;
  bool answerAll = false;         // a connection request: ENet answers every peer in this pass
  std::size_t walkCount = 0;      // the slots the pass's walks cover (FitSlots)
  enet_uint32 lastWalk = 0;       // ENet's clock at the last pass that walked every peer
  std::vector<uint8_t> marked;    // per slot: in toSend
  std::vector<ENetPeer*> toSend;  // peers the pass's flush sends to
  ConnId nextId = 1;
  bool unsent = false;  // something was handed to ENet since the last flush
  std::unordered_map<ConnId, ENetPeer*> peers;
  std::unordered_map<ConnId, ENetPeer*> closing;
};

EnetServer::EnetServer(const ServerOptions& options) : state(std::make_unique<State>(options)) {}

EnetServer::~EnetServer() {
  state->OpenAllSlots();
  if (state->host) enet_host_destroy(state->host);
  enet_deinitialize();
}

bool EnetServer::Start() {
  if (enet_initialize() != 0) {
    Log::Error("[Server] ENet could not be initialised.");
    return false;
  }
  ENetAddress address{};
  if (enet_address_set_host_ip(&address, state->options.bind.c_str()) != 0) {
    Log::Error(Cat("[Server] Not an address to bind: ", state->options.bind));
    return false;
  }
  address.port = state->options.port;
  // ENet numbers peers with 12 bits; a few spare slots take refused connections.
  std::size_t slots = std::min<std::size_t>(std::size_t(state->options.room.maxPlayers) + 64, 4095);
  state->host = enet_host_create(&address, slots, 1, 0, 0);
  if (!state->host) {
    Log::Error(Cat("[Server] Cannot listen on ", state->options.bind, ":", state->options.port,
                   " (in use?)."));
    return false;
  }
  state->host->intercept = &State::Intercept;
  state->allSlots = state->host->peerCount;
  state->slots = state->host->peers;
  state->marked.assign(state->allSlots, 0);
  // One socket carries every player: give bursts room (the kernel caps it at rmem_max).
  enet_socket_set_option(state->host->socket, ENET_SOCKOPT_RCVBUF, 8 << 20);
  enet_socket_set_option(state->host->socket, ENET_SOCKOPT_SNDBUF, 8 << 20);
  return true;
}

uint16_t EnetServer::Port() const {
  return state->host ? state->host->address.port : 0;
}

void EnetServer::Run(const std::atomic<bool>& stop,
                     const std::function<void(const RoomServer&)>& onTick) {
  // The loop's datagrams go through batched system calls (batched_socket.h) on this thread.
  BatchSocket(state->host->socket);
  OnReadEmptied(&State::ReadEmptied, state.get());
  double lastReport = 0;
  while (!stop.load()) {
    double now = state->loop.Pass();
    if (now - lastReport >= 0.1) {
      lastReport = now;
      if (onTick) onTick(state->core);
    }
  }
  state->core.Shutdown("The server is shutting down.");
  enet_host_flush(state->host);
  FlushDatagrams();
  // Give the goodbyes a moment to be acknowledged, then go.
  double until = SteadyNow() + 1.0;
  while (SteadyNow() < until && !(state->peers.empty() && state->closing.empty())) {
    state->WaitUntil(SteadyNow() + 0.01);
    state->Drain();
    enet_host_flush(state->host);
    FlushDatagrams();
  }
  DatagramCounts counts = BatchedCounts();
  UnbatchSocket();
  Log::Info(Cat("[Server] Datagrams: ", counts.received, " received in ", counts.receiveCalls,
                " system calls, ", counts.sent, " sent in ", counts.sendCalls, " (",
                counts.sendsFailed, " refused by the kernel, ", counts.oversized,
                " oversized dropped)."));
}

}  // namespace kelto::server
