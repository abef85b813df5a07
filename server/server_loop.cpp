#include "server/server_loop.h"

namespace kelto::server {

ServerLoop::ServerLoop(RoomServer& core, PassTransport& transport)
    : core(core), transport(transport) {}

// Nothing is held for later: a queue holding back its messages to share a datagram with the
// next ones would add its wait to every message, while a loaded loop batches anyway, since
// more arrives during each of its longer passes and leaves together at the pass's end.
double ServerLoop::Pass() {
  transport.WaitUntil(transport.Now() + kIdleWait);
  transport.Drain();
  double now = transport.Now();
  core.Tick(now);
  transport.Flush();
  return now;
}

}  // namespace kelto::server
