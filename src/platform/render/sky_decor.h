#pragma once
// What is drawn on the sky past the gradient: the sun's disc with its glow, and clouds of soft
// blobs. Both sit at a fixed distance from the eye (they move with it, as if infinitely far)
// and face it; they are plain effect geometry (effects.h), so they work headless too.
#include <vector>

#include "platform/engine/math.h"
#include "platform/render/effects.h"

namespace kelto {

class RenderSettings;

// `toSun` points from the eye to the sun; `right` and `up` are the eye's axes; `distance`
// is how far from the eye the sky is drawn (inside the far plane).
std::vector<EffectBatch> BuildSkyDecor(const RenderSettings& settings, const Vec3& eye,
                                       const Vec3& right, const Vec3& up, const Vec3& toSun,
                                       const Vec3& sunColor, float distance);

// The direction from the eye to cloud `index` of the sky (fixed in the world, the same on
// every peer) and its angular width in radians.
struct CloudPlace {
  Vec3 direction;
  float width;
};
CloudPlace CloudPlaceOf(int index);

}  // namespace kelto
