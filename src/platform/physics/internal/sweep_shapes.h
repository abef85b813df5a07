#pragma once
// Private to platform/physics: the closed-form sweep of a capsule (or a sphere: a capsule whose
// core is a point) against one triangle, which the character controller runs over the terrain's
// triangles instead of a GJK cast per triangle.
//
// The capsule is the core segment p0..p1 rounded by `radius`; it moves by `motion` (fraction 0 at
// the start, 1 at the end). The triangle is solid with no margin. The first contact is the
// earliest of the contacts between the capsule's features and the triangle's: an end sphere
// with the face, an end sphere with an edge (or a vertex), a vertex with the capsule's side, and
// the side crossing an edge. The answer is exact, where the GJK cast stops within a millimetre of
// the contact.
//
// A capsule that starts within `radius` of the triangle touches it at once (fraction 0) when it
// heads towards it and leaves unhindered when it heads away; one whose core already cuts the
// triangle reports nothing (no direction to push it; the controller's overlap recovery deals
// with it).
#include <LinearMath/btVector3.h>

namespace kelto::physics_detail {

struct TriangleSweepHit {
  btScalar fraction = 1;
  btVector3 normal{0, 0, 0};  // unit, from the triangle towards the capsule
  btVector3 point{0, 0, 0};   // the contact on the triangle
};

// True when the capsule meets the triangle at a fraction in [0, 1] while heading into it.
bool SweepCapsuleTriangle(const btVector3& p0, const btVector3& p1, btScalar radius,
                          const btVector3& motion, const btVector3* triangle,
                          TriangleSweepHit& hit);

}  // namespace kelto::physics_detail
