#include "platform/render/terrain_paint.h"

#include <algorithm>
#include <cmath>

#include "platform/render/terrain.h"

namespace kelto {

namespace {

float SmoothStep(float edge0, float edge1, float x) {
  float t = Clamp01((x - edge0) / (edge1 - edge0));
  return t * t * (3 - 2 * t);
}

Color Mix(const Color& a, const Color& b, float t) {
  return {LerpF(a.r, b.r, t), LerpF(a.g, b.g, t), LerpF(a.b, b.b, t), 1};
}

// A value in [0, 1) that changes from one grid point to the next: the fine grain.
float Grain(Vec2 p) {
  uint32_t h = uint32_t(int32_t(std::floor(p.x * 4))) * 73856093u ^
               uint32_t(int32_t(std::floor(p.y * 4))) * 83492791u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return float((h ^ (h >> 16)) & 0xffff) / 65536.0f;
}

}  // namespace

float DistanceToRoad(const TerrainRoad& road, Vec2 p) {
  float best = 1e30f;
  for (std::size_t i = 0; i < road.Points.size(); ++i) {
    Vec2 a = road.Points[i], b = i + 1 < road.Points.size() ? road.Points[i + 1] : a;
    Vec2 ab = b - a;
    float len2 = glm::dot(ab, ab);
    float t = len2 > 0 ? Clamp01(glm::dot(p - a, ab) / len2) : 0.0f;
    best = std::min(best, glm::length(p - (a + ab * t)));
  }
  return best;
}

Color PaintGround(const Terrain& t, const GroundPoint& g) {
  const Vec2 p = g.position;
  // Patches some ten metres across: grass drying out (more so higher up), bare dirt.
  float patch = TerrainNoise(p.x * 0.045f, p.y * 0.045f, t.Seed + 17, 3, 0.55f);
  float bare = TerrainNoise(p.x * 0.08f, p.y * 0.08f, t.Seed + 29, 2, 0.5f);
  float highUp = t.Size.y > 0 ? Clamp01(g.height / t.Size.y) : 0.0f;
  Color c = Mix(t.GrassColor, t.DryGrassColor, SmoothStep(0.5f, 0.68f, patch + highUp * 0.25f));
  c = Mix(c, t.DirtColor, SmoothStep(0.68f, 0.76f, bare) * 0.85f);
  // Sand along the water, darker where wet (under it).
  float sand =
      1 - SmoothStep(t.WaterLevel + t.SandHeight * 0.6f, t.WaterLevel + t.SandHeight, g.height);
  c = Mix(c, t.SandColor, sand);
  if (g.height < t.WaterLevel)
    c = Mix(c, Color{t.SandColor.r * 0.7f, t.SandColor.g * 0.68f, t.SandColor.b * 0.6f, 1},
            SmoothStep(t.WaterLevel, t.WaterLevel - 1.5f, g.height));
  // Roads, with a soft metre at their edges.
  for (const TerrainRoad& road : t.Roads) {
    float d = DistanceToRoad(road, p);
    float half = road.Width * 0.5f;
    if (d < half + 1) c = Mix(c, t.RoadColor, 1 - SmoothStep(half - 0.5f, half + 1, d));
  }
  // Rock where the ground is too steep to hold soil.
  c = Mix(c, t.RockColor, SmoothStep(t.RockSlope - 6, t.RockSlope + 4, g.slope));
  // The grain: a few percent of brightness from point to point.
  float grain = 0.93f + 0.12f * Grain(p) + 0.06f * (patch - 0.5f);
  return {c.r * grain, c.g * grain, c.b * grain, 1};
}

}  // namespace kelto
