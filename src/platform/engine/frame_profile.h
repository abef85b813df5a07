#pragma once
// Where a world's frames spend their time, for the headless runner's summary and the
// benchmarks. A world keeps no profile unless one is attached (World::SetFrameProfile), and even
// then only every `sampleEvery`-th frame reads the clock around each service step and each
// component hook, so a profiled run costs about what an unprofiled one does. The figures are
// seconds spent in the sampled frames; shares of their sum stand for the whole run.
#include <array>
#include <cstdint>
#include <unordered_map>

namespace kelto {

class ComponentType;
enum class ServicePhase : int;

struct FrameProfile {
  static constexpr int kPhases = 8;  // ServicePhase values
  int sampleEvery = 8;

  int64_t sampledFrames = 0;
  double sampledSeconds = 0;               // whole sampled frames
  std::array<double, kPhases> services{};  // by ServicePhase, every step of the service
  std::unordered_map<const ComponentType*, double> hooks;  // fixed step, frame and late hooks
  double engine = 0;  // starts, routines, timers, destruction and scene loads

  void AddService(ServicePhase phase, double seconds) { services[std::size_t(phase)] += seconds; }
};

}  // namespace kelto
