/*
 * Decides whether a text is an acceptable web address and, if so, passes it to a replaceable
 * launcher, by default one that starts a separate desktop process. A refused address never reaches
 * the launcher, and both kinds of failure end in a warning and false.
 */
#include "items/web_link.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <thread>

#include "platform/engine/log.h"
#include "platform/engine/strings.h"

extern char** environ;

namespace kelto {

namespace {

constexpr std::size_t kMaxAddressLength = 2048;

// Only `text` is lowered, so `prefix` must be given in lower case. The cast matters because
// tolower is undefined for negative char values.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

}  // namespace

bool IsWebAddress(std::string_view address) {
  if (address.size() > kMaxAddressLength) return false;
  std::size_t schemeLength = 0;
  if (StartsWithNoCase(address, "https://"))
    schemeLength = 8;
  else if (StartsWithNoCase(address, "http://"))
    schemeLength = 7;
  else
    return false;
  for (char c : address) {
    auto u = static_cast<unsigned char>(c);
    // Everything up to 0x20 covers the space and the control characters, and 0x7f is delete. Bytes
    // from 0x80 up pass.
    if (u <= 0x20 || u == 0x7f || c == '\\') return false;
  }
  // A host must follow the scheme.
  std::string_view rest = address.substr(schemeLength);
  return !rest.empty() && rest.front() != '/' && rest.front() != '?' && rest.front() != '#';
}

bool LaunchDesktopBrowser(const std::string& address) {
  std::string program = "xdg-open";
  // argv needs writable character pointers, hence the local copies, which must live until the
  // spawn call returns.
  std::string argument = address;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
  // The launcher returns once the browser has the address; reap it without blocking the game.
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  // True means the launcher process started, not that a page was shown: its exit status is not
  // looked at.
  return true;
}

LinkOpener::LinkOpener() : launch(LaunchDesktopBrowser) {}

bool LinkOpener::Open(const std::string& address) {
  if (!IsWebAddress(address)) {
    Log::Warning(Cat("[LinkActive] Not opened: \"", address.substr(0, 80),
                     "\" is not an http or https address."));
    return false;
  }
  // An empty `launch` counts as a failed start; calling it would throw.
  if (!launch || !launch(address)) {
    Log::Warning(Cat("[LinkActive] Could not start the browser for ", address));
    return false;
  }
  return true;
}

}  // namespace kelto
