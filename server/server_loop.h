#pragma once
// The server's loop, independent of the socket: each pass waits until a datagram arrives, takes
// in everything that has arrived, and sends at once what the core queued in answer. What arrived
// in one pass leaves together, one packet per connection, and nothing waits for a clock tick or
// a window: a busy loop's passes grow longer by themselves, so each carries more.
#include "server/room_server.h"

namespace kelto::server {

class PassTransport {
 public:
  virtual ~PassTransport() = default;
  virtual double Now() = 0;
  // Returns once input waits or at `deadline` (the transport's clock), whichever is first.
  virtual void WaitUntil(double deadline) = 0;
  // Hands everything that has arrived to the core (and runs the transport's own timers).
  virtual void Drain() = 0;
  // Puts what the core sent during the pass on the wire.
  virtual void Flush() = 0;
};

class ServerLoop {
 public:
  ServerLoop(RoomServer& core, PassTransport& transport);

  // One pass; returns when it ends (the transport's clock).
  double Pass();

  // The longest a pass waits for input: the transport's timers (resends, pings, time-outs) and
  // the core's periodic work run at least this often.
  static constexpr double kIdleWait = 0.005;

 private:
  RoomServer& core;
  PassTransport& transport;
};

}  // namespace kelto::server
