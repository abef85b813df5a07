/*
 * Joins client transports to room servers through a pair of queues per connection, run on one
 * simulated clock that Advance moves. A client's Send stamps a packet with its due time, Advance
 * hands due packets to the server core, and the core's answers wait in the other queue until the
 * client polls. Both ends share one link, whose flags record which side closed it and which side
 * has been told. Nothing reaches a client without a Poll, and nothing sent normally reaches a
 * server without an Advance.
 */
#include "support/memory_network.h"

#include <algorithm>
#include <optional>

namespace kelto::testing {

// Owned jointly by the network and the client's transport, so it survives a client that hangs up
// until the server has heard of it.
struct MemoryNetwork::Link {
  struct Timed {
    // Due time on the network's clock. Latency is fixed per link, so the queues stay sorted and
    // checking the front is enough.
    double at;
    std::vector<uint8_t> packet;
  };
  server::ConnId id = 0;
  Server* server = nullptr;
  double latency = 0;
  double connectedAt = 0;
  bool connectedReported = false;
  bool clientClosed = false;    // the client hung up; the server hears of it next Advance
  bool serverNotified = false;  // the server got OnDisconnected
  bool serverClosed = false;    // closed by the server; it hears OnDisconnected next Advance
  std::optional<DisconnectCause> closedForClient;  // what the client sees once pending is out
  double closedAt = 0;
  std::deque<Timed> toServer, toClient;
};

struct MemoryNetwork::Server : server::ServerLink {
  Server(MemoryNetwork& network, std::string address, uint16_t port, server::ServerConfig config,
         double latency)
      : network(network),
        address(std::move(address)),
        port(port),
        latency(latency),
        core(std::move(config), *this) {}

  Link* Find(server::ConnId id) {
    for (auto& l : network.links)
      if (l->id == id && l->server == this) return l.get();
    return nullptr;
  }
  void Send(server::ConnId id, std::span<const uint8_t> packet) override {
    if (Link* l = Find(id); l && !l->closedForClient)
      l->toClient.push_back({network.now + latency, {packet.begin(), packet.end()}});
  }
  // The first cause wins. Packets already queued still arrive, and the closing takes the same
  // delay as a packet.
  void Close(server::ConnId id, DisconnectCause cause) override {
    if (Link* l = Find(id); l && !l->closedForClient) {
      l->closedForClient = cause;
      l->closedAt = network.now + latency;
      l->serverClosed = true;  // not now: the server may still be inside OnPacket for it
    }
  }

  MemoryNetwork& network;
  std::string address;
  uint16_t port;
  double latency;
  server::RoomServer core;
};

class MemoryTransport final : public ClientTransport {
 public:
  explicit MemoryTransport(MemoryNetwork& network) : network(network) {}
  ~MemoryTransport() override { Disconnect(); }

  void Connect(const std::string& address, uint16_t port) override {
    Disconnect();
    link = network.Open(address, port);
    if (!link) failed = true;
  }
  void Send(std::vector<uint8_t> packet) override {
    if (link && !link->clientClosed && !link->closedForClient)
      link->toServer.push_back({network.now + link->latency, std::move(packet)});
  }
  // Events come out in a fixed order: connected, then due packets, then the disconnect once the
  // queue is empty.
  void Poll(std::vector<TransportEvent>& out) override {
    if (failed) {
      failed = false;
      out.push_back({TransportEvent::Kind::Disconnected, {}, DisconnectCause::TransportError});
      return;
    }
    if (!link || link->clientClosed) return;
    if (!link->connectedReported) {
      // Holds back packets too: opened at 1.0 with latency 0.1, a greeting due at 1.1 comes out
      // after Connected at 1.2.
      if (network.now < link->connectedAt) return;
      link->connectedReported = true;
      out.push_back({TransportEvent::Kind::Connected, {}, DisconnectCause::None});
    }
    while (!link->toClient.empty() && link->toClient.front().at <= network.now) {
      out.push_back({TransportEvent::Kind::Packet, std::move(link->toClient.front().packet),
                     DisconnectCause::None});
      link->toClient.pop_front();
    }
    if (link->closedForClient && link->toClient.empty() && network.now >= link->closedAt) {
      out.push_back({TransportEvent::Kind::Disconnected, {}, *link->closedForClient});
      link->clientClosed = true;
      link.reset();
    }
  }
  // The client gets no event for its own hang-up. Packets not yet due at the next Advance are
  // lost.
  void Disconnect() override {
    if (link) link->clientClosed = true;
    link.reset();
  }
  double Now() const override { return network.now; }

