#pragma once
// Normalised linear interpolation of rotations: cheaper than a spherical one and just as good
// for the small per-frame steps of cameras and poses that ease towards a target.
#include "platform/engine/math.h"

namespace kelto {

// From `a` towards `b` by `t` (clamped to [0, 1]), along the shorter way round.
inline Quat Nlerp(const Quat& a, Quat b, float t) {
  t = Clamp01(t);
  if (glm::dot(a, b) < 0) b = -b;
  Quat blended(a.w + (b.w - a.w) * t, a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t,
               a.z + (b.z - a.z) * t);
  return glm::normalize(blended);
}

}  // namespace kelto
