/*
 * Draws numbers and points from one shared engine, so a seed repeats a run only if the calls come
 * in the same order with the same arguments.
 */
#include "platform/engine/random.h"

#include <cmath>

namespace kelto {

int Random::Range(int min, int max) {
  // An empty range returns without advancing the engine.
  if (max <= min) return min;
  return std::uniform_int_distribution<int>(min, max - 1)(engine);
}

float Random::Range(float min, float max) {
  if (max <= min) return min;
  return min + (max - min) * Value();
}

float Random::Value() {
  // 24 random bits give every float in [0, 1] on a 2^-24 grid, both ends included.
  return float(engine() >> 40) / float((1u << 24) - 1);
}

Vec2 Random::InsideUnitCircle() {
  // Redrawing points outside the circle keeps the spread even, at the cost of a varying number of
  // draws.
  while (true) {
    Vec2 p{Range(-1.0f, 1.0f), Range(-1.0f, 1.0f)};
    if (glm::dot(p, p) <= 1.0f) return p;
  }
}

Vec2 Random::OnUnitCircle() {
  float angle = Range(0.0f, 2.0f * 3.14159265f);
  return {std::cos(angle), std::sin(angle)};
}

Vec3 Random::InsideUnitSphere() {
  while (true) {
    Vec3 p{Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f)};
    if (glm::dot(p, p) <= 1.0f) return p;
  }
}

Vec3 Random::OnUnitSphere() {
  while (true) {
    Vec3 p = InsideUnitSphere();
    float sqr = glm::dot(p, p);
    // Points too near the centre are redrawn, since dividing by their tiny length is unreliable.
    if (sqr > 1e-6f) return p / std::sqrt(sqr);
  }
}

}  // namespace kelto
