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
  int httpPort = 0;  // 0: no HTTP endpoint; it always listens on 127.0.0.1
  ServerConfig room;
  bool help = false;
};

// Parses the arguments (argv[0] excluded). On failure returns none and sets `error`.
std::optional<ServerOptions> ParseServerOptions(const std::vector<std::string>& args,
                                                std::string& error);
std::string ServerUsage();

}  // namespace kelto::server
