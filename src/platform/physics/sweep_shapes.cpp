// Closed-form capsule sweeps against triangles (see internal/sweep_shapes.h).
//
// In double precision, relative to the triangle's first vertex. Every candidate feature pair is
// tested for where it starts (distance at fraction 0) and where it first comes within the radius;
// the nearest feature at the start decides a start inside, the earliest entry decides otherwise.
#include "platform/physics/internal/sweep_shapes.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/internal/closed_form.h"

namespace kelto::physics_detail {

namespace {

struct Best {
  double start = kNone;  // smallest distance of a feature pair at fraction 0, when below the radius
  D3 startNormal, startPoint;
  double t = kNone;  // earliest entry
  D3 normal, point;

  void Started(double distance, const D3& n, const D3& p) {
    if (distance < start) {
      start = distance;
      startNormal = n;
      startPoint = p;
    }
  }
  void Entered(double at, const D3& n, const D3& p) {
    if (at < t) {
      t = at;
      normal = n;
      point = p;
    }
  }
};

// Barycentric inside test of a point in the triangle's plane (with a little slack, so that a
// contact on an edge is not lost between the face and the edge tests).
bool InTriangle(const D3& p, const D3 v[3], const D3& n) {
  for (int i = 0; i < 3; ++i) {
    D3 e = v[(i + 1) % 3] - v[i];
    if (Dot(Cross(e, p - v[i]), n) < -1e-12 * Dot(e, e)) return false;
  }
  return true;
}

}  // namespace

bool SweepCapsuleTriangle(const btVector3& p0, const btVector3& p1, btScalar radius,
                          const btVector3& motion, const btVector3* triangle,
                          TriangleSweepHit& hit) {
  const D3 origin = D3Of(triangle[0]);
  const D3 v[3] = {D3{}, D3Of(triangle[1]) - origin, D3Of(triangle[2]) - origin};
  const D3 ends[2] = {D3Of(p0) - origin, D3Of(p1) - origin};
  const D3 d = D3Of(motion);
  const double r = radius;
  D3 n = Cross(v[1], v[2]);
  double nn = Dot(n, n);
  if (!(nn > 0) || !(r > 0)) return false;
  n = n * (1 / std::sqrt(nn));
  Best best;

  // The core cutting the face: no contact direction to report.
  double h0 = Dot(ends[0] - v[0], n), h1 = Dot(ends[1] - v[0], n);
  if ((h0 <= 0 && h1 >= 0) || (h0 >= 0 && h1 <= 0)) {
    double span = h0 - h1;
    D3 cut = span != 0 ? ends[0] + (ends[1] - ends[0]) * (h0 / span) : ends[0];
    if (InTriangle(cut, v, n)) return false;
  }

  // Both ends outside the radius on one side: no part of the capsule comes within the radius of
  // the triangle before its nearer end does of the plane (the triangle lies in it). So when that
  // end meets the plane inside the triangle, that is the first contact, no edge or vertex needs
  // a test, and when it never meets the plane during the sweep nothing does.
  if (h0 * h1 > 0 && std::abs(h0) >= r && std::abs(h1) >= r) {
    const int e = std::abs(h1) < std::abs(h0) ? 1 : 0;
    const double h = e == 0 ? h0 : h1, side = h > 0 ? 1 : -1, dn = Dot(d, n);
    if (side * dn >= 0) return false;
    const double t = (side * r - h) / dn;
    if (t > 1) return false;
    const D3 at = ends[e] + d * t - n * (side * r);
    if (InTriangle(at, v, n)) {
      hit.fraction = btScalar(t);
      hit.normal = ToBtVector(n * side);
      hit.point = ToBtVector(at + origin);
      return true;
    }
  }

  const D3 axis = ends[1] - ends[0];
  const bool point = Dot(axis, axis) == 0;
  for (int e = 0; e < (point ? 1 : 2); ++e) {
    const D3& c = ends[e];
    // An end sphere on the face.
    double h = Dot(c - v[0], n), dn = Dot(d, n);
    double side = h >= 0 ? 1 : -1;
    if (std::abs(h) < r && InTriangle(c - n * h, v, n))
      best.Started(std::abs(h), n * side, c - n * h);
    if (std::abs(h) >= r && side * dn < 0) {
      double t = (side * r - h) / dn;
      D3 at = c + d * t - n * (side * r);
      if (t <= 1 && InTriangle(at, v, n)) best.Entered(std::max(t, 0.0), n * side, at);
    }
    // An end sphere on an edge or a vertex.
    for (int i = 0; i < 3; ++i) {
      const D3 &a = v[i], &b = v[(i + 1) % 3];
      D3 nearest = NearestOnSegment(c, a, b), off = c - nearest;
      double dist = std::sqrt(Dot(off, off));
      if (dist < r) {
        if (dist > 0) best.Started(dist, off * (1 / dist), nearest);
        continue;
      }
      D3 normal;
      double t = EnterCapsule({c, d}, a, b, r, normal);
      if (t != kNone) best.Entered(t, normal, c + d * t - normal * r);
    }
  }

  if (!point) {
    // A vertex on the capsule's side: the vertex moving by −motion against the capsule.
    for (const D3& corner : v) {
      D3 nearest = NearestOnSegment(corner, ends[0], ends[1]), off = nearest - corner;
      double dist = std::sqrt(Dot(off, off));
      if (dist < r) {
        if (dist > 0) best.Started(dist, off * (1 / dist), corner);
        continue;
      }
      D3 outward;
      double t = EnterCapsule({corner, d * -1}, ends[0], ends[1], r, outward);
      if (t != kNone) best.Entered(t, outward * -1, corner);
    }
    // The capsule's side crossing an edge: the two lines come within the radius along their
    // common normal, at points inside both segments.
    for (int i = 0; i < 3; ++i) {
      const D3 &a = v[i], u = v[(i + 1) % 3] - v[i];
      D3 m = Cross(u, axis);
      double mm = Dot(m, m);
      if (mm <= 1e-12 * Dot(u, u) * Dot(axis, axis)) continue;  // parallel: the ends cover it
      m = m * (1 / std::sqrt(mm));
      double g = Dot(ends[0] - a, m), gd = Dot(d, m);
      double side = g >= 0 ? 1 : -1;
      // Where on both segments the lines are nearest, with the capsule moved by t·motion.
      auto params = [&](double t, double& alpha, double& beta) {
        D3 w = ends[0] + d * t - a;
        double uu = Dot(u, u), uw = Dot(u, axis), ww = Dot(axis, axis);
        double pu = Dot(w, u), pw = Dot(w, axis);
        double det = uu * ww - uw * uw;
        alpha = (pu * ww - pw * uw) / det;
        beta = (pu * uw - pw * uu) / det;
      };
      double alpha, beta;
      if (std::abs(g) < r) {
        params(0, alpha, beta);
        if (alpha >= 0 && alpha <= 1 && beta >= 0 && beta <= 1 && g != 0)
          best.Started(std::abs(g), m * side, a + u * alpha);
        continue;
      }
      if (side * gd >= 0) continue;
      double t = (side * r - g) / gd;
      if (t > 1) continue;
      params(t, alpha, beta);
      if (alpha >= 0 && alpha <= 1 && beta >= 0 && beta <= 1)
        best.Entered(std::max(t, 0.0), m * side, a + u * alpha);
    }
  }

  if (best.start != kNone) {
    // Already within the radius: the nearest feature pair says which way is in.
    if (Dot(best.startNormal, d) >= 0) return false;
    hit.fraction = 0;
    hit.normal = ToBtVector(best.startNormal);
    hit.point = ToBtVector(best.startPoint + origin);
    return true;
  }
  if (best.t == kNone || best.t > 1) return false;
  hit.fraction = btScalar(best.t);
  hit.normal = ToBtVector(best.normal);
  hit.point = ToBtVector(best.point + origin);
  return true;
}

}  // namespace kelto::physics_detail
