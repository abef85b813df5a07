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
#include <limits>

namespace kelto::physics_detail {

namespace {

struct D3 {
  double x = 0, y = 0, z = 0;
  double& operator[](int i) { return i == 0 ? x : i == 1 ? y : z; }
  double operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }
};
D3 operator+(const D3& a, const D3& b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
D3 operator-(const D3& a, const D3& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
D3 operator*(const D3& a, double s) {
  return {a.x * s, a.y * s, a.z * s};
}
double Dot(const D3& a, const D3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
D3 FromBt(const btVector3& v) {
  return {v.x(), v.y(), v.z()};
}

constexpr double kNone = std::numeric_limits<double>::infinity();

// The segment a + t·d, t in [0, 1], in the shape's frame.
struct Segment {
  D3 a, d;
  D3 At(double t) const { return a + d * t; }
};

// Entry of the segment into a sphere it starts outside of; kNone when it never enters.
double EnterSphere(const Segment& s, const D3& centre, double radius) {
  D3 m = s.a - centre;
  double b = Dot(m, s.d), c = Dot(m, m) - radius * radius, dd = Dot(s.d, s.d);
  if (b >= 0) return kNone;  // moving away from (or along) the sphere
  double disc = b * b - dd * c;
  if (disc < 0) return kNone;
  double t = (-b - std::sqrt(disc)) / dd;
  return t >= 0 && t <= 1 ? t : kNone;
}

// Entry of the segment into a capsule (the points within `radius` of p0..p1) it starts outside
// of. The capsule is the union of its two end spheres and the finite cylinder between them, so
// the first entry is the earliest of theirs; the cylinder counts only through its side (its flat
// ends lie inside the spheres).
double EnterCapsule(const Segment& s, const D3& p0, const D3& p1, double radius, D3& normal) {
  double best = kNone;
  D3 touched;  // the point of the core segment nearest to the entry
  for (const D3* end : {&p0, &p1}) {
    double t = EnterSphere(s, *end, radius);
    if (t < best) {
      best = t;
      touched = *end;
    }
  }
  D3 u = p1 - p0;
  double ll = Dot(u, u);
  if (ll > 0) {
    D3 m = s.a - p0;
    double md = Dot(m, u), nd = Dot(s.d, u), dd = Dot(s.d, s.d);
    double qa = dd * ll - nd * nd;
    double qb = ll * Dot(m, s.d) - md * nd;
    double qc = ll * (Dot(m, m) - radius * radius) - md * md;
    double disc = qb * qb - qa * qc;
    if (qa > 1e-12 * dd * ll && disc >= 0 && qb < 0) {
      double t = (-qb - std::sqrt(disc)) / qa;
      double along = md + t * nd;  // axial position times ll
      if (t >= 0 && t <= 1 && t < best && along >= 0 && along <= ll) {
        best = t;
        touched = p0 + u * (along / ll);
      }
    }
  }
  if (best != kNone) normal = (s.At(best) - touched) * (1 / radius);
  return best;
}

D3 NearestOnSegment(const D3& p, const D3& p0, const D3& p1) {
  D3 u = p1 - p0;
  double ll = Dot(u, u);
  return p0 + u * (ll > 0 ? std::clamp(Dot(p - p0, u) / ll, 0.0, 1.0) : 0.0);
}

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
  Segment s{FromBt(pose.invXform(from)), FromBt(pose.getBasis().transpose() * (to - from))};
  D3 normal;
  double t = kNone;
  switch (shape.getShapeType()) {
    case BOX_SHAPE_PROXYTYPE: {
      auto& box = static_cast<const btBoxShape&>(shape);
      t = EnterRoundedBox(s, FromBt(box.getHalfExtentsWithMargin()), box.getMargin(), normal);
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
