#pragma once
// Where a frame's duration comes from. A simulated clock hands out a fixed step (tests and the
// headless runner: as fast as the CPU allows, and the same run every time); a real clock
// measures the time since the previous frame and, when the world asks for a target frame rate,
// sleeps off what is left of the frame.
#include <chrono>
#include <cstdint>

namespace kelto {

class World;

class FrameClock {
 public:
  virtual ~FrameClock() = default;
  // Waits as the clock requires and returns the duration of the frame about to run, seconds.
  virtual float NextFrame(const World& world) = 0;
};

class SimulatedClock final : public FrameClock {
 public:
  explicit SimulatedClock(float framesPerSecond = 60) : step(1.0f / framesPerSecond) {}
  float NextFrame(const World&) override { return step; }

 private:
  float step;
};

class RealClock final : public FrameClock {
 public:
  float NextFrame(const World& world) override;

 private:
  using Clock = std::chrono::steady_clock;
  Clock::time_point last{};
  bool started = false;
};


}  // namespace kelto
