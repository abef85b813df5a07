#pragma once
// Health and metrics over HTTP: GET /health answers "ok" to anyone who reaches the address (the
// game's probe asks it from the players' hosts); GET /metrics a JSON document of the latest
// snapshot (rooms, players, messages and bytes in and out, per room), to loopback clients only
// unless it is made public (403 otherwise). The server loop publishes snapshots; the HTTP
// thread only reads the last one.
#include <memory>
#include <string>

#include "server/room_server.h"

namespace kelto::server {

std::string MetricsJson(const ServerMetrics& metrics);
// Whether an HTTP client's address is this host's loopback (IPv4 127/8, IPv6 ::1 or mapped).
bool IsLoopbackClient(const std::string& address);

class HttpEndpoint {
 public:
  HttpEndpoint();
  ~HttpEndpoint();
  // Starts serving on address:port in a thread of its own; false when that cannot be bound.
  bool Start(const std::string& address, int port, bool publicMetrics = false);
  void Publish(const ServerMetrics& metrics);
  void Stop();

 private:
  struct State;
  std::unique_ptr<State> state;
};

}  // namespace kelto::server
