#pragma once
// The server's loop, independent of the socket: each pass waits until a datagram arrives (or
// held work falls due), takes in everything that has arrived, and sends at once what the core
// queued in answer. What arrived in one pass leaves together, one packet per connection, and
// nothing waits for a clock tick; a busy loop's passes grow longer, so each carries more.
//
// Under heavy load the core may also hold a connection's queue for a coalescing window, which
// the loop opens with its own busy share: a light loop never holds anything.
#include "server/room_server.h"

namespace kelto::server {

class PassTransport {
 public:
  virtual ~PassTransport() = default;
  virtual double Now() = 0;
  // The CPU time the loop's thread has used, in seconds.
  virtual double CpuNow() = 0;
  // Returns once input waits or at `deadline` (the transport's clock), whichever is first.
  virtual void WaitUntil(double deadline) = 0;
  // Hands everything that has arrived to the core (and runs the transport's own timers).
  virtual void Drain() = 0;
  // Puts what the core sent during the pass on the wire.
  virtual void Flush() = 0;
};

class ServerLoop {
 public:
  // `coalesceUnderLoad`: the window a fully busy loop opens, in seconds (0: never).
  ServerLoop(RoomServer& core, PassTransport& transport, double coalesceUnderLoad);

  // One pass; returns when it ends (the transport's clock).
  double Pass();
  // The smoothed busy share of the loop, 0..1: its CPU time against that plus the time it
  // waited for input. Time the core gave to other processes counts as neither.
  double Load() const { return load; }

  // The longest a pass waits when nothing is held: the transport's timers (resends, pings,
  // time-outs) and the core's periodic work run at least this often.
  static constexpr double kIdleWait = 0.005;

 private:
  void AdaptWindow(double now);

  RoomServer& core;
  PassTransport& transport;
  double coalesceUnderLoad;
  double sliceStart = -1;  // the current load measurement
  double sliceCpu = 0;     // the thread's CPU time when the slice started
  double waited = 0;       // seconds of the slice spent waiting for input
  double load = 0;
};

}  // namespace kelto::server
