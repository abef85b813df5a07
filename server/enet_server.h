#pragma once
// kelto-server's main loop: an ENet host feeding the room core through ServerLoop, so that
// what arrives in one pass of the loop leaves for each peer as one packet, at once.
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "server/room_server.h"
#include "server/server_options.h"

namespace kelto::server {

class EnetServer {
 public:
  explicit EnetServer(const ServerOptions& options);
  ~EnetServer();
  // False (with a log line) when the address cannot be bound.
  bool Start();
  // Runs until `stop` turns true, then tells every client the server is shutting down.
  // `onTick` runs about ten times a second on the loop's thread (metrics publishing).
  void Run(const std::atomic<bool>& stop, const std::function<void(const RoomServer&)>& onTick);
  uint16_t Port() const;

 private:
  struct State;
  std::unique_ptr<State> state;
};

}  // namespace kelto::server
