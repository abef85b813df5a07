// Closed-form ray tests against boxes, spheres and capsules (see internal/ray_shapes.h).
//
// Everything runs in the shape's own frame and in double precision: the segment is moved into
// the frame once, each test is a handful of products, and the normal goes back to world space.
#include "platform/physics/internal/ray_shapes.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>

#include <algorithm>
#include <cmath>

#include "platform/physics/internal/closed_form.h"

namespace kelto::physics_detail {

namespace {

enum class Start { Outside, Miss, Hit };

// A segment starting at `a`, whose nearest core point is `nearest`, inside the solid (within
// `margin` of the core) but not in the core: it touches at once when it heads inward (the normal
// points from the core to the start) and leaves unhindered when it heads out. In the core itself
// there is no way out to report: nothing.
Start StartInside(const Segment& s, const D3& nearest, double margin, D3& normal) {
  D3 off = s.a - nearest;
  double dd = Dot(off, off);
  if (dd >= margin * margin) return Start::Outside;
  if (dd == 0 || Dot(off, s.d) >= 0) return Start::Miss;
  normal = off * (1 / std::sqrt(dd));
  return Start::Hit;
}

// A box of half extents `half` whose edges and corners are rounded by `margin`: the core box
// (half − margin) swept by a sphere of that radius. The slab test against the full box finds
// the entry; where that entry lies beyond the core on two axes (an edge's rounding) or three (a
// corner's), the solid there is the capsule around that core edge (for a corner, the nearest of
// the three capsules meeting at it), so a capsule test decides.
double EnterRoundedBox(const Segment& s, const D3& half, double margin, D3& normal) {
  D3 core = half - D3{margin, margin, margin};
  D3 nearest;
  for (int i = 0; i < 3; ++i) nearest[i] = std::clamp(s.a[i], -core[i], core[i]);
  if (Start start = StartInside(s, nearest, margin, normal); start != Start::Outside)
    return start == Start::Hit ? 0 : kNone;

  double enter = -kNone, exit = kNone;
  int axis = -1;
  for (int i = 0; i < 3; ++i) {
    if (s.d[i] == 0) {
      if (std::abs(s.a[i]) > half[i]) return kNone;
      continue;
    }
    double t0 = (-half[i] - s.a[i]) / s.d[i], t1 = (half[i] - s.a[i]) / s.d[i];
    if (t0 > t1) std::swap(t0, t1);
    if (t0 > enter) {
      enter = t0;
      axis = i;
    }
    exit = std::min(exit, t1);
    if (enter > exit) return kNone;
  }
  if (axis < 0 || enter > 1 || exit < 0) return kNone;
  enter = std::max(enter, 0.0);

  D3 p = s.At(enter), sign;
  int beyond = 0;
  for (int i = 0; i < 3; ++i) {
    sign[i] = p[i] < 0 ? -1 : 1;
    beyond += std::abs(p[i]) > core[i];
  }
  if (beyond <= 1 || margin == 0) {
    normal = D3{};
    normal[axis] = s.d[axis] > 0 ? -1 : 1;
    return enter;
  }
  D3 corner{sign.x * core.x, sign.y * core.y, sign.z * core.z};
  double best = kNone;
  for (int k = 0; k < 3; ++k) {
    // The core edge along axis k through the corner; with two axes beyond the core only the
    // edge along the third one can be met.
    if (beyond == 2 && std::abs(p[k]) > core[k]) continue;
    D3 other = corner;
    other[k] = -corner[k];
    D3 n;
    double t = EnterCapsule(s, corner, other, margin, n);
    if (t < best) {
      best = t;
      normal = n;
    }
  }
  return best;
}

btVector3 ToWorld(const btTransform& pose, const D3& n) {
  return pose.getBasis() * btVector3(btScalar(n.x), btScalar(n.y), btScalar(n.z));
}

}  // namespace

bool IsRayTestPrimitive(const btCollisionShape& shape) {
  int type = shape.getShapeType();
  return (type == BOX_SHAPE_PROXYTYPE || type == SPHERE_SHAPE_PROXYTYPE ||
          type == CAPSULE_SHAPE_PROXYTYPE) &&
         shape.getLocalScaling() == btVector3(1, 1, 1);
}

PrimitiveRay RayTestPrimitive(const btCollisionShape& shape, const btTransform& pose,
                              const btVector3& from, const btVector3& to, PrimitiveRayHit& hit) {
  if (!IsRayTestPrimitive(shape)) return PrimitiveRay::Unsupported;
  // Into the shape's frame: p_local = basisᵀ (p − origin).
  Segment s{D3Of(pose.invXform(from)), D3Of(pose.getBasis().transpose() * (to - from))};
  D3 normal;
  double t = kNone;
  switch (shape.getShapeType()) {
    case BOX_SHAPE_PROXYTYPE: {
      auto& box = static_cast<const btBoxShape&>(shape);
      t = EnterRoundedBox(s, D3Of(box.getHalfExtentsWithMargin()), box.getMargin(), normal);
      break;
    }
    case SPHERE_SHAPE_PROXYTYPE: {
      double r = static_cast<const btSphereShape&>(shape).getRadius();
      if (Start start = StartInside(s, D3{}, r, normal); start != Start::Outside)
        t = start == Start::Hit ? 0 : kNone;
      else
        t = EnterCapsule(s, D3{}, D3{}, r, normal);
      break;
    }
    case CAPSULE_SHAPE_PROXYTYPE: {
      auto& capsule = static_cast<const btCapsuleShape&>(shape);
      double r = capsule.getRadius();
      D3 p1;
      p1[capsule.getUpAxis()] = capsule.getHalfHeight();
      D3 p0 = p1 * -1;
      if (Start start = StartInside(s, NearestOnSegment(s.a, p0, p1), r, normal);
          start != Start::Outside)
        t = start == Start::Hit ? 0 : kNone;
      else
        t = EnterCapsule(s, p0, p1, r, normal);
      break;
    }
    default:
      return PrimitiveRay::Unsupported;
  }
  if (t == kNone) return PrimitiveRay::Miss;
  hit.fraction = btScalar(t);
  hit.normal = ToWorld(pose, normal);
  return PrimitiveRay::Hit;
}

}  // namespace kelto::physics_detail
