#pragma once
// Private to platform/physics: the double-precision vector helpers and the closed-form entry
// tests (a moving point against spheres and capsules) that the ray tests (ray_shapes) and the
// controller's terrain sweeps (sweep_shapes) are built from.
#include <LinearMath/btVector3.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kelto::physics_detail {

struct D3 {
  double x = 0, y = 0, z = 0;
  double& operator[](int i) { return i == 0 ? x : i == 1 ? y : z; }
  double operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }
};
inline D3 operator+(const D3& a, const D3& b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline D3 operator-(const D3& a, const D3& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline D3 operator*(const D3& a, double s) {
  return {a.x * s, a.y * s, a.z * s};
}
inline double Dot(const D3& a, const D3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline D3 D3Of(const btVector3& v) {
  return {v.x(), v.y(), v.z()};
}

inline constexpr double kNone = std::numeric_limits<double>::infinity();

// The segment a + t·d, t in [0, 1], in the shape's frame.
struct Segment {
  D3 a, d;
  D3 At(double t) const { return a + d * t; }
};

// Entry of the segment into a sphere it starts outside of; kNone when it never enters.
inline double EnterSphere(const Segment& s, const D3& centre, double radius) {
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
inline double EnterCapsule(const Segment& s, const D3& p0, const D3& p1, double radius, D3& normal) {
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

inline D3 NearestOnSegment(const D3& p, const D3& p0, const D3& p1) {
  D3 u = p1 - p0;
  double ll = Dot(u, u);
  return p0 + u * (ll > 0 ? std::clamp(Dot(p - p0, u) / ll, 0.0, 1.0) : 0.0);
}

inline D3 Cross(const D3& a, const D3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline btVector3 ToBtVector(const D3& v) {
  return {btScalar(v.x), btScalar(v.y), btScalar(v.z)};
}

}  // namespace kelto::physics_detail
