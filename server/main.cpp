// kelto-server: the room service on UDP. Stops cleanly on SIGINT or SIGTERM, telling every
// client that the server is shutting down.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/engine/log.h"
#include "platform/engine/strings.h"
#include "server/enet_server.h"
#include "server/http_endpoint.h"
#include "server/server_options.h"

namespace {
// Shared by the signal handler and the server loop. The handler only stores to it, because very
// little else may be done inside a signal handler.
std::atomic<bool> stopRequested{false};
void OnSignal(int) {
  stopRequested.store(true);
}
}  // namespace

int main(int argc, char** argv) {
  using namespace kelto;
  using namespace kelto::server;
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  auto options = ParseServerOptions(args, error);
  if (!options) {
    std::fprintf(stderr, "kelto-server: %s\n", error.c_str());
    // Bad arguments exit with 2, a failed bind below with 1, so a script can tell them apart.
    return 2;
  }
  if (options->help) {
    std::fputs(ServerUsage().c_str(), stdout);
    return 0;
  }
  for (const std::string& setting : options->ignored)
    Log::Warning(Cat("[Server] ", setting,
                     " no longer does anything: the server sends what each "
                     "pass took in at the end of that pass."));
  // Installed before the sockets open: a signal during start-up sets the flag instead of ending
  // the process, and Run then sees it.
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);

  EnetServer server(*options);
  if (!server.Start()) return 1;
  HttpEndpoint http;
  const std::string& httpAddress = options->HttpAddress();
  // Port 0 turns HTTP off: Start is skipped here, Publish is skipped in the callback, and Stop
  // finds no thread to join.
  if (options->httpPort && !http.Start(httpAddress, options->httpPort, options->publicMetrics)) {
    Log::Error(Cat("[Server] Cannot serve HTTP on ", httpAddress, ":", options->httpPort, "."));
    return 1;
  }
  // Start and stop are always written, whatever the log level: operators and scripts wait for
  // the "Listening on" line.
  std::string listening =
      Cat("[Server] Listening on ", options->bind, ":", server.Port(), " (region ",
          options->room.region, ", app ", options->room.appId, ", up to ", options->room.maxPlayers,
          " players)",
          options->httpPort ? Cat(", HTTP on ", httpAddress, ":", options->httpPort,
                                  options->publicMetrics ? "" : " (metrics for this host only)")
                            : "",
          ".");
  std::fprintf(stderr, "%s\n", listening.c_str());
  std::fflush(stderr);
  // The callback runs on the loop's thread, so Metrics() can read the core without a lock; the
  // HTTP thread gets only the published text.
  server.Run(stopRequested, [&](const RoomServer& core) {
    if (options->httpPort) http.Publish(core.Metrics());
  });
  // Run has returned, so no Publish can follow.
  http.Stop();
  std::fprintf(stderr, "[Server] Stopped.\n");
  return 0;
}
