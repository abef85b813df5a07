#include "server/server_loop.h"

#include <algorithm>

namespace kelto::server {

ServerLoop::ServerLoop(RoomServer& core, PassTransport& transport, double coalesceUnderLoad)
    : core(core), transport(transport), coalesceUnderLoad(coalesceUnderLoad) {}

double ServerLoop::Pass() {
  double start = transport.Now();
  if (sliceStart < 0) {
    sliceStart = start;
    sliceCpu = transport.CpuNow();
  }
  double deadline = std::min(start + kIdleWait, core.NextSendDue());
  transport.WaitUntil(deadline);
  double woke = transport.Now();
  waited += woke - start;
  transport.Drain();
  double now = transport.Now();
  AdaptWindow(now);
  core.Tick(now);
  transport.Flush();
  return now;
}

// On loopback a datagram costs the core several microseconds (the receiver's delivery and
// wake-up included) against about one for relaying a message, so a loop that is busy most of
// the time holds each connection's queue a few milliseconds to send fewer, fuller datagrams.
// The busy share is smoothed over about a quarter of a second; the window opens between 55%
// and 80% busy, so a lightly loaded server adds no latency at all. Busy is the loop's own CPU
// time against that plus its waits: on a core shared with other work, passes that are long
// because the loop was not running are no sign of load, and holding queues would only add
// their window to every message's wait. A loop that never waits is saturated, shared or not.
void ServerLoop::AdaptWindow(double now) {
  if (now - sliceStart < 0.05) return;
  double cpuNow = transport.CpuNow();
  double worked = std::max(0.0, cpuNow - sliceCpu);
  double busy = worked + waited > 0 ? worked / (worked + waited) : 0.0;
  load = 0.8 * load + 0.2 * busy;
  sliceStart = now;
  sliceCpu = cpuNow;
  waited = 0;
  double open = std::clamp((load - 0.55) / 0.25, 0.0, 1.0);
  core.SetCoalesceWindow(open * coalesceUnderLoad);
}

}  // namespace kelto::server
