#pragma once
// Private to platform/physics: closed-form ray tests for the convex primitives our colliders
// build (boxes, spheres, capsules), used by the queries instead of Bullet's general convex cast.
//
// They answer for the same solid the general cast sees. Bullet's narrow phase treats a convex
// shape as its core (the shape shrunk by its collision margin) swept by a sphere of the margin's
// radius: exact for spheres and capsules (the margin is their radius), and for a box a box of the
// full half extents whose edges and corners are rounded by the margin (0.04 by default; thin
// boxes get less, see BuildShape). So a ray grazing a box edge within the rounding misses, and
// one hitting the rounding gets the rounding's normal, as with the general cast.
//
// A ray that starts inside the solid is answered as the general cast answers it. Deep inside (in a
// box's core, which is all of it but a skin as thick as the margin, or exactly on a sphere's
// centre or a capsule's axis) it reports nothing: a shot fired from inside a crate leaves it
// unhindered. In the skin (for spheres and capsules that is all the rest of the inside) it hits
// at distance 0 when it heads inward, with the normal pointing from the core to the start, and
// reports nothing when it heads out: a muzzle pressed a little into a wall still hits the wall,
// and a ray leaving a surface it starts on does not hit it.
#include <BulletCollision/CollisionShapes/btCollisionShape.h>
#include <LinearMath/btTransform.h>

namespace kelto::physics_detail {

struct PrimitiveRayHit {
  btScalar fraction = 1;  // along the segment from..to, 0..1
  btVector3 normal{0, 0, 0};  // world space, unit, pointing out of the shape
};

enum class PrimitiveRay {
  Miss,
  Hit,
  Unsupported,  // not a primitive these tests cover (meshes, terrains, compounds, scaled shapes)
};

// Box, sphere or capsule without local scaling: the shapes RayTestPrimitive answers.
bool IsRayTestPrimitive(const btCollisionShape& shape);

// Casts the segment from..to (world space) against `shape` placed at `pose`.
PrimitiveRay RayTestPrimitive(const btCollisionShape& shape, const btTransform& pose,
                              const btVector3& from, const btVector3& to, PrimitiveRayHit& hit);

}  // namespace kelto::physics_detail
