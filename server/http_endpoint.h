#pragma once
// Health and metrics over HTTP, on loopback only: GET /health answers "ok", GET /metrics a JSON
// document of the latest snapshot (rooms, players, messages and bytes in and out, per room).
// The server loop publishes snapshots; the HTTP thread only reads the last one.
#include <memory>
#include <string>

#include "server/room_server.h"

namespace kelto::server {

std::string MetricsJson(const ServerMetrics& metrics);

class HttpEndpoint {
 public:
  HttpEndpoint();
  ~HttpEndpoint();
  // Starts serving on 127.0.0.1:port in a thread of its own; false when the port is taken.
  bool Start(int port);
  void Publish(const ServerMetrics& metrics);
  void Stop();

 private:
  struct State;
  std::unique_ptr<State> state;
};

}  // namespace kelto::server
