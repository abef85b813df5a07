#pragma once
// Repeated warnings about one sender's bad input, written at most once a second per sender and
// cause: the first at once, each later one with the count of those held back since. A peer
// sending thousands of bad messages then costs a line a second, on the server and on every
// peer, instead of a line each. Causes are fixed texts of the caller, never sender input, so
// the table stays as small as senders times causes; Forget drops a sender that has gone.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace kelto::net {

class WarningLimiter {
 public:
  explicit WarningLimiter(double interval = 1.0) : interval(interval) {}

  // True when the line is to be written now; `held` is then the number held back before it.
  bool Allow(int64_t sender, std::string_view cause, double now, uint64_t& held) {
    auto [it, added] = entries.try_emplace({sender, std::string(cause)}, Entry{});
    Entry& e = it->second;
    if (!added && now - e.last < interval) {
      ++e.held;
      return false;
    }
    held = e.held;
    e = {now, 0};
    return true;
  }
  void Forget(int64_t sender) {
    auto it = entries.lower_bound({sender, std::string()});
    while (it != entries.end() && it->first.first == sender) it = entries.erase(it);
  }
  void Clear() { entries.clear(); }

 private:
  struct Entry {
    double last = 0;
    uint64_t held = 0;
  };
  double interval;
  std::map<std::pair<int64_t, std::string>, Entry> entries;
};

// " (and 12 more like it)" after a line that held others back; empty otherwise.
inline std::string HeldBack(uint64_t held) {
  return held == 0 ? std::string() : " (and " + std::to_string(held) + " more like it)";
}

}  // namespace kelto::net
