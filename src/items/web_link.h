#pragma once
// Opening web addresses in the desktop browser, for items that carry a link. Only http and https
// addresses are opened; the browser launcher is started directly with the address as its one
// argument (never through a shell), so no text in an address can run as a command.
#include <functional>
#include <string>
#include <string_view>

namespace kelto {

// True for "http://" or "https://" (scheme in any case) followed by a host, with no whitespace,
// control characters or backslashes anywhere, at most 2048 characters.
bool IsWebAddress(std::string_view address);

// World-local (World::Local<LinkOpener>()). `launch` starts the browser; tests replace it.
class LinkOpener {
 public:
  LinkOpener();
  // Opens `address` when it is a web address; false (with a warning) otherwise.
  bool Open(const std::string& address);

  std::function<bool(const std::string&)> launch;
};

// Starts xdg-open with the address (posix_spawnp, no shell); the child is reaped in the
// background. False when it could not be started.
bool LaunchDesktopBrowser(const std::string& address);

}  // namespace kelto
