#pragma once
// Seeded random helpers of one world (a fixed seed makes a headless run repeat exactly).
#include <cstdint>
#include <random>

#include "platform/engine/math.h"

namespace kelto {

class Random {
 public:
  explicit Random(uint64_t seed = 0x6b656c746fULL) : engine(seed) {}
  void Seed(uint64_t seed) { engine.seed(seed); }

  // [min, max) for integers (min when max <= min); [min, max] for floats.
  int Range(int min, int max);
  float Range(float min, float max);
  float Value();  // [0, 1]
  Vec2 InsideUnitCircle();
  Vec2 OnUnitCircle();
  Vec3 InsideUnitSphere();
  Vec3 OnUnitSphere();

 private:
  std::mt19937_64 engine;
};

}  // namespace kelto
