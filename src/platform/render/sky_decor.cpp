#include "platform/render/sky_decor.h"

#include <algorithm>
#include <cmath>

#include "platform/render/lighting.h"

namespace kelto {

namespace {

// A well-spread number in [0, 1) for (index, salt).
float Scatter(int index, int salt) {
  uint32_t h = uint32_t(index) * 2654435761u ^ uint32_t(salt) * 40503u;
  h = (h ^ (h >> 15)) * 2246822519u;
  h ^= h >> 13;
  return float(h & 0xffffff) / float(0x1000000);
}

// A square of half-size `half` at `centre` facing the eye (its sides along right and up),
// stretched by `stretch` sideways.
void Billboard(EffectBatch& batch, const Vec3& centre, const Vec3& right, const Vec3& up,
               float half, float stretch, const Vec4& top, const Vec4& bottom) {
  Vec3 r = right * half * stretch, u = up * half;
  batch.Quad(centre - r - u, centre + r - u, centre + r + u, centre - r + u, bottom, bottom, top,
             top);
}

}  // namespace

CloudPlace CloudPlaceOf(int index) {
  // Spread round the sky by the golden angle, low over the horizon to about 30 degrees up.
  float azimuth = float(index) * 2.39996f + Scatter(index, 1) * 0.6f;
  float elevation = glm::radians(6.0f + 24.0f * Scatter(index, 2));
  Vec3 direction{std::cos(elevation) * std::sin(azimuth), std::sin(elevation),
                 std::cos(elevation) * std::cos(azimuth)};
  return {direction, glm::radians(7.0f + 9.0f * Scatter(index, 3))};
}

std::vector<EffectBatch> BuildSkyDecor(const RenderSettings& settings, const Vec3& eye,
                                       const Vec3& right, const Vec3& up, const Vec3& toSun,
                                       const Vec3& sunColor, float distance) {
  std::vector<EffectBatch> batches;
  if (settings.Clouds > 0) {
    EffectBatch clouds;
    clouds.texture = EffectBatch::Texture::SoftDot;
    const Color& c = settings.CloudColor;
    Vec4 top{c.r, c.g, c.b, c.a}, bottom{c.r * 0.86f, c.g * 0.88f, c.b * 0.92f, c.a};
    for (int i = 0; i < std::min(settings.Clouds, 64); ++i) {
      CloudPlace place = CloudPlaceOf(i);
      Vec3 centre = eye + place.direction * distance;
      float width = std::tan(place.width) * distance;
      // Five to eight blobs along the cloud's length, the middle ones larger and higher.
      int blobs = 5 + int(Scatter(i, 4) * 4);
      for (int k = 0; k < blobs; ++k) {
        float t = (float(k) + 0.5f) / float(blobs) * 2 - 1;  // -1..1 along the cloud
        float bulge = 1 - t * t;
        float size = width * (0.22f + 0.2f * bulge + 0.1f * Scatter(i * 16 + k, 5));
        Vec3 at = centre + right * (t * width * 0.5f) +
                  up * (width * (0.05f * bulge + 0.04f * Scatter(i * 16 + k, 6)));
        Billboard(clouds, at, right, up, size, 1.6f, top, bottom);
      }
    }
    batches.push_back(std::move(clouds));
  }
  if (settings.SunSize > 0 && glm::length(toSun) > 0) {
    EffectBatch sun;
    sun.texture = EffectBatch::Texture::SoftDot;
    sun.additive = true;
    Vec3 centre = eye + glm::normalize(toSun) * distance;
    float half =
        std::tan(glm::radians(std::clamp(settings.SunSize, 0.1f, 30.0f)) * 0.5f) * distance;
    // The glow: wide and faint. The disc: the soft spot pushed past white, so it saturates
    // to a round core with a short soft rim.
    Vec4 glow{sunColor.x * 0.35f, sunColor.y * 0.3f, sunColor.z * 0.22f, 1};
    Billboard(sun, centre, right, up, half * 7, 1, glow, glow);
    Vec4 disc{sunColor.x * 4, sunColor.y * 4, sunColor.z * 3.6f, 1};
    Billboard(sun, centre, right, up, half * 1.5f, 1, disc, disc);
    batches.push_back(std::move(sun));
  }
  return batches;
}

}  // namespace kelto
