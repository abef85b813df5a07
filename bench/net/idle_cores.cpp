/*
 * Ranks cores by how idle they were over an interval, and separately turns a written core list
 * into numbers. The ranking takes two snapshots of the kernel's cumulative counters, sleeping
 * between them, so the caller is blocked for the whole interval. A core is ranked only if the
 * process may run on it and both snapshots hold it. Nothing is kept between calls.
 */
#include "idle_cores.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace kelto::bench {
namespace {

// Running totals, so only the difference between two readings is meaningful.
struct Times {
  long long idle = 0, total = 0;
};

// Per-core jiffies from /proc/stat ("cpuN user nice system idle iowait irq softirq steal").
std::map<int, Times> ReadCoreTimes() {
  std::map<int, Times> out;
  std::ifstream in("/proc/stat");
  std::string line;
  while (std::getline(in, line)) {
    // Requires a digit after "cpu", which skips the aggregate line, where a space follows, and the
    // unrelated lines.
    if (line.rfind("cpu", 0) != 0 || line.size() < 4 || line[3] < '0' || line[3] > '9') continue;
    std::istringstream fields(line.substr(3));
    int core = 0;
    fields >> core;
    Times t;
    long long v = 0;
    // Stops after eight fields because the guest times that follow are already counted in user and
    // nice.
    for (int i = 0; i < 8 && fields >> v; ++i) {
      t.total += v;
      if (i == 3 || i == 4) t.idle += v;  // idle and iowait
    }
    out[core] = t;
  }
  return out;
}

}  // namespace

std::vector<CoreIdleness> CoresByIdleness(double seconds) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  sched_getaffinity(0, sizeof allowed, &allowed);
  auto before = ReadCoreTimes();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  auto after = ReadCoreTimes();
  std::vector<CoreIdleness> cores;
  for (auto& [core, t] : after) {
    if (!CPU_ISSET(core, &allowed) || !before.contains(core)) continue;
    long long total = t.total - before[core].total;
    long long idle = t.idle - before[core].idle;
    // With 50 ticks passed and 40 idle the share is 0.8. If no tick passed it is 0, which avoids
    // dividing by zero and ranks the core last.
    cores.push_back({core, total > 0 ? double(idle) / double(total) : 0});
  }
  // Stable, so equally idle cores stay in the map's ascending order.
  std::stable_sort(cores.begin(), cores.end(),
                   [](const CoreIdleness& a, const CoreIdleness& b) { return a.idle > b.idle; });
  return cores;
}

// Turns "4-7,9" into 4, 5, 6, 7, 9, keeping order and duplicates. On false the output may hold a
// partial list.
bool ParseCoreList(const std::string& text, std::vector<int>& cores) {
  cores.clear();
  std::stringstream list(text);
  for (std::string item; std::getline(list, item, ',');) {
    auto dash = item.find('-');
    try {
      std::size_t used = 0;
      int lo = std::stoi(item.substr(0, dash), &used);
      // Comparing the characters used rejects trailing text such as "3x", which stoi alone would
      // accept as 3.
      if (used != item.substr(0, dash).size() || lo < 0) return false;
      int hi = lo;
      if (dash != std::string::npos) {
        std::string rest = item.substr(dash + 1);
        hi = std::stoi(rest, &used);
        if (used != rest.size() || hi < lo) return false;
      }
      for (int c = lo; c <= hi; ++c) cores.push_back(c);
    } catch (...) {
      return false;
    }
  }
  // Keeps each number below CPU_SETSIZE, the limit of a cpu_set_t, and turns down an empty list.
  return !cores.empty() && cores.size() <= CPU_SETSIZE &&
         std::all_of(cores.begin(), cores.end(), [](int c) { return c < CPU_SETSIZE; });
}

}  // namespace kelto::bench
