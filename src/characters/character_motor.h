#pragma once
// The character motor: walking, sprinting, sliding down steep ground, jumping (with a longer
// jump while the button is held), falling, riding moving platforms and climbing, on top of the
// capsule character controller.
//
// Where it runs: the full simulation runs only where `isEnabled` is set, which the character
// writes every frame (true on the peer that controls it: the owner, or the master client for
// bots). Elsewhere the motor only keeps `grounded` for the animation, from a short ray cast down
// from the capsule's centre against what the character can stand on: every layer its own layer
// collides with, and the layer `layerMask`.
//
// When: every physics step while `useFixedUpdate` (the default), else every frame; the step
// time is the fixed step or the frame time accordingly. Moving platforms are tracked in the same
// physics step, just before the motor step.
//
// Units: metres, seconds, degrees. Gravity is applied twice while airborne (the fall
// accelerates at 2 × `gravity`); the held jump button cancels one of the two for as long as a
// jump of `extraHeight` would take at the launch speed of `baseHeight`.
//
// Messages sent to the character's object, none of which needs a receiver: "OnJump" (a jump
// starts), "OnFall" (the ground was left without jumping), "OnLand", "OnExternalVelocity".
#include <cstdint>
#include <limits>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/curve.h"
#include "platform/engine/game_object.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/physics.h"

namespace kelto {

// What a moving platform hands on to a character that jumps or falls off it.
enum class MovementTransferOnJump : int {
  None = 0,           // nothing: the character keeps only its own velocity
  InitTransfer = 1,   // the platform's velocity when leaving it, kept until landing
  PermaTransfer = 2,  // as InitTransfer, and the desired velocity follows it in the air
  PermaLocked = 3,    // the character keeps following the platform even in the air
};
template <>
struct EnumNames<MovementTransferOnJump> {
  static constexpr std::pair<std::string_view, MovementTransferOnJump> values[] = {
      {"None", MovementTransferOnJump::None},
      {"InitTransfer", MovementTransferOnJump::InitTransfer},
      {"PermaTransfer", MovementTransferOnJump::PermaTransfer},
      {"PermaLocked", MovementTransferOnJump::PermaLocked}};
};

struct CharacterMotorMovement {
  static void Describe(RecordBuilder<CharacterMotorMovement>& record);
  uint32_t collisionFlags = kCollidedNone;  // of the last move: sides, above, below
  Vec3 velocity{0, 0, 0};
  Vec3 frameVelocity{0, 0, 0};  // inherited from a platform
  Vec3 hitPoint{0, 0, 0};
  Vec3 lastHitPoint{std::numeric_limits<float>::infinity(), 0, 0};
};

struct CharacterMotorJumping {
  static void Describe(RecordBuilder<CharacterMotorJumping>& record);
  bool enabled = true;
  float baseHeight = 1.6f;       // height of a tap
  float extraHeight = 1.6f;      // added while the button is held (see the banner)
  float perpAmount = 2.0f;       // how far the jump leans along the ground normal
  float steepPerpAmount = 1.5f;  // the same on ground too steep to walk
  bool jumping = false;
  bool holdingJumpButton = false;
  float lastStartTime = 0;
  float lastButtonDownTime = -100;
  Vec3 jumpDir{0, 1, 0};
};

struct CharacterMotorMovingPlatform {
  static void Describe(RecordBuilder<CharacterMotorMovingPlatform>& record);
  bool enabled = true;
  MovementTransferOnJump movementTransfer = MovementTransferOnJump::PermaTransfer;
  Handle<GameObject> hitPlatform;  // met by this step's move
  Handle<GameObject> activePlatform;
  Vec3 activeLocalPoint{0, 0, 0};  // the capsule's bottom in the platform's space
  Vec3 activeGlobalPoint{0, 0, 0};
  Quat activeLocalRotation = QuatIdentity;
  Quat activeGlobalRotation = QuatIdentity;
  glm::mat4 lastMatrix{1.0f};  // the platform's local-to-world matrix at the last physics step
  Vec3 platformVelocity{0, 0, 0};
  bool newPlatform = false;
};

struct CharacterMotorSliding {
  static void Describe(RecordBuilder<CharacterMotorSliding>& record);
  bool enabled = true;
  float slidingSpeed = 15;
  float sidewaysControl = 1;  // share of the input across the slide
  float speedControl = 0.4f;  // share of the input along the slide
};

// The capsule of one stance (stand, crouch, prone).
struct MotorPreset {
  static void Describe(RecordBuilder<MotorPreset>& record);
  Vec3 Center{0, 0.9f, 0};
  float Height = 1.8f;
  float Redius = 0.3f;            // the capsule's radius
  Vec3 FPSCamOffset{0, 1.5f, 0};  // where the first-person camera sits in this stance
};

class CharacterMotor : public Component, public PhysicsListener {
  KELTO_COMPONENT(CharacterMotor, Component)
 public:
  static void Describe(TypeBuilder<CharacterMotor>& type);

