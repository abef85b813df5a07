#pragma once
// The room service's core, independent of any socket: connections, the lobby with its room
// list, rooms with their members, master client, properties, level, networked objects and the
// event cache for late joiners, and the relay of remote calls.
//
// A transport (ENet in kelto-server, the in-memory network in tests) feeds it connection
// events and packets and gives it a ServerLink to send through. Nothing is sent while a packet
// is handled: every message for one connection is queued, in the order the server accepted
// it, and Tick() sends the queue as one packet (or a few, when large), which is what keeps a
// busy relay from drowning in packets. kelto-server ticks once it has taken in what arrived
// (ServerLoop), so replies leave in the pass that brought their cause: nothing is held back to
// wait for later messages, and a busy server's longer passes put more in each packet.
//
// Everything runs on the caller's thread; `now` is the transport's clock in seconds.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/net_types.h"

namespace kelto::server {

using ConnId = uint32_t;

struct ServerConfig {
  std::string appId = "kelto";
  std::string region = "local";
  int maxPlayers = 4000;  // connections served at once; more are refused
  // Per-connection flood limit: a token bucket of messages and one of bytes. What exceeds it is
  // dropped (and logged once a second); the connection and its room carry on.
  double rateMessagesPerSecond = 1000;
  double rateMessagesBurst = 2000;
  double rateBytesPerSecond = 1 << 20;
  double rateBytesBurst = 2 << 20;
  double roomListInterval = 0.25;  // lobby room-list pushes are coalesced to at most 4 a second
  double statsInterval = 2.0;
  std::size_t maxCachedEvents = 50000;  // per room: creations and buffered calls
  // What a late joiner is sent on entering, in encoded bytes: creations and buffered calls, per
  // room and per sender (a sender's share stays counted after it leaves). Over either bound a
  // creation is refused and a buffered call is relayed without being kept.
  std::size_t maxCachedBytesPerRoom = 1 << 20;
  std::size_t maxCachedBytesPerSender = 256 << 10;
  // Custom properties in encoded bytes: one value, a room's, one player's, and the room's
  // lobby-visible ones (each room-list entry). Chosen so that a full room's join reply (its
  // properties and every member's) and the lobby's room list always fit in one message; a
  // change past a bound is refused as a whole.
  std::size_t maxPropertyValueBytes = 8 << 10;
  std::size_t maxRoomPropertyBytes = 64 << 10;
  std::size_t maxPlayerPropertyBytes = 1 << 10;
  std::size_t maxLobbyPropertyBytes = 1 << 10;
  // User ids bound to their secrets; past this the oldest binding not in use is forgotten.
  std::size_t maxKnownUserIds = 100000;
  std::size_t packetSoftLimit = 32 << 10;
};

// The transport side of the server.
class ServerLink {
 public:
  virtual ~ServerLink() = default;
  // `packet` is only valid during the call: the core reuses each connection's buffer.
  virtual void Send(ConnId connection, std::span<const uint8_t> packet) = 0;
  // Closes the connection once what was sent before has gone out.
  virtual void Close(ConnId connection, DisconnectCause cause) = 0;
};

struct RoomMetrics {
  std::string name;
  int players = 0;
  int capacity = 0;
  bool isOpen = true;
  bool isVisible = true;
  std::size_t objects = 0;
  std::size_t cachedEvents = 0;
  std::size_t cachedBytes = 0;
  uint64_t messagesIn = 0;
  uint64_t messagesOut = 0;
};

struct ServerMetrics {
  int connections = 0;
  int playersInRooms = 0;
  int playersInLobby = 0;
  int rooms = 0;
  uint64_t messagesIn = 0;
  uint64_t messagesOut = 0;
  uint64_t bytesIn = 0;
  uint64_t bytesOut = 0;
  uint64_t packetsOut = 0;
  uint64_t packetsRejected = 0;
  uint64_t messagesRateLimited = 0;
  std::vector<RoomMetrics> perRoom;
};

class RoomServer {
 public:
  RoomServer(ServerConfig config, ServerLink& link);
  ~RoomServer();
  RoomServer(const RoomServer&) = delete;
  RoomServer& operator=(const RoomServer&) = delete;

  void OnConnected(ConnId connection, double now);
  void OnPacket(ConnId connection, std::span<const uint8_t> packet, double now);
  // The transport lost the connection (`cause`: Timeout, or ClientRequest for a goodbye): it
  // leaves its room at once.
  void OnDisconnected(ConnId connection, DisconnectCause cause = DisconnectCause::ClientRequest);
  // Periodic work (room list, statistics) and sending everything queued.
  void Tick(double now);
  // Sends what is queued for one connection now, before the tick: its transport is about to
  // send it a datagram anyway (an acknowledgement), which the queue can ride along with.
  void SendQueued(ConnId connection);
  // Tells every client why, sends what is queued and closes every connection.
  void Shutdown(std::string_view reason);

  ServerMetrics Metrics() const;
  const ServerConfig& Config() const;

 private:
  struct State;
  std::unique_ptr<State> state;
};

}  // namespace kelto::server
