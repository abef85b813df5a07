#include "platform/animation/animation_clip.h"

#include <algorithm>
#include <cmath>

namespace kelto {

Vec4 ClipTrack::Sample(float seconds) const {
  if (times.empty()) return Vec4(0);
  if (seconds <= times.front()) return values.front();
  if (seconds >= times.back()) return values.back();
  auto upper = std::upper_bound(times.begin(), times.end(), seconds);
  std::size_t i = std::size_t(upper - times.begin());
  float t0 = times[i - 1], t1 = times[i];
  float f = t1 > t0 ? (seconds - t0) / (t1 - t0) : 1.0f;
  const Vec4& a = values[i - 1];
  const Vec4& b = values[i];
  if (property != TrackProperty::Rotation) return a + (b - a) * f;
  Quat q = glm::slerp(Quat(a.w, a.x, a.y, a.z), Quat(b.w, b.x, b.y, b.z), f);
  return Vec4(q.x, q.y, q.z, q.w);
}

float AnimationClip::LocalTime(float normalizedTime) const {
  if (loop) {
    float wrapped = normalizedTime - std::floor(normalizedTime);
    return wrapped * duration;
  }
  return Clamp01(normalizedTime) * duration;
}

// Bounds the answer for absurd inputs (a near-zero clip length); callers cap far lower.
constexpr double kMaxPasses = 1e6;

int CountPasses(double from, double to, double at, bool loop, bool includeStart) {
  bool forwards = to >= from;
  // Where a loop's pass starts, the pass before it ends, and that one never played: a point at
  // the far end of a pass (1 forwards, 0 backwards) does not count at the start.
  if (loop && (forwards ? at >= 1 : at <= 0)) includeStart = false;
  if (forwards) {
    if (!loop) return (includeStart ? from <= at : from < at) && at <= to ? 1 : 0;
    double first = includeStart ? std::ceil(from - at) : std::floor(from - at) + 1;
    double last = std::floor(to - at);
    return last >= first ? int(std::min(last - first + 1, kMaxPasses)) : 0;
  }
  // Backwards: the points in [to, from), or [to, from] on the first step.
  if (!loop) return to <= at && (includeStart ? at <= from : at < from) ? 1 : 0;
  double first = std::ceil(to - at);
  double last = includeStart ? std::floor(from - at) : std::ceil(from - at) - 1;
  return last >= first ? int(std::min(last - first + 1, kMaxPasses)) : 0;
}

}  // namespace kelto
