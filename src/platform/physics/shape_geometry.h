#pragma once
// The static shapes' geometry on plain values: what a collider's VerticalSpan and
// AppendTrianglesIn compute, taken out of the live components so that work off the main thread
// (the navigation bake's tile builders) can use the same formulas on a snapshot and never read
// an object the game may move or destroy meanwhile. The colliders answer through these, so both
// always agree.
//
// Units: metres, world space.
#include <span>
#include <vector>

#include "platform/engine/math.h"

namespace kelto {

class BoxCollider;
class SphereCollider;
class CapsuleCollider;
class TerrainCollider;

// A closed solid: a box, a sphere (halfAxis zero) or a capsule.
struct SolidShape {
  bool box = false;
  // Box: the object's world pose, the collider's local centre and half its unscaled size.
  Vec3 position{0, 0, 0};
  Quat inverseRotation{1, 0, 0, 0};
  Vec3 scale{1, 1, 1};
  Vec3 localCenter{0, 0, 0};
  Vec3 half{0, 0, 0};
  // Sphere and capsule: the world centre, the radius and half the cylinder along its axis.
  Vec3 center{0, 0, 0};
  Vec3 halfAxis{0, 0, 0};
  float radius = 0;

  // Where the vertical line through (x, z) is inside the shape; false when it misses.
  bool VerticalSpan(float x, float z, float& yMin, float& yMax) const;
};

SolidShape SolidShapeOf(const BoxCollider& box);
SolidShape SolidShapeOf(const SphereCollider& sphere);
SolidShape SolidShapeOf(const CapsuleCollider& capsule);

// A heightfield over a view of its samples (see TerrainCollider for the layout).
struct TerrainGrid {
  Vec3 corner{0, 0, 0};
  Vec3 size{0, 0, 0};
  int resolution = 0;
  std::span<const float> heights;

  static TerrainGrid Of(const TerrainCollider& terrain);
  float Sample(int column, int row) const;  // 0..1; 0 without (matching) heights
  // The triangles of the cells inside [min, max] (x and z), facing up.
  void AppendTrianglesIn(const Vec3& min, const Vec3& max, std::vector<Vec3>& vertices,
                         std::vector<int>& indices) const;
};

}  // namespace kelto
