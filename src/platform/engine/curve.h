#pragma once
// A curve of key frames, evaluated with cubic Hermite interpolation between keys (tangents given
// per key, in value per unit of time) and clamped outside the first and last key. Level data
// writes a curve as [[time, value], ...] or [[time, value, inTangent, outTangent], ...].
#include <vector>

namespace kelto {

struct Keyframe {
  float time = 0;
  float value = 0;
  float inTangent = 0;
  float outTangent = 0;
};

class AnimationCurve {
 public:
  AnimationCurve() = default;
  explicit AnimationCurve(std::vector<Keyframe> keys);
  // A straight line from (t0, v0) to (t1, v1).
  static AnimationCurve Linear(float t0, float v0, float t1, float v1);

  float Evaluate(float time) const;  // 0 for a curve without keys
  const std::vector<Keyframe>& Keys() const { return keys; }

 private:
  std::vector<Keyframe> keys;  // sorted by time
};

}  // namespace kelto