 private:
  MemoryNetwork& network;
  std::shared_ptr<MemoryNetwork::Link> link;
  bool failed = false;
};

// Defined here because destroying the servers needs the complete Server type.
MemoryNetwork::MemoryNetwork() = default;
MemoryNetwork::~MemoryNetwork() = default;

server::RoomServer& MemoryNetwork::AddServer(const std::string& address, uint16_t port,
                                             server::ServerConfig config, double latency) {
  // Held by pointer, because the core keeps a reference to its Server and callers keep one to the
  // core.
  servers.push_back(std::make_unique<Server>(*this, address, port, std::move(config), latency));
  return servers.back()->core;
}

TransportFactory MemoryNetwork::Factory() {
  return [this] { return std::make_unique<MemoryTransport>(*this); };
}

std::shared_ptr<MemoryNetwork::Link> MemoryNetwork::Open(const std::string& address,
                                                         uint16_t port) {
  for (auto& s : servers) {
    if (s->address != address || s->port != port) continue;
    auto link = std::make_shared<Link>();
    link->id = nextConnection++;
    link->server = s.get();
    link->latency = s->latency;
    link->connectedAt = now + 2 * s->latency;  // the handshake's round trip
    links.push_back(link);
    // The link is listed first, so that the core can already send to it from inside this call.
    s->core.OnConnected(link->id, now);
    return link;
  }
  return nullptr;
}

void MemoryNetwork::Advance(double seconds) {
  now += seconds;
  for (auto& l : links) {
    // Rechecked per packet: a Close made inside OnPacket stops the rest of the queue.
    while (!l->toServer.empty() && l->toServer.front().at <= now && !l->serverNotified &&
           !l->serverClosed) {
      auto packet = std::move(l->toServer.front().packet);
      l->toServer.pop_front();
      l->server->core.OnPacket(l->id, packet, now);
    }
    if ((l->clientClosed || l->serverClosed) && !l->serverNotified) {
      // Set before the call, so the server hears of each disconnect once.
      l->serverNotified = true;
      l->server->core.OnDisconnected(l->id);
    }
  }
  // A link closed by the server stays until the client has polled the disconnect and let go of it.
  std::erase_if(links,
                [](auto& l) { return l->serverNotified && l->clientClosed && l.use_count() == 1; });
  for (auto& s : servers) s->core.Tick(now);
}

std::vector<server::ConnId> MemoryNetwork::Connections(const server::RoomServer& server) const {
  std::vector<server::ConnId> ids;
  for (auto& l : links)
    if (&l->server->core == &server && !l->serverNotified && !l->serverClosed) ids.push_back(l->id);
  return ids;
}

// Unlike Close, this drops packets in flight and tells the server at once, without latency.
void MemoryNetwork::Cut(server::ConnId connection) {
  for (auto& l : links) {
    if (l->id != connection || l->serverNotified) continue;
    l->toServer.clear();
    l->toClient.clear();
    l->closedForClient = DisconnectCause::Timeout;
    l->closedAt = now;
    l->serverNotified = true;
    l->server->core.OnDisconnected(l->id, DisconnectCause::Timeout);
  }
}

// Skips the queue and the latency, so it overtakes packets still on their way. An unknown or
// closed connection is ignored.
void MemoryNetwork::Inject(server::ConnId connection, std::vector<uint8_t> packet) {
  for (auto& l : links)
    if (l->id == connection && !l->serverNotified && !l->serverClosed)
      l->server->core.OnPacket(l->id, packet, now);
}

}  // namespace kelto::testing
