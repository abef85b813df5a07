#pragma once
// A capsule character controller: an upright capsule moved by explicit offsets that collides
// with and slides along the world, without being pushed by it (collide and slide).
//
// Move(offset) runs three passes, each a series of capsule sweeps against every collider that
// collides with the controller's layer (triggers and the controller's own hierarchy, such as
// hit boxes on its body, never block it):
//   up    the upward part of the offset, stopped by ceilings;
//   side  the horizontal part, sliding along what it meets; a surface steeper than SlopeLimit
//         counts as a wall, so steep slopes are not climbed. When something no higher than
//         StepOffset above the capsule's bottom blocks it, the pass is walked again lifted by
//         StepOffset (so such steps are climbed);
//   down  the downward part plus what the up pass added; walkable ground (no steeper than
//         SlopeLimit) stops it, steeper ground makes the capsule slide down along it.
// The capsule keeps SkinWidth between itself and what it touches. Before moving it pushes itself
// out of anything it overlaps (after a teleport, or when something moved into it).
//
// Each contact of a move is reported to the PhysicsListener components of the controller's
// object (OnControllerColliderHit), in the order met, once the capsule has reached its new
// position and before Move returns. The returned flags say which part of the
// capsule touched something: Below (the lower cap), Above (the upper cap), Sides (between).
// IsGrounded is Below of the last move; Velocity is the last move's displacement over the time
// step it ran in (the fixed step inside fixed-step hooks, else the frame time).
//
// Units: metres, degrees. Height is the capsule's full height (caps included; at least twice the
// radius); Center is local to the object, unrotated and unscaled (the capsule stays upright).
// Height, Radius and Center may change at any time; the new capsule is used from the next move.
// A non-finite offset is logged once and ignored.
//
// At rest: a move straight down that leaves the capsule where it stood on ground (a character
// standing still, pressed onto the floor each step) is remembered, and the same move again,
// while neither the capsule nor any collider it touched has moved, been switched off or changed
// shape, repeats its result and its contact reports without sweeping. Every tenth such move
// sweeps all the same, for what may have come into the capsule meanwhile.
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/physics/collider.h"
#include "platform/physics/physics.h"

namespace kelto {

enum CollisionFlags : uint32_t {
  kCollidedNone = 0,
  kCollidedSides = 1,
  kCollidedAbove = 2,
  kCollidedBelow = 4,
};

class CharacterController : public Collider {
  KELTO_COMPONENT(CharacterController, Collider)
 public:
  static void Describe(TypeBuilder<CharacterController>& type);

  float Radius = 0.5f;
  float Height = 2;
  float SlopeLimit = 45;
  float StepOffset = 0.3f;
  float SkinWidth = 0.08f;
  float MinMoveDistance = 0.001f;  // shorter moves do not move (they still report grounding)

  uint32_t Move(const Vec3& offset);

  bool IsGrounded() const { return (collisionFlags & kCollidedBelow) != 0; }
  uint32_t Flags() const { return collisionFlags; }
  Vec3 Velocity() const { return velocity; }
  // Bottom and top of the capsule's straight part (the centres of its caps), world space.
  void CapCentres(Vec3& bottom, Vec3& top) const;

  ShapeKind Kind() const override { return ShapeKind::Controller; }
  void AppendTriangles(std::vector<Vec3>& vertices, std::vector<int>& indices) const override;
  uint64_t ShapeHash() const override;
  float EffectiveRadius() const;
  float EffectiveHeight() const;

 protected:
  bool Valid(PhysicsWorld& physics) const override;

 private:
  uint32_t collisionFlags = kCollidedNone;
  Vec3 velocity{0, 0, 0};
  Vec3 lastEnd{NAN, NAN, NAN};  // where the last move left the object
  bool stuck = false;           // the last move met something it started inside

  // The last move at rest (see the banner), repeated while its contacts stay as they were.
  struct RestContact {
    Handle<Collider> collider;
    uint64_t shapeHash = 0;
    ControllerColliderHit hit;
  };
  bool RepeatsRest(const Vec3& offset) const;
  std::vector<RestContact> rest;
  Vec3 restOffset{0, 0, 0};
  uint64_t restClock = 0;  // the transform clock when the rest move ended
  uint64_t restShape = 0;  // this capsule's shape then
  int restLayer = -1;
  int restRepeats = 0;

  // The object's components when its contact listeners were last looked for, and those.
  std::vector<ObjectId> scannedComponents;
  std::vector<Handle<Component>> listeners;
};

}  // namespace kelto
