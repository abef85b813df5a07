#pragma once
// Which cores of this machine are idle right now, for pinning a measured process and its load
// away from each other and from whatever else the machine runs.
#include <string>
#include <vector>

namespace kelto::bench {

// The cores this process may run on, the idlest first, measured over `seconds`. Each entry's
// `idle` is the share of the interval the core spent idle (0..1).
struct CoreIdleness {
  int core = 0;
  double idle = 0;
};
std::vector<CoreIdleness> CoresByIdleness(double seconds);

// "3", "1,2,5" or "4-7,9" as core numbers; false on anything else.
bool ParseCoreList(const std::string& text, std::vector<int>& cores);

}  // namespace kelto::bench
