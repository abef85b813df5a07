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
  // Health and metrics; the game's internet probe asks this port by default. 0: none. It
  // always listens on 127.0.0.1.
  int httpPort = 5056;
  ServerConfig room;
  bool help = false;
};

// Parses the arguments (argv[0] excluded). On failure returns none and sets `error`.
std::optional<ServerOptions> ParseServerOptions(const std::vector<std::string>& args,
                                                std::string& error);
std::string ServerUsage();

}  // namespace kelto::server