  bool canControl = true;  // false: the input direction is zeroed every step
  bool isEnabled = true;   // full simulation on this peer (see the banner)
  float boostMults = 1;    // speed multiplier; the controller decays it towards 1
  float maxForwardSpeed = 5;
  float maxSidewaysSpeed = 5;
  float maxBackwardsSpeed = 5;
  std::vector<kelto::MotorPreset> MotorPreset{kelto::MotorPreset{}};
  int MovementIndex = 0;        // stance, copied from the character every frame
  float FreefallVelocity = -5;  // an airborne character slower than this is falling
  bool useFixedUpdate = true;
  // Speed factor over the slope of the movement, in degrees (uphill positive).
  AnimationCurve slopeSpeedMultiplier{{{-90, 1}, {0, 1}, {90, 0}}};
  float maxGroundAcceleration = 30;
  float maxAirAcceleration = 20;
  float gravity = 10;
  float maxFallSpeed = 20;
  Vec3 inputMoveDirection{0, 0, 0};  // world space, length at most 1 (the character's Move)
  bool inputJump = false;
  bool climb = false;  // a climb request arrived since the last step
  CharacterMotorMovement movement;
  CharacterMotorJumping jumping;
  CharacterMotorMovingPlatform movingPlatform;
  CharacterMotorSliding sliding;
  bool grounded = true;
  Vec3 groundNormal{0, 0, 0};  // zero while airborne
  Vec3 lastGroundNormal{0, 0, 0};
  Handle<CharacterController> controller;  // found on creation when not set
  int layerMask = 8;                       // one more layer the remote ground probe sees
  bool ongroundtest = false;               // this step's move touched walkable ground

  void OnCreate() override;
  void OnFixedStep() override;
  void OnFrame() override;
  // Each contact of the controller's move: a contact below the moving capsule, more upward
  // than any seen in this move, becomes the ground (at a step's edge, the face beyond it).
  void OnControllerColliderHit(const ControllerColliderHit& hit) override;

  // Clears pending input (the character is hidden or shown).
  void Reset();
  // A ladder holds the character: no gravity this step, and the object rises by speed × the
  // step time (through the controller, so ceilings and floors still stop it).
  void Climb(float speed);
  // Imposes a velocity from outside (an explosion, a vehicle's exit); leaves the ground.
  void SetVelocity(const Vec3& velocity);

  bool IsGrounded() const { return grounded; }
  bool IsGroundedTest() const { return groundNormal.y > 0.01f; }
  bool IsFalling() const { return movement.velocity.y < FreefallVelocity && !grounded; }
  bool IsJumping() const { return jumping.jumping; }
  // Standing on ground steeper than the controller's slope limit.
  bool TooSteep() const;
  // The top speed for a direction in the character's local frame (an ellipse through the
  // forward, sideways and backwards speeds, scaled by the boost).
  float MaxSpeedInDirection(const Vec3& desiredMovementDirection) const;
  // Launch speed of a jump reaching `targetJumpHeight` under `gravity`.
  float CalculateJumpVerticalSpeed(float targetJumpHeight) const;

 private:
  // One simulation step of `dt` seconds.
  void UpdateFunction(float dt);
  void ApplyStance();
  void UpdateRemoteGrounding();
  void TrackPlatform(float dt);
  Vec3 ApplyInputVelocityChange(Vec3 velocity, float dt);
  Vec3 ApplyGravityAndJumping(Vec3 velocity, float dt);
  Vec3 DesiredHorizontalVelocity() const;
  bool MoveWithPlatform() const;
  CharacterController* Controller() const;
  // The normal of the ground a contact stands for (see the definition).
  Vec3 SurfaceNormal(const ControllerColliderHit& hit) const;
  float Now() const;
};

// Direction `direction` turned so that it runs along the surface with normal `groundNormal`,
// keeping its length.
Vec3 AdjustGroundVelocityToNormal(const Vec3& direction, const Vec3& groundNormal);

}  // namespace kelto
