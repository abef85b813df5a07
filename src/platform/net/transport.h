#pragma once
// The client's view of a link to a room server: connect, send packets, poll what arrived.
// Packets are delivered reliably and in order (ENet's reliable channel; the in-memory network
// of the tests keeps the same promise). Everything is polled from the world's network pump;
// no callback runs on another thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/net_types.h"

namespace kelto {

struct TransportEvent {
  enum class Kind { Connected, Packet, Disconnected };
  Kind kind = Kind::Packet;
  std::vector<uint8_t> packet;
  DisconnectCause cause = DisconnectCause::None;
};

class ClientTransport {
 public:
  virtual ~ClientTransport() = default;
  // Starts connecting; Connected or Disconnected(TransportError) follows from Poll.
  virtual void Connect(const std::string& address, uint16_t port) = 0;
  virtual void Send(std::vector<uint8_t> packet) = 0;
  virtual void Poll(std::vector<TransportEvent>& out) = 0;
  // Closes the link; no event follows.
  virtual void Disconnect() = 0;
  // The link's clock in seconds (steady for sockets, simulated in tests).
  virtual double Now() const = 0;
};

using TransportFactory = std::function<std::unique_ptr<ClientTransport>()>;

// The UDP transport (ENet). The process initialises ENet on first use.
std::unique_ptr<ClientTransport> MakeEnetTransport();

}  // namespace kelto
