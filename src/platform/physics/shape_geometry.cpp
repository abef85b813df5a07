/*
 * Answers two geometric questions on copied values: where a vertical line passes through a solid,
 * and which triangles a terrain has within an area. The SolidShapeOf overloads and TerrainGrid::Of
 * read the live collider once; after that the queries use only the snapshot. Boxes keep an
 * unscaled local form and are tested in their own frame, while spheres and capsules are stored
 * already scaled in world space. The terrain's heights are the exception to copying: the grid only
 * views them, so they must outlive it unchanged.
 */
#include "platform/physics/shape_geometry.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/collider.h"
#include "platform/physics/physics.h"

namespace kelto {

namespace {

// Half the chord at horizontal distance d is √(r² − d²): radius 5 and distance 3 give 4 either
// way, so a centre at y = 10 spans 6 to 14. A grazing line counts as a hit with lo equal to hi; on
// a miss neither is written.
bool SphereSpan(const Vec3& c, float r, float x, float z, float& lo, float& hi) {
  float d2 = (x - c.x) * (x - c.x) + (z - c.z) * (z - c.z);
  if (d2 > r * r) return false;
  float h = std::sqrt(r * r - d2);
  lo = c.y - h;
  hi = c.y + h;
  return true;
}

}  // namespace

bool SolidShape::VerticalSpan(float x, float z, float& yMin, float& yMax) const {
  if (box) {
    // Slab test of the vertical line against the box in its own (scaled) frame.
    Vec3 origin = inverseRotation * (Vec3(x, 0, z) - position) / scale - localCenter;
    // Left unnormalised so that t stays world height, the line starting at y = 0. A box of half
    // height 0.5, scaled by 4 and placed at y = 10, has origin -2.5 and direction 0.25, giving 8
    // to 12.
    Vec3 dir = inverseRotation * Vec3(0, 1, 0) / scale;
    float t0 = -kInfinity, t1 = kInfinity;
    for (int axis = 0; axis < 3; ++axis) {
      // A line parallel to this pair of faces never crosses them: it is either between them
      // throughout or misses the box.
      if (std::abs(dir[axis]) < 1e-9f) {
        if (std::abs(origin[axis]) > half[axis]) return false;
        continue;
      }
      float a = (-half[axis] - origin[axis]) / dir[axis];
      float b = (half[axis] - origin[axis]) / dir[axis];
      if (a > b) std::swap(a, b);
      t0 = std::max(t0, a);
      t1 = std::min(t1, b);
      if (t0 > t1) return false;
    }
    yMin = t0;
    yMax = t1;
    return true;
  }
  // A capsule whose cylinder has no length also lands here.
  if (halfAxis == Vec3(0, 0, 0)) return SphereSpan(center, radius, x, z, yMin, yMax);
  // A capsule as the union of spheres along its axis.
  bool any = false;
  constexpr int kSamples = 9;
  for (int i = 0; i < kSamples; ++i) {
    // Runs from -1 to 1 in steps of 0.25, both end spheres included.
    float t = -1 + 2 * float(i) / (kSamples - 1);
    float lo, hi;
    if (!SphereSpan(center + halfAxis * t, radius, x, z, lo, hi)) continue;
    yMin = any ? std::min(yMin, lo) : lo;
    yMax = any ? std::max(yMax, hi) : hi;
    any = true;
  }
  return any;
}

SolidShape SolidShapeOf(const BoxCollider& box) {
  const GameObject& go = box.gameObject();
  SolidShape s;
  s.box = true;
  s.position = go.Position();
  s.inverseRotation = glm::inverse(go.Rotation());
  s.scale = go.LossyScale();
  s.localCenter = box.Center;
  // The absolute value keeps a negative Size from swapping the slab limits.
  s.half = glm::abs(box.Size) * 0.5f;
  return s;
}

SolidShape SolidShapeOf(const SphereCollider& sphere) {
  SolidShape s;
  s.center = sphere.WorldCenter();
  s.radius = sphere.ScaledRadius();
  return s;
}

SolidShape SolidShapeOf(const CapsuleCollider& capsule) {
  float r, l;
  capsule.ScaledDimensions(r, l);
  Vec3 axis(0);
  // Clamped because Direction is used as an index into the vector.
  axis[std::clamp(capsule.Direction, 0, 2)] = 1;
  SolidShape s;
  s.center = capsule.WorldCenter();
  s.halfAxis = capsule.gameObject().Rotation() * axis * (l * 0.5f);
  s.radius = r;
  return s;
}

TerrainGrid TerrainGrid::Of(const TerrainCollider& terrain) {
  return {terrain.Corner(), terrain.Size, terrain.Resolution, terrain.Heights};
}

float TerrainGrid::Sample(int column, int row) const {
  if (resolution < 2 || heights.size() != std::size_t(resolution) * resolution) return 0;
  column = std::clamp(column, 0, resolution - 1);
  row = std::clamp(row, 0, resolution - 1);
  return heights[std::size_t(row) * resolution + column];
}

void TerrainGrid::AppendTrianglesIn(const Vec3& min, const Vec3& max, std::vector<Vec3>& vertices,
                                    std::vector<int>& indices) const {
  if (resolution < 2) return;
  // A row of n samples bounds n - 1 cells.
  float stepX = size.x / float(resolution - 1), stepZ = size.z / float(resolution - 1);
  // Rounds outwards so that partly covered cells are included: with a step of 2, x from 3 to 5
  // takes columns 1 to 3.
  int c0 = std::clamp(int(std::floor((min.x - corner.x) / stepX)), 0, resolution - 1);
  int c1 = std::clamp(int(std::ceil((max.x - corner.x) / stepX)), 0, resolution - 1);
  int r0 = std::clamp(int(std::floor((min.z - corner.z) / stepZ)), 0, resolution - 1);
  int r1 = std::clamp(int(std::ceil((max.z - corner.z) / stepZ)), 0, resolution - 1);
  // An area off the grid clamps both ends to the same border column or row, leaving no cell.
  if (c1 <= c0 || r1 <= r0) return;
  // Indices start after the vertices already in the list, so several terrains can share one mesh.
  int base = int(vertices.size());
  int width = c1 - c0 + 1;
  for (int r = r0; r <= r1; ++r)
    for (int c = c0; c <= c1; ++c)
      vertices.push_back(corner + Vec3(float(c) * stepX, Sample(c, r) * size.y, float(r) * stepZ));
  for (int r = 0; r < r1 - r0; ++r)
    for (int c = 0; c < c1 - c0; ++c) {
      int a = base + r * width + c, b = a + 1, d = a + width, e = d + 1;
      // Counter-clockwise seen from above: the surface faces up.
      indices.insert(indices.end(), {a, d, b, b, d, e});
    }
}

}  // namespace kelto
