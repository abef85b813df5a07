/*
 * Turns metrics snapshots into JSON text and serves that text, along with a health check, from a
 * background HTTP thread. Publish builds the text on the caller's thread and swaps it in under a
 * mutex; the /metrics handler copies it out under the same mutex, so a request reads finished text
 * and not the live room data.
 */
#include "server/http_endpoint.h"

#include <httplib.h>

#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

namespace kelto::server {

std::string MetricsJson(const ServerMetrics& m) {
  nlohmann::json rooms = nlohmann::json::array();
  for (auto& r : m.perRoom)
    rooms.push_back({{"name", r.name},
                     {"players", r.players},
                     {"capacity", r.capacity},
                     {"open", r.isOpen},
                     {"visible", r.isVisible},
                     {"objects", r.objects},
                     {"cachedEvents", r.cachedEvents},
                     {"cachedBytes", r.cachedBytes},
                     {"messagesIn", r.messagesIn},
                     {"messagesOut", r.messagesOut}});
  nlohmann::json doc = {{"connections", m.connections},
                        {"rooms", m.rooms},
                        {"playersInRooms", m.playersInRooms},
                        {"playersInLobby", m.playersInLobby},
                        {"messagesIn", m.messagesIn},
                        {"messagesOut", m.messagesOut},
                        {"bytesIn", m.bytesIn},
                        {"bytesOut", m.bytesOut},
                        {"packetsOut", m.packetsOut},
                        {"packetsRejected", m.packetsRejected},
                        {"messagesRateLimited", m.messagesRateLimited},
                        {"perRoom", rooms}};
  return doc.dump();
}

struct HttpEndpoint::State {
  httplib::Server http;
  std::thread thread;
  std::mutex mutex;
  // A request that arrives before the first Publish still gets a valid JSON object.
  std::string metrics = "{}";
};

HttpEndpoint::HttpEndpoint() : state(std::make_unique<State>()) {}
HttpEndpoint::~HttpEndpoint() {
  Stop();
}

bool IsLoopbackClient(const std::string& address) {
  return address.starts_with("127.") || address == "::1" || address.starts_with("::ffff:127.");
}

bool HttpEndpoint::Start(const std::string& address, int port, bool publicMetrics) {
  State& s = *state;
  s.http.Get("/health", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("ok\n", "text/plain");
  });
  // The handler keeps a reference to State, which stays valid because the destructor joins the
  // HTTP thread before State is freed.
  s.http.Get("/metrics", [&s, publicMetrics](const httplib::Request& req, httplib::Response& res) {
    if (!publicMetrics && !IsLoopbackClient(req.remote_addr)) {
      res.status = 403;
      res.set_content("metrics are for this host only\n", "text/plain");
      return;
    }
    std::lock_guard lock(s.mutex);
    res.set_content(s.metrics, "application/json");
  });
  // Binding is done on the caller's thread so that a failure can be returned; only the accept loop
  // runs on the new one.
  if (!s.http.bind_to_port(address.c_str(), port)) return false;
  s.thread = std::thread([&s] { s.http.listen_after_bind(); });
  return true;
}

void HttpEndpoint::Publish(const ServerMetrics& metrics) {
  // Built before the lock is taken, so a request waits at most for a string move.
  std::string text = MetricsJson(metrics);
  std::lock_guard lock(state->mutex);
  state->metrics = std::move(text);
}

void HttpEndpoint::Stop() {
  // Not joinable means never started or already stopped, so the destructor may call this again
  // after an explicit Stop.
  if (!state->thread.joinable()) return;
  state->http.stop();
  state->thread.join();
}

}  // namespace kelto::server
