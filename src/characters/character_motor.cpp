/*
 * Moves a character through its CharacterController, covering walking, sliding, jumping, falling,
 * ladders and moving platforms. A step turns input into velocity, adds gravity or a jump, carries
 * the body along with its platform, and then calls Move, during which OnControllerColliderHit
 * reports the ground. The velocity kept for the next step is measured from the distance really
 * covered. The grounded flag, the ground normal and the platform contact carry over between steps,
 * so the order inside UpdateFunction matters. With isEnabled off, a step applies the stance and
 * tests for ground with a ray, and moves nothing.
 */
#include "characters/character_motor.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/engine/time.h"
#include "platform/engine/world.h"

namespace kelto {

namespace {

// Compares the squared length, so a vector shorter than 0.00001 counts as zero. Callers use it to
// keep such vectors out of normalizing and division.
bool IsZero(const Vec3& v) {
  return SqrMagnitude(v) < 1e-10f;
}

Vec3 Horizontal(const Vec3& v) {
  return {v.x, 0, v.z};
}

// Spherical interpolation between two directions, t clamped to 0..1 (so a lean of 2 along the
// ground normal is the normal itself).
Vec3 SlerpDirection(const Vec3& from, const Vec3& to, float t) {
  t = Clamp01(t);
  Vec3 a = Normalized(from), b = Normalized(to);
  if (IsZero(a) || IsZero(b)) return from;
  float dot = Clamp(glm::dot(a, b), -1.0f, 1.0f);
  float angle = std::acos(dot);
  // For almost equal directions the sine nears zero and the divisions below would lose all
  // precision, so a straight blend stands in.
  if (angle < 1e-4f) return Lerp(from, to, t);
  float s = std::sin(angle);
  Vec3 direction = a * (std::sin((1 - t) * angle) / s) + b * (std::sin(t * angle) / s);
  float length = LerpF(Magnitude(from), Magnitude(to), t);
  return Normalized(direction) * length;
}

// The factors apply from right to left: scale, then rotation, then translation.
glm::mat4 LocalToWorld(const GameObject& object) {
  return glm::translate(glm::mat4(1.0f), object.Position()) * glm::mat4_cast(object.Rotation()) *
         glm::scale(glm::mat4(1.0f), object.LossyScale());
}

Vec3 MultiplyPoint(const glm::mat4& m, const Vec3& p) {
  return Vec3(m * glm::vec4(p, 1.0f));
}

}  // namespace

// The first cross product gives the axis to the side of the heading, and the second a vector that
// lies in the ground plane with the same heading. The speed is kept: (0, 0, 2) on a normal of (0,
// 0.8, -0.6) becomes (0, 1.2, 1.6), still 2 long.
Vec3 AdjustGroundVelocityToNormal(const Vec3& direction, const Vec3& groundNormal) {
  Vec3 sideways = glm::cross(Vector3::Up, direction);
  return Normalized(glm::cross(sideways, groundNormal)) * Magnitude(direction);
}

void CharacterMotorMovement::Describe(RecordBuilder<CharacterMotorMovement>& record) {
  record.Field("collisionFlags", &CharacterMotorMovement::collisionFlags)
      .Field("velocity", &CharacterMotorMovement::velocity)
      .Field("frameVelocity", &CharacterMotorMovement::frameVelocity)
      .Field("hitPoint", &CharacterMotorMovement::hitPoint)
      .Field("lastHitPoint", &CharacterMotorMovement::lastHitPoint);
}

void CharacterMotorJumping::Describe(RecordBuilder<CharacterMotorJumping>& record) {
  record.Field("enabled", &CharacterMotorJumping::enabled)
      .Field("baseHeight", &CharacterMotorJumping::baseHeight)
      .Field("extraHeight", &CharacterMotorJumping::extraHeight)
      .Field("perpAmount", &CharacterMotorJumping::perpAmount)
      .Field("steepPerpAmount", &CharacterMotorJumping::steepPerpAmount)
      .Field("jumping", &CharacterMotorJumping::jumping)
      .Field("holdingJumpButton", &CharacterMotorJumping::holdingJumpButton)
      .Field("lastStartTime", &CharacterMotorJumping::lastStartTime)
      .Field("lastButtonDownTime", &CharacterMotorJumping::lastButtonDownTime)
      .Field("jumpDir", &CharacterMotorJumping::jumpDir);
}

void CharacterMotorMovingPlatform::Describe(RecordBuilder<CharacterMotorMovingPlatform>& record) {
  // The rest is run-time state that level data has no say in.
  record.Field("enabled", &CharacterMotorMovingPlatform::enabled)
      .Field("movementTransfer", &CharacterMotorMovingPlatform::movementTransfer);
}

void CharacterMotorSliding::Describe(RecordBuilder<CharacterMotorSliding>& record) {
  record.Field("enabled", &CharacterMotorSliding::enabled)
      .Field("slidingSpeed", &CharacterMotorSliding::slidingSpeed)
      .Field("sidewaysControl", &CharacterMotorSliding::sidewaysControl)
      .Field("speedControl", &CharacterMotorSliding::speedControl);
}

void MotorPreset::Describe(RecordBuilder<MotorPreset>& record) {
  record.Field("Center", &MotorPreset::Center)
      .Field("Height", &MotorPreset::Height)
      .Field("Redius", &MotorPreset::Redius)
      .Field("FPSCamOffset", &MotorPreset::FPSCamOffset);
}

void CharacterMotor::Describe(TypeBuilder<CharacterMotor>& type) {
  type.Field("canControl", &CharacterMotor::canControl)
      .Field("isEnabled", &CharacterMotor::isEnabled)
      .Field("boostMults", &CharacterMotor::boostMults)
      .Field("maxForwardSpeed", &CharacterMotor::maxForwardSpeed)
      .Field("maxSidewaysSpeed", &CharacterMotor::maxSidewaysSpeed)
      .Field("maxBackwardsSpeed", &CharacterMotor::maxBackwardsSpeed)
      .Field("MotorPreset", &CharacterMotor::MotorPreset)
      .Field("MovementIndex", &CharacterMotor::MovementIndex)
      .Field("FreefallVelocity", &CharacterMotor::FreefallVelocity)
      .Field("useFixedUpdate", &CharacterMotor::useFixedUpdate)
      .Field("slopeSpeedMultiplier", &CharacterMotor::slopeSpeedMultiplier)
      .Field("maxGroundAcceleration", &CharacterMotor::maxGroundAcceleration)
      .Field("maxAirAcceleration", &CharacterMotor::maxAirAcceleration)
      .Field("gravity", &CharacterMotor::gravity)
      .Field("maxFallSpeed", &CharacterMotor::maxFallSpeed)
      .Field("inputMoveDirection", &CharacterMotor::inputMoveDirection)
      .Field("inputJump", &CharacterMotor::inputJump)
      .Field("climb", &CharacterMotor::climb)
      .Field("movement", &CharacterMotor::movement)
      .Field("jumping", &CharacterMotor::jumping)
      .Field("movingPlatform", &CharacterMotor::movingPlatform)
      .Field("sliding", &CharacterMotor::sliding)
      .Field("grounded", &CharacterMotor::grounded)
      .Field("groundNormal", &CharacterMotor::groundNormal)
      .Field("lastGroundNormal", &CharacterMotor::lastGroundNormal)
      .Field("controller", &CharacterMotor::controller)
      .Field("layerMask", &CharacterMotor::layerMask)
      .Field("ongroundtest", &CharacterMotor::ongroundtest);
}

void CharacterMotor::OnCreate() {
  if (!controller) controller = gameObject().GetComponent<CharacterController>();
}

CharacterController* CharacterMotor::Controller() const {
  return controller.Get();
}

float CharacterMotor::Now() const {
  return float(Clock().time);
}

void CharacterMotor::Reset() {
  inputJump = false;
  inputMoveDirection = Vector3::Zero;
}

// The climb flag lasts until the end of the next UpdateFunction, so a ladder has to call this
// again for every step. While it is set, that step leaves out gravity and jumping.
void CharacterMotor::Climb(float speed) {
  climb = true;
  const Time& clock = Clock();
  float dt = clock.inFixedStep ? clock.fixedDeltaTime : clock.deltaTime;
  Vec3 rise = Vector3::Up * (speed * dt);
  // Climbing up takes the character off the ground: the push-down that keeps a walker on the
  // ground would otherwise pull it back to the foot of the ladder on every step.
  if (speed > 0 && isEnabled) grounded = false;
  if (CharacterController* c = Controller(); c && c->IsActiveAndEnabled())
    c->Move(rise);
  else
    gameObject().Translate(rise);
}

// Clearing grounded lets an upward velocity survive: a grounded step would cut its y to 0 and push
// the character down.
void CharacterMotor::SetVelocity(const Vec3& velocity) {
  grounded = false;
  movement.velocity = velocity;
  movement.frameVelocity = Vector3::Zero;
  gameObject().SendMessage("OnExternalVelocity");
}

// The y of a unit normal is the cosine of the slope angle, so a smaller y means a steeper slope.
// With a limit of 45 degrees the bound is about 0.707, and a normal with y 0.6, about 53 degrees,
// is too steep. A zero normal counts as too steep as well.
bool CharacterMotor::TooSteep() const {
  CharacterController* c = Controller();
  float limit = c ? c->SlopeLimit : 45;
  return groundNormal.y <= std::cos(limit * Deg2Rad);
}

// Solves v * v = 2 * g * h for the take-off speed: height 0.8 under gravity 10 gives 4. The lower
// bound of 0 keeps a negative product out of the square root.
float CharacterMotor::CalculateJumpVerticalSpeed(float targetJumpHeight) const {
  return std::sqrt(std::max(0.0f, 2 * targetJumpHeight * gravity));
}

// Treats the speed limits as an ellipse around the character, with d in its local space, and
// returns the ellipse's radius towards d. With boostMults 1, forward 6 and sideways 4, m is 1.5;
// straight ahead gives 6, and the diagonal (1, 0, 1) about 4.7.
float CharacterMotor::MaxSpeedInDirection(const Vec3& d) const {
  if (IsZero(d) || maxSidewaysSpeed == 0) return 0;
  float forward = d.z > 0 ? maxForwardSpeed : maxBackwardsSpeed;
  float m = boostMults * (forward * boostMults / maxSidewaysSpeed);
  if (m == 0) return 0;
  Vec3 n = Normalized(Vec3(d.x, 0, d.z / m));
  return Magnitude(Vec3(n.x, 0, n.z * m)) * maxSidewaysSpeed * boostMults;
}

void CharacterMotor::OnFixedStep() {
  // Platform velocity is measured on the fixed step even when the motor itself moves per frame,
  // and before the move that may hand it to a jump.
  TrackPlatform(Clock().fixedDeltaTime);
  if (useFixedUpdate) UpdateFunction(Clock().fixedDeltaTime);
}

void CharacterMotor::OnFrame() {
  if (!useFixedUpdate) UpdateFunction(Clock().deltaTime);
}

void CharacterMotor::TrackPlatform(float dt) {
  if (!movingPlatform.enabled) return;
  GameObject* platform = movingPlatform.activePlatform.Get();
  if (!platform) {
    movingPlatform.platformVelocity = Vector3::Zero;
    return;
  }
  glm::mat4 now = LocalToWorld(*platform);
  // Measures the contact point rather than the platform's origin, so a turning platform counts
  // too. Just after a landing, lastMatrix dates from the moment of contact and not from the
  // previous fixed step; that first pass therefore reports zero and only stores a fresh matrix.
  if (!movingPlatform.newPlatform && dt > 0)
    movingPlatform.platformVelocity =
        (MultiplyPoint(now, movingPlatform.activeLocalPoint) -
         MultiplyPoint(movingPlatform.lastMatrix, movingPlatform.activeLocalPoint)) /
        dt;
  else
    movingPlatform.platformVelocity = Vector3::Zero;
  movingPlatform.lastMatrix = now;
  movingPlatform.newPlatform = false;
}

void CharacterMotor::ApplyStance() {
  CharacterController* c = Controller();
  if (!c || !c->IsActiveAndEnabled()) return;
  // An index outside the presets leaves the capsule as it is.
  if (MovementIndex < 0 || MovementIndex >= int(MotorPreset.size())) return;
  const kelto::MotorPreset& preset = MotorPreset[std::size_t(MovementIndex)];
  c->Height = preset.Height;
  c->Center = preset.Center;
  c->Radius = preset.Redius;
}

void CharacterMotor::UpdateRemoteGrounding() {
  grounded = false;
  CharacterController* c = Controller();
  if (!c) return;
  GameObject& self = gameObject();
  // The ray runs from just above the capsule's centre to StepOffset below its feet. With height 2
  // and step offset 0.3 it is 1.31 long and ends 0.3 under the soles.
  Vec3 origin = self.Position() + c->Center + Vector3::Up * 0.01f;
  float length = c->Height * 0.5f + c->StepOffset + 0.01f;
  // What the character may stand on: every layer its capsule collides with (terrain, buildings,
  // crates, vehicles), and `layerMask` besides.
  uint32_t mask = Physics::World().CollisionMaskOf(self.layer) | LayerBit(layerMask);
  // Every hit, not just the first: the ray starts inside the character's own capsule, which
  // must not hide the ground under it.
  for (const RaycastHit& hit :
       Physics::RaycastAll(origin, Vector3::Down, length, mask, QueryTriggers::Ignore)) {
    if (hit.root && hit.root != &self.Root()) {
      grounded = true;
      return;
    }
  }
}

Vec3 CharacterMotor::DesiredHorizontalVelocity() const {
  const GameObject& self = gameObject();
  // Forward, backward and sideways limits belong to the character's own axes, so the input is
  // turned into local space to find the limit and back into world space at the end.
  Vec3 local = self.InverseTransformDirection(inputMoveDirection);
  float maxSpeed = MaxSpeedInDirection(local);
  if (grounded) {
    // The slope is read from the last step's motion, positive when going up: a velocity of (0, 3,
    // 4) has a unit y of 0.6, about 37 degrees.
    float slope = std::asin(Clamp(Normalized(movement.velocity).y, -1, 1)) * Rad2Deg;
    maxSpeed *= slopeSpeedMultiplier.Evaluate(slope);
  }
  return self.TransformDirection(local * maxSpeed);
}

Vec3 CharacterMotor::ApplyInputVelocityChange(Vec3 velocity, float dt) {
  if (!canControl) inputMoveDirection = Vector3::Zero;

  Vec3 desired;
  if (grounded && TooSteep()) {
    // Slide down the slope; the input only steers.
    desired = Normalized(Horizontal(groundNormal));
    // Splits the input into its part along the downhill direction and the rest, so that each has
    // its own control factor. Input of length 1 straight uphill with speedControl 0.4 slows the
    // slide to 0.6 of slidingSpeed.
    Vec3 along = desired * glm::dot(inputMoveDirection, desired);
    desired = desired + along * sliding.speedControl +
              (inputMoveDirection - along) * sliding.sidewaysControl;
    desired *= sliding.slidingSpeed;
  } else {
    desired = DesiredHorizontalVelocity();
  }

  if (movingPlatform.enabled &&
      movingPlatform.movementTransfer == MovementTransferOnJump::PermaTransfer) {
    desired += movement.frameVelocity * 10.0f;
    desired.y = 0;
  }

  // On the ground the wanted velocity is tilted into the slope. In the air y is dropped, so the
  // acceleration limit below is spent on horizontal change alone; ApplyGravityAndJumping then
  // takes the vertical speed from movement.velocity.
  if (grounded)
    desired = AdjustGroundVelocityToNormal(desired, groundNormal);
  else
    velocity.y = 0;

  // A sharp turn first meets the wanted velocity halfway, so turning is not a long skid.
  if (!IsZero(desired) && !IsZero(velocity) &&
      glm::dot(Normalized(desired), Normalized(velocity)) < 0.9f)
    velocity = Lerp(velocity, desired, 0.5f);

  // Limits the change for this step: an acceleration of 30 over 0.02 s allows 0.6. In the air
  // without control no change is applied, and the character keeps its horizontal momentum.
  float maxChange = (grounded ? maxGroundAcceleration : maxAirAcceleration) * dt;
  Vec3 change = ClampMagnitude(desired - velocity, maxChange);
  if (grounded || canControl) velocity += change;
  if (grounded) velocity.y = std::min(velocity.y, 0.0f);
  return velocity;
}

Vec3 CharacterMotor::ApplyGravityAndJumping(Vec3 velocity, float dt) {
  float now = Now();
  // The value -100 means no press is remembered: it is negative, which lets the next press be
  // recorded, and it lies well outside the 0.2 s window. A button held down keeps the time of its
  // first press, so holding it through a long fall does not jump on landing.
  if (!inputJump || !canControl) {
    jumping.holdingJumpButton = false;
    jumping.lastButtonDownTime = -100;
  }
  // A press is remembered for 0.2 s, so one made just before landing still jumps.
  if (inputJump && jumping.lastButtonDownTime < 0 && canControl) jumping.lastButtonDownTime = now;

  if (grounded) {
    velocity.y = std::min(0.0f, velocity.y) - gravity * dt;
  } else {
    // Starts from the measured y of the last step, because ApplyInputVelocityChange has set the y
    // of this velocity to 0.
    velocity.y = movement.velocity.y - 2 * gravity * dt;
    // Holding the button gives back part of the pull for extraHeight divided by the take-off
    // speed: 2 / 4 is 0.5 s. The start time is set at take-off, so letting go early ends the boost
    // for that jump.
    if (jumping.jumping && jumping.holdingJumpButton &&
        now < jumping.lastStartTime +
                  jumping.extraHeight / CalculateJumpVerticalSpeed(jumping.baseHeight))
      velocity += jumping.jumpDir * gravity * dt;
    velocity.y = std::max(velocity.y, -maxFallSpeed);
  }

  if (grounded) {
    if (jumping.enabled && canControl && now - jumping.lastButtonDownTime < 0.2f) {
      // Must be cleared within this step: UpdateFunction pushes a grounded character down before
      // Move, which would work against the take-off.
      grounded = false;
      jumping.jumping = true;
      jumping.lastStartTime = now;
      jumping.lastButtonDownTime = -100;
      jumping.holdingJumpButton = true;
      jumping.jumpDir = SlerpDirection(Vector3::Up, groundNormal,
                                       TooSteep() ? jumping.steepPerpAmount : jumping.perpAmount);
      if (IsZero(jumping.jumpDir)) jumping.jumpDir = Vector3::Up;
      // Drops the gravity just added, so the take-off speed depends on the jump alone.
      velocity.y = 0;
      velocity += jumping.jumpDir * CalculateJumpVerticalSpeed(jumping.baseHeight);
      if (movingPlatform.enabled &&
          (movingPlatform.movementTransfer == MovementTransferOnJump::InitTransfer ||
           movingPlatform.movementTransfer == MovementTransferOnJump::PermaTransfer)) {
        movement.frameVelocity = movingPlatform.platformVelocity;
        velocity += movingPlatform.platformVelocity;
      }
      gameObject().SendMessage("OnJump");
    } else {
      jumping.holdingJumpButton = false;
    }
  }
  return velocity;
}

// PermaLocked keeps following the platform through the air; the other modes follow it only while
// grounded.
bool CharacterMotor::MoveWithPlatform() const {
  return movingPlatform.enabled &&
         (grounded || movingPlatform.movementTransfer == MovementTransferOnJump::PermaLocked) &&
         movingPlatform.activePlatform;
}

void CharacterMotor::UpdateFunction(float dt) {
  ApplyStance();
  if (!isEnabled) {
    UpdateRemoteGrounding();
    ongroundtest = false;
    climb = false;
    return;
  }
  CharacterController* c = Controller();
  // The step divides by dt to measure velocity, so a zero dt has to leave before that.
  if (!c || !c->IsActiveAndEnabled() || dt <= 0) {
    ongroundtest = false;
    climb = false;
    return;
  }
  GameObject& self = gameObject();

  Vec3 velocity = movement.velocity;
  velocity = ApplyInputVelocityChange(velocity, dt);
  if (!climb) velocity = ApplyGravityAndJumping(velocity, dt);

  // Follow the platform under the character: its displacement of the contact point since the
  // last step, and its turn about the vertical.
  if (MoveWithPlatform()) {
    GameObject& platform = *movingPlatform.activePlatform.Get();
    Vec3 newGlobalPoint = platform.TransformPoint(movingPlatform.activeLocalPoint);
    Vec3 moveDistance = newGlobalPoint - movingPlatform.activeGlobalPoint;
    if (!IsZero(moveDistance)) c->Move(moveDistance);
    Quat newGlobalRotation = platform.Rotation() * movingPlatform.activeLocalRotation;
    Quat rotationDiff = newGlobalRotation * glm::inverse(movingPlatform.activeGlobalRotation);
    // Only the turn about the vertical is passed on, so a tilting platform does not tilt the
    // character.
    float yaw = EulerAngles(rotationDiff).y;
    if (yaw != 0) self.Rotate({0, yaw, 0});
  }

  // Taken after the platform has carried the character, so that ride is not measured as the
  // character's own velocity.
  Vec3 lastPosition = self.Position();
  Vec3 offset = velocity * dt;
  // Keeps a walker on the ground down steps and slopes: at least the step offset, more when
  // moving fast.
  float pushDown = std::max(c->StepOffset, Magnitude(Horizontal(offset)));
  if (grounded) offset -= Vector3::Up * pushDown;

  // On a ladder, backing away while off the ground does not move the character off it.
  if (climb && glm::dot(self.Forward(), Normalized(velocity)) < 0 && !ongroundtest) {
    offset.x = 0;
    offset.z = 0;
  }

  // Both must be empty before Move, because the hit callback keeps the most upright normal it has
  // seen and an old one would win over the new ground.
  movingPlatform.hitPlatform.Reset();
  groundNormal = Vector3::Zero;
  movement.collisionFlags = c->Move(offset);
  movement.lastHitPoint = movement.hitPoint;
  lastGroundNormal = groundNormal;

  // If nothing was hit, activePlatform stays as it was, which lets a PermaLocked jump go on
  // following it.
  if (movingPlatform.enabled && movingPlatform.activePlatform != movingPlatform.hitPlatform) {
    if (GameObject* hit = movingPlatform.hitPlatform.Get()) {
      movingPlatform.activePlatform = hit;
      movingPlatform.lastMatrix = LocalToWorld(*hit);
      movingPlatform.newPlatform = true;
    }
  }

  // The velocity the move achieved, without the sideways speed-ups of sliding along walls.
  Vec3 oldHVelocity = Horizontal(velocity);
  movement.velocity = (self.Position() - lastPosition) / dt;
  Vec3 newHVelocity = Horizontal(movement.velocity);
  if (IsZero(oldHVelocity)) {
    movement.velocity = Vec3(0, movement.velocity.y, 0);
  } else {
    // Keeps the share of the wanted horizontal motion that was achieved: wanting (4, 0, 0) and
    // getting (2, 0, 1) gives 8 / 16 = 0.5, hence (2, 0, 0). The clamp prevents both a reversal
    // and a gain in speed.
    float projected = glm::dot(newHVelocity, oldHVelocity) / SqrMagnitude(oldHVelocity);
    movement.velocity = oldHVelocity * Clamp01(projected) + Vector3::Up * movement.velocity.y;
  }
  // The push-down is part of the measured distance: 0.3 in 0.02 s reads as -15. Putting back the
  // intended y keeps it from building up as falling speed.
  if (movement.velocity.y < velocity.y - 0.001f) {
    if (movement.velocity.y < 0)
      movement.velocity.y = velocity.y;  // collisions never make the character fall faster
    else
      jumping.holdingJumpButton = false;  // hit a ceiling
  }

  // A jump has already cleared grounded, so OnFall is sent for ground lost in other ways, such as
  // walking off an edge. Platform velocity is added here, after the measuring above, which would
  // otherwise overwrite it.
  if (grounded && !IsGroundedTest()) {
    grounded = false;
    if (movingPlatform.enabled &&
        (movingPlatform.movementTransfer == MovementTransferOnJump::InitTransfer ||
         movingPlatform.movementTransfer == MovementTransferOnJump::PermaTransfer)) {
      movement.frameVelocity = movingPlatform.platformVelocity;
      movement.velocity += movingPlatform.platformVelocity;
    }
    self.SendMessage("OnFall");
    // Undo the push-down that found no ground.
    self.Translate(Vector3::Up * pushDown);
  } else if (!grounded && IsGroundedTest()) {
    grounded = true;
    jumping.jumping = false;
    self.SendMessage("OnLand");
  }

  if (MoveWithPlatform()) {
    GameObject& platform = *movingPlatform.activePlatform.Get();
    // The contact point is the centre of the capsule's lower sphere: center y 1, height 2 and
    // radius 0.4 put it 0.4 above the position. It is stored after all the moves, in world and
    // platform space, so the next step can see how far the platform has gone.
    movingPlatform.activeGlobalPoint =
        self.Position() + Vector3::Up * (c->Center.y - c->Height * 0.5f + c->Radius);
    movingPlatform.activeLocalPoint =
        platform.InverseTransformPoint(movingPlatform.activeGlobalPoint);
    movingPlatform.activeGlobalRotation = self.Rotation();
    movingPlatform.activeLocalRotation =
        glm::inverse(platform.Rotation()) * movingPlatform.activeGlobalRotation;
  }

  ongroundtest = false;
  climb = false;
}

Vec3 CharacterMotor::SurfaceNormal(const ControllerColliderHit& hit) const {
  CharacterController* c = Controller();
  if (!c || hit.normal.y >= std::cos(c->SlopeLimit * Deg2Rad)) return hit.normal;
  // The capsule's round bottom meets the edge of a step with a normal that leans towards it;
  // what it stands on is the face beyond the edge. Probe that face just past the contact.
  GameObject& self = gameObject();
  // The probe starts 0.02 outwards from the contact and 0.05 above it, and its length of 0.15
  // reaches 0.1 below the contact.
  Vec3 out = Normalized(Horizontal(hit.point - (self.Position() + c->Center))) * 0.02f;
  Vec3 from = hit.point + out + Vec3(0, 0.05f, 0);
  uint32_t mask = Physics::World().CollisionMaskOf(self.layer);
  for (const RaycastHit& face :
       Physics::RaycastAll(from, Vector3::Down, 0.15f, mask, QueryTriggers::Ignore)) {
    if (face.root == &self.Root()) continue;
    // The first face that is not the character's own decides, and it replaces the contact normal
    // only when it is more upright.
    return face.normal.y > hit.normal.y ? face.normal : hit.normal;
  }
  return hit.normal;
}

void CharacterMotor::OnControllerColliderHit(const ControllerColliderHit& hit) {
  // Only contacts met while moving down count as ground.
  if (hit.moveDirection.y >= 0) return;
  Vec3 normal = SurfaceNormal(hit);
  if (normal.y <= 0 || normal.y <= groundNormal.y) return;
  // A contact within about 0.03 of the previous one keeps the previous normal, if there was one,
  // so small differences at the same spot do not change the slope.
  if (SqrMagnitude(hit.point - movement.lastHitPoint) > 0.001f || IsZero(lastGroundNormal))
    groundNormal = normal;
  else
    groundNormal = lastGroundNormal;
  movingPlatform.hitPlatform = hit.gameObject;
  movement.hitPoint = hit.point;
  // Touching ground ends the platform velocity carried over from a jump or fall.
  movement.frameVelocity = Vector3::Zero;
  // A downward Climb that reaches the floor sets this before the step's ladder test, which then
  // lets the character back away.
  ongroundtest = true;
}

}  // namespace kelto
