// The character's per-frame work: the name label, the send rate choice, the motor link, the
// change detector, the rate-limited transform send, the interpolation on the peers that do not
// control the character, and the move animation.
#include <cmath>

#include "ai/ai_manager.h"
#include "characters/character_system.h"
#include "characters/character_transforms.h"
#include "characters/text3d.h"
#include "core/kelto.h"
#include "network/sender_checks.h"
#include "platform/engine/time.h"
#include "platform/engine/world.h"
#include "platform/net/network_client.h"

namespace kelto {

namespace {
// Whether another player is near is asked again at most this often (seconds).
constexpr double kSeeAroundPeriod = 1.0;
// Share of the way to the interpolation target covered each frame.
constexpr float kFollow = 0.6f;
// Smoothing rates (per second) of the measured velocity and the sideways animation value.
constexpr float kVelocitySmoothing = 30;
constexpr float kSideSmoothing = 20;
}  // namespace

void CharacterSystem::CharacterUpdate() {
  const Time& clock = Clock();
  float frameTime = clock.deltaTime;
  currentSendingRate = SendRate;

  if (Text3D* label = nameTag.Get()) label->gameObject().SetActive(!IsMine() && IsAlive);

  if (clock.time - updateTimeTmp > kSeeAroundPeriod) {
    AIManager* ai = Kelto::Current().aiManager.Get();
    isSeeAround = ai && ai->IsPlayerAround(gameObject(), SyncDistance);
    updateTimeTmp = clock.time;
  }
  if (!isSeeAround) currentSendingRate = FarSendRate;

  MotorFollow(movementIndex, IsMine() || isServerControl);
  SyncUpdate(frameTime);
  AnimationUpdate(frameTime);
}

void CharacterSystem::SyncUpdate(float frameTime) {
  double now = Clock().time;
  GameObject& self = gameObject();

  // A new sample: replay the step from the sample before it to this one over the time that
  // passed between their arrivals.
  if (rotationYSync != rotationYSyncTmp || positionSync != positionSyncTmp) {
    positionLate = positionLastTrip;
    // A character at rest sends nothing, so a sample after a pause longer than the slowest
    // send period starts a move from rest: its step is replayed over one near period, not
    // over the whole pause.
    double gap = now - timeLastTrip;
    bool fromRest = FarSendRate > 0 && SendRate > 0 && gap > 1.5 / double(FarSendRate);
    latencyTime = fromRest ? 1.0 / double(SendRate) : gap;
    timeLastTrip = now;
    positionLastTrip = positionSync;
    positionInterpolate = self.Position();
    rotationInterpolate = self.Rotation();
    positionSyncTmp = positionSync;
    rotationYSyncTmp = rotationYSync;
  }

  // The period is written as the frame count of one period times the frame time, which is
  // 1 / rate for any frame time above zero.
  float period = frameTime > 0 ? (1.0f / frameTime) / currentSendingRate * frameTime
                               : 1.0f / currentSendingRate;
  // Due when the clock passes a whole multiple of the period: every character with the same
  // rate looks in the same frame, so the master's batch of that frame carries them all.
  if (std::floor(now / double(period)) > std::floor(timeTmpsending / double(period))) {
    Vec3 position = self.Position();
    float yaw = self.EulerAngles().y;
    bool changed = !positionSent || Distance(position, *positionSent) > kSyncMoveThreshold ||
                   std::abs(DeltaAngle(rotationYSent, yaw)) > kSyncTurnThreshold;
    if (IsAlive && changed) {
      bool sent = false;
      if (IsMine()) {
        if (NetworkView* view = LiveView(*this))
          sent = Net().Rpc(*view, "CmdUpdateTransform", RpcTarget::MasterClient, position, yaw);
      } else if (Net().IsMasterClient()) {
        const NetworkView* view = self.GetComponent<NetworkView>();
        if (view && view->IsRoomObject()) {
          PublishTransform(position, yaw);
          sent = true;
        }
      }
      if (sent) {
        positionSent = position;
        rotationYSent = yaw;
      }
    }
    timeTmpsending = now;  // the timer runs on while dead
  }

  if (IsControlledHere()) return;
  // Two samples that arrived in the same frame (or none yet) have no measured interval: the
  // latest sample is then reached at once.
  double t = latencyTime > 0 ? (now - timeLastTrip) / latencyTime : 1.0;
  float step = float(std::clamp(t, 0.0, 1.0));
  if (!self.Parent()) {
    positionInterpolate = Lerp(positionLate, positionSync, step);
    self.SetPosition(Lerp(self.Position(), positionInterpolate, kFollow));
  }
  Vec3 euler = self.EulerAngles();
  Quat target = Euler(euler.x, rotationYSync, 0);
  rotationInterpolate = Slerp(self.Rotation(), target, step);
  self.SetRotation(rotationInterpolate);
}

void CharacterSystem::AnimationUpdate(float frameTime) {
  GameObject& self = gameObject();
  if (MotorEnabled()) {
    MoveVelocity = MotorVelocity();
  } else if (frameTime > 0) {
    Vec3 measured = (self.Position() - previousPosition) / frameTime;
    previousPosition = self.Position();
    MoveVelocity = Lerp(MoveVelocity, measured, frameTime * kVelocitySmoothing);
  }

  if (self.Parent()) {  // seated in a vehicle
    MoveVelocity = Vector3::Zero;
    PlayMoveAnimation(0, 0);
    return;
  }
  if (HasMotor() && !MotorGrounded())
    return;  // airborne with a motor: the jump and fall poses stay
  float forward = glm::dot(MoveVelocity, self.Forward());
  float side = glm::dot(MoveVelocity, self.Right());
  float factor = forward <= -1 ? -1.0f : forward < 1 ? 1.0f : forward;
  sidevel = LerpF(sidevel, side, frameTime * kSideSmoothing);
  PlayMoveAnimation(factor * Magnitude(MoveVelocity), sidevel);
}

void CharacterSystem::CmdUpdateTransform(Vec3 position, float rotationY) {
  if (!Net().IsMasterClient()) return;
  if (!std::isfinite(rotationY)) {
    RefuseCall(*this, "CmdUpdateTransform", "the rotation is not a finite number");
    return;
  }
  if (!InsideLevel(position)) {
    RefuseCall(*this, "CmdUpdateTransform", "the position is outside the level");
    return;
  }
  PublishTransform(position, rotationY);
}

void CharacterSystem::PublishTransform(Vec3 position, float rotationY) {
  if (!Net().IsMasterClient() || (position == positionSync && rotationY == rotationYSync)) return;
  positionSync = position;
  rotationYSync = rotationY;
  CharacterTransforms::Of(GetWorld()).Publish(*this);
}

void CharacterSystem::ReceiveTransform(Vec3 position, float rotationY) {
  positionSync = position;
  rotationYSync = rotationY;
}

}  // namespace kelto
