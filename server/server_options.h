#pragma once
// kelto-server's settings: defaults, then a JSON config file (--config), then the command line.
#include <optional>
#include <string>
#include <vector>

#include "server/room_server.h"

namespace kelto::server {

struct ServerOptions {
  uint16_t port = 5055;
  std::string bind = "0.0.0.0";
  // Health and metrics; the game's internet probe asks this port by default. 0: none.
  int httpPort = 5056;
  // Where HTTP listens: empty means the game port's address (`bind`), so that clients on other
  // hosts can probe /health. /metrics answers loopback clients only unless `publicMetrics`.
  std::string httpBind;
  bool publicMetrics = false;
  const std::string& HttpAddress() const { return httpBind.empty() ? bind : httpBind; }
  ServerConfig room;
  bool help = false;
  // Settings that were accepted but no longer do anything, for the server to say so at start
  // (so that an older config file or command line still starts the server).
  std::vector<std::string> ignored;
};

// Parses the arguments (argv[0] excluded). On failure returns none and sets `error`.
std::optional<ServerOptions> ParseServerOptions(const std::vector<std::string>& args,
                                                std::string& error);
std::string ServerUsage();

}  // namespace kelto::server
