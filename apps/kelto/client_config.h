#pragma once
// The client's settings file (--config FILE): JSON with any of
//   {"server": "HOST:PORT", "probeUrl": "http://HOST:PORT/health", "name": "Ann"}
// Command-line options given as well take precedence.
#include <optional>
#include <string>

namespace kelto {

struct ClientConfig {
  std::optional<std::string> server;
  std::optional<std::string> probeUrl;
  std::optional<std::string> name;
};

// Reads the file; false with a message naming the file and the problem.
bool ReadClientConfig(const std::string& path, ClientConfig& out, std::string& error);

}  // namespace kelto
