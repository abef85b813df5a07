/*
 * Measures the steady-clock time between successive calls, sleeping first when a positive target
 * rate leaves part of the frame unused. The first call only sets the starting point and returns 0.
 */
#include "platform/engine/frame_clock.h"

#include <thread>

#include "platform/engine/world.h"

namespace kelto {

float RealClock::NextFrame(const World& world) {
  if (!started) {
    started = true;
    last = Clock::now();
    return 0.0f;
  }
  int target = world.time.targetFrameRate;
  if (target > 0) {
    auto frameEnd = last + std::chrono::duration_cast<Clock::duration>(
                               std::chrono::duration<double>(1.0 / target));
    if (Clock::now() < frameEnd) std::this_thread::sleep_until(frameEnd);
  }
  // Read after the sleep, so the returned duration includes the wait.
  auto now = Clock::now();
  float dt = std::chrono::duration<float>(now - last).count();
  last = now;
  return dt;
}

}  // namespace kelto
