/*
 * Sorts key frames by time once, on construction, so that evaluation can binary-search for the two
 * keys around a time and blend them with a cubic Hermite polynomial.
 */
#include "platform/engine/curve.h"

#include <algorithm>

namespace kelto {

AnimationCurve::AnimationCurve(std::vector<Keyframe> k) : keys(std::move(k)) {
  std::stable_sort(keys.begin(), keys.end(),
                   [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
}

AnimationCurve AnimationCurve::Linear(float t0, float v0, float t1, float v1) {
  float slope = t1 == t0 ? 0.0f : (v1 - v0) / (t1 - t0);
  return AnimationCurve({{t0, v0, slope, slope}, {t1, v1, slope, slope}});
}

float AnimationCurve::Evaluate(float time) const {
  if (keys.empty()) return 0.0f;
  if (time <= keys.front().time) return keys.front().value;
  if (time >= keys.back().time) return keys.back().value;
  // Finds the first key later than time. The clamps above leave a time strictly between the end
  // keys, so next - 1 exists too.
  auto next = std::upper_bound(keys.begin(), keys.end(), time,
                               [](float t, const Keyframe& k) { return t < k.time; });
  const Keyframe& b = *next;
  const Keyframe& a = *(next - 1);
  float span = b.time - a.time;
  if (span <= 0.0f) return b.value;
  float t = (time - a.time) / span;
  float t2 = t * t, t3 = t2 * t;
  float h00 = 2 * t3 - 3 * t2 + 1, h10 = t3 - 2 * t2 + t;
  float h01 = -2 * t3 + 3 * t2, h11 = t3 - t2;
  // Tangents are slopes per unit of time, so span rescales them to the 0..1 parameter.
  return h00 * a.value + h10 * span * a.outTangent + h01 * b.value + h11 * span * b.inTangent;
}

}  // namespace kelto
