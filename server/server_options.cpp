/*
 * Builds a ServerOptions by walking the arguments twice: the first walk hands each --config file
 * to ApplyConfigFile, the second applies the flags to the same object. Failures come back as a
 * return value with a message in `error`. Values are stored as they are read, so a failed parse
 * leaves the object half filled, and ParseServerOptions returns none instead of it. Settings that
 * exist in both forms are range-checked in both places, so keep the limits in step.
 */
#include "server/server_options.h"

#include <fstream>
#include <sstream>

#include "platform/engine/strings.h"
#include "platform/engine/value.h"

namespace kelto::server {
namespace {

// `out` is written only on success. The caller picks the lower bound, 1 for a real port or 0 where
// zero means off, and the message quotes it, so --http reports 0..65535.
bool ReadPort(std::string_view text, int lo, int& out, std::string& error, std::string_view what) {
  auto n = ParseNumber<int>(text);
  if (!n || *n < lo || *n > 65535) {
    error = Cat(what, " must be a port number (", lo, "..65535), not \"", text, "\"");
    return false;
  }
  out = *n;
  return true;
}

// Members are applied in file order and the first bad one ends the read. An unknown key is an
// error, so a misspelt setting is reported instead of being overlooked.
bool ApplyConfigFile(const std::string& path, ServerOptions& o, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = Cat("cannot read config file ", path);
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  Value root;
  std::string parseError;
  if (!ParseJson(text.str(), root, parseError) || !root.IsObject()) {
    // With no message from the parser the trouble is the root's type, as in a file holding [1, 2].
    error = Cat(path, ": ", parseError.empty() ? "expected a JSON object" : parseError);
    return false;
  }
  for (const auto& member : root.Members()) {
    // Named references rather than a structured binding: the lambdas below capture them.
    const auto& key = member.first;
    const Value& v = member.second;
    // Both bounds are inclusive. The check is made on the double, before callers cast it: 65536 is
    // refused as a port and never reaches the uint16_t.
    auto number = [&](double lo, double hi, double& out) {
      if (!v.IsNumber() || v.AsNumber() < lo || v.AsNumber() > hi) {
        error = Cat(path, ": \"", key, "\" must be a number in ", lo, "..", hi);
        return false;
      }
      out = v.AsNumber();
      return true;
    };
    auto text = [&](std::string& out) {
      if (!v.IsString() || v.AsString().empty()) {
        error = Cat(path, ": \"", key, "\" must be a non-empty string");
        return false;
      }
      out = v.AsString();
      return true;
    };
    double n = 0;
    if (key == "port") {
      if (!number(1, 65535, n)) return false;
      o.port = uint16_t(n);
    } else if (key == "bind") {
      if (!text(o.bind)) return false;
    } else if (key == "appId") {
      if (!text(o.room.appId)) return false;
    } else if (key == "region") {
      if (!text(o.room.region)) return false;
    } else if (key == "maxPlayers") {
      if (!number(1, 4095, n)) return false;
      o.room.maxPlayers = int(n);
    } else if (key == "http") {
      if (!number(0, 65535, n)) return false;
      o.httpPort = int(n);
    } else if (key == "httpBind") {
      if (!text(o.httpBind)) return false;
    } else if (key == "publicMetrics") {
      if (!v.IsBool()) {
        error = Cat(path, ": \"publicMetrics\" must be true or false");
        return false;
      }
      o.publicMetrics = v.AsBool();
    } else if (key == "rateMessagesPerSecond") {
      if (!number(1, 1e7, n)) return false;
      o.room.rateMessagesPerSecond = n;
      // The burst follows at twice the rate, the ratio of the defaults (1000 and 2000), so a
      // setting of 500 gives a burst of 1000.
      o.room.rateMessagesBurst = 2 * n;
    } else if (key == "coalesceMs") {
      // The server no longer holds messages to share a datagram: what one pass drained leaves
      // at its end. The key is still read, and checked, so older config files keep working.
      if (!number(0, 50, n)) return false;
      o.ignored.push_back(Cat(path, ": \"coalesceMs\""));
    } else if (key == "roomListInterval") {
      if (!number(0, 60, o.room.roomListInterval)) return false;
    } else {
      error = Cat(path, ": unknown setting \"", key, "\"");
      return false;
    }
  }
  return true;
}

}  // namespace

// Defaults and limits are plain text here, repeated from ServerOptions and the checks above and
// below, so a change there has to be made here too.
std::string ServerUsage() {
  return "Usage: kelto-server [options]\n"
         "The Kelto room service: lobby, rooms, matchmaking and relay over UDP (ENet).\n\n"
         "  --port N          UDP port to listen on (default 5055)\n"
         "  --bind ADDRESS    address to listen on (default 0.0.0.0)\n"
         "  --app-id ID       application id clients must present (default kelto)\n"
         "  --region CODE     region code reported to clients (default local)\n"
         "  --max-players N   players served at once, 1..4095 (default 4000)\n"
         "  --http N          health and metrics over HTTP on port N (/health, /metrics;\n"
         "                    default 5056, where clients probe; 0 turns it off)\n"
         "  --http-bind ADDRESS  address HTTP listens on (default: the --bind address, so\n"
         "                    clients elsewhere can probe /health)\n"
         "  --public-metrics  answer /metrics to every host (default: loopback clients only)\n"
         "  --config FILE     JSON settings: port, bind, appId, region, maxPlayers, http,\n"
         "                    httpBind, publicMetrics, rateMessagesPerSecond,\n"
         "                    roomListInterval (flags override them)\n"
         "  --help            this text\n";
}

std::optional<ServerOptions> ParseServerOptions(const std::vector<std::string>& args,
                                                std::string& error) {
  ServerOptions o;
  // The config file comes first, whatever its place, so that flags override it.
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--config") continue;
    if (i + 1 >= args.size()) {
      error = "--config needs a file";
      return std::nullopt;
    }
    // Several files apply in turn to the same object, so a later one wins where both set a key.
    if (!ApplyConfigFile(args[i + 1], o, error)) return std::nullopt;
  }
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      // Parsing goes on after --help, so a bad argument elsewhere still fails the whole parse.
      o.help = true;
      continue;
    }
    if (a == "--public-metrics") {
      o.publicMetrics = true;
      continue;
    }
    // Names are checked before values, so a misspelt last argument is reported as unknown and not
    // as lacking a value. A new option with a value must be added here as well as to the branches
    // below.
    if (a != "--port" && a != "--bind" && a != "--app-id" && a != "--region" &&
        a != "--max-players" && a != "--http" && a != "--http-bind" && a != "--config" &&
        a != "--coalesce-ms") {
      error = Cat("unknown option \"", a, "\" (see --help)");
      return std::nullopt;
    }
    if (i + 1 >= args.size() || args[i + 1].empty()) {
      error = Cat(a, " needs a value");
      return std::nullopt;
    }
    // Stepping over the value keeps the loop from reading it as an option; `a` still refers to the
    // option's own element. --config has no branch below because its file is already applied and
    // only its value needs skipping.
    const std::string& v = args[++i];
    int n = 0;
    if (a == "--port") {
      if (!ReadPort(v, 1, n, error, "--port")) return std::nullopt;
      o.port = uint16_t(n);
    } else if (a == "--http") {
      // 0 turns the endpoint off, as in the config file.
      if (!ReadPort(v, 0, n, error, "--http")) return std::nullopt;
      o.httpPort = n;
    } else if (a == "--max-players") {
      auto m = ParseNumber<int>(v);
      if (!m || *m < 1 || *m > 4095) {
        error = Cat("--max-players must be 1..4095, not \"", v, "\"");
        return std::nullopt;
      }
      o.room.maxPlayers = *m;
    } else if (a == "--coalesce-ms") {
      auto ms = ParseNumber<double>(v);
      // Written as a negated range so that a NaN, which fails both comparisons, is refused.
      if (!ms || !(*ms >= 0 && *ms <= 50)) {
        error = Cat("--coalesce-ms must be 0..50, not \"", v, "\"");
        return std::nullopt;
      }
      o.ignored.push_back("--coalesce-ms");  // as "coalesceMs" in the config file
    } else if (a == "--bind") {
      o.bind = v;
    } else if (a == "--http-bind") {
      o.httpBind = v;
    } else if (a == "--app-id") {
      o.room.appId = v;
    } else if (a == "--region") {
      o.room.region = v;
    }
  }
  return o;
}

}  // namespace kelto::server
