#pragma once
// An in-memory network on a simulated clock: room servers at made-up addresses and client links
// to them, each with a one-way delay. Packets arrive reliably and in order, exactly like ENet's
// reliable channel, and only when the clock is advanced — so tests are deterministic and never
// sleep. The same RoomServer code runs here as in kelto-server.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/transport.h"
#include "server/room_server.h"

namespace kelto::testing {

class MemoryNetwork {
 public:
  MemoryNetwork();
  ~MemoryNetwork();
  MemoryNetwork(const MemoryNetwork&) = delete;
  MemoryNetwork& operator=(const MemoryNetwork&) = delete;

  // A server reachable at address:port; `latency` is the one-way delay of its links, seconds.
  server::RoomServer& AddServer(const std::string& address, uint16_t port,
                                server::ServerConfig config = {}, double latency = 0);
  TransportFactory Factory();

  // Moves the clock: packets that are due reach their servers, then every server ticks.
  void Advance(double seconds);
  double Now() const { return now; }

  // Connections of a server, oldest first (their ids as the server knows them).
  std::vector<server::ConnId> Connections(const server::RoomServer& server) const;
  // Cuts a connection as a network failure would: both ends time out, nothing more arrives.
  void Cut(server::ConnId connection);
  // Delivers a raw packet to a server as if this connection had sent it (forged input).
  void Inject(server::ConnId connection, std::vector<uint8_t> packet);

  struct Link;
  struct Server;

 private:
  friend class MemoryTransport;
  std::shared_ptr<Link> Open(const std::string& address, uint16_t port);

  double now = 0;
  server::ConnId nextConnection = 1;
  std::vector<std::unique_ptr<Server>> servers;
  std::vector<std::shared_ptr<Link>> links;
};

}  // namespace kelto::testing
