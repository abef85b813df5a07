/*
 * Simulates a car on the master client and mirrors its steering and engine sound on the other
 * peers. Controller only stores input; the next master frame reads the wheel speeds, picks a gear,
 * sets steering, motor and brake torque, and then clears that input. Steering angle and pitch
 * leave through two replicated values, which the follower frame applies to its own wheels and
 * sound.
 */
#include "vehicles/car_control.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/audio.h"
#include "platform/engine/game_object.h"
#include "platform/net/network_client.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/wheel_collider.h"

namespace kelto {

namespace {

constexpr float kKmhPerMetrePerSecond = 3.6f;
constexpr float kMaxPitch = 2;

// The wheel helpers accept null, so a car with an unassigned wheel still runs with the others.
void SetMotor(WheelCollider* wheel, float torque) {
  if (wheel) wheel->MotorTorque = torque;
}
void SetBrake(WheelCollider* wheel, float torque) {
  if (wheel) wheel->BrakeTorque = torque;
}
void SetSteer(WheelCollider* wheel, float angle) {
  if (wheel) wheel->SteerAngle = angle;
}
// A missing wheel reads as 0 and still counts in the average that gives the engine speed.
float RpmOf(const WheelCollider* wheel) {
  return wheel ? wheel->Rpm() : 0;
}

}  // namespace

bool IsSkidding(const WheelCollider& wheel) {
  WheelHit hit;
  return wheel.GetGroundHit(hit) && std::abs(hit.sidewaysSlip) > CarControl::kSkidSlip;
}

void CarControl::Describe(TypeBuilder<CarControl>& type) {
  type.Field("Type", &CarControl::MotorType)
      .Field("Wheel_FL", &CarControl::Wheel_FL)
      .Field("Wheel_FR", &CarControl::Wheel_FR)
      .Field("Wheel_RL", &CarControl::Wheel_RL)
      .Field("Wheel_RR", &CarControl::Wheel_RR)
      .Field("GearRatio", &CarControl::GearRatio)
      .Field("CurrentGear", &CarControl::CurrentGear)
      .Field("EngineTorque", &CarControl::EngineTorque)
      .Field("MaxEngineRPM", &CarControl::MaxEngineRPM)
      .Field("MinEngineRPM", &CarControl::MinEngineRPM)
      .Field("SteerAngle", &CarControl::SteerAngle)
      .Field("COM", &CarControl::COM)
      .Field("maxSpeed", &CarControl::maxSpeed)
      .Field("skidAudio", &CarControl::skidAudio)
      .Field("engineAudio", &CarControl::engineAudio)
      .Field("IsEngineStarted", &CarControl::IsEngineStarted);
  // from: master (replicated values: the master client simulates the car)
  Replicate(type, &CarControl::steerAngleTemp);
  Replicate(type, &CarControl::audiopitch);
}

CarControl::CarControl() {
  // A changed pitch reaches the sound through this callback as well as through the frame step.
  audiopitch.onChange = [this] { SetEnginePitch(audiopitch); };
}

void CarControl::Controller(Vec2 input, bool brake) {
  inputAxis = input;
  inputBrake = brake;
}

float CarControl::CurrentRatio() const {
  // Callers divide by the ratio, so a car without gears gets 1. An index outside the list is
  // clamped to the nearest gear rather than read out of bounds.
  if (GearRatio.empty()) return 1;
  return GearRatio[std::clamp(CurrentGear, 0, int(GearRatio.size()) - 1)];
}

RigidBody* CarControl::Body() const {
  return gameObject().GetComponent<RigidBody>();
}

void CarControl::OnStart() {
  if (!engineAudio) engineAudio = gameObject().GetComponent<AudioSource>();
  RigidBody* body = Body();
  // Without a marker the body keeps the centre of mass it has.
  if (const GameObject* marker = COM.Get(); marker && body)
    body->SetCenterOfMass(marker->LocalPosition() * gameObject().LocalScale());
}

void CarControl::OnFrame() {
  if (Net().IsMasterClient())
    MasterUpdate();
  else
    FollowerUpdate();
}

void CarControl::MasterUpdate() {
  RigidBody* body = Body();
  if (body) {
    // A peer that was a follower left its body kinematic, so it has to be released once this peer
    // becomes master.
    body->IsKinematic = false;
    float velocity = Magnitude(body->Velocity());
    Speed = velocity * kKmhPerMetrePerSecond;
    // Drag grows with speed: at 20 m/s, shown as 72 km/h, it is 0.2.
    body->Drag = velocity / 100;
  }
  WheelCollider* fl = Wheel_FL.Get();
  WheelCollider* fr = Wheel_FR.Get();
  WheelCollider* rl = Wheel_RL.Get();
  WheelCollider* rr = Wheel_RR.Get();

  float frontLeftRpm = RpmOf(fl);
  // The engine speed is derived from the front wheels, whichever wheels are driven. Front wheels
  // at 500 rpm and a ratio of 3 give 1500.
  EngineRPM = IsEngineStarted ? (frontLeftRpm + RpmOf(fr)) * 0.5f * CurrentRatio() : 0;
  // Shifting comes before the torque is worked out, so the torque below already uses the new
  // ratio, while EngineRPM keeps the value from the old one.
  ShiftGears(frontLeftRpm);
  motorInput = inputAxis.y;
  // The pitch starts at 1 and is capped at 2: 1500 of 3000 rpm gives 1.5. The absolute value makes
  // reverse sound like forward.
  float pitch = std::min(std::abs(EngineRPM / MaxEngineRPM) + 1, kMaxPitch);
  SetEnginePitch(pitch);

  float steer = SteerAngle * inputAxis.x;
  steerAngleTemp.Set(steer);
  SetSteer(fl, steer);
  SetSteer(fr, steer);

  // Above the speed limit the motor is cut on all four wheels but the brakes are not applied, so
  // the car slows by itself.
  if (Speed > maxSpeed || !IsEngineStarted) {
    for (WheelCollider* wheel : {fl, fr, rl, rr}) SetMotor(wheel, 0);
  } else {
    // Every driven wheel gets this full amount; it is not split between them. Torque 600 at ratio
    // 3 and half throttle gives 100 per wheel.
    float torque = EngineTorque / CurrentRatio() * inputAxis.y;
    if (MotorType != MortorType::Front) {
      SetMotor(rl, torque);
      SetMotor(rr, torque);
    }
    if (MotorType != MortorType::Rear) {
      SetMotor(fl, torque);
      SetMotor(fr, torque);
    }
  }

  // The condition groups as (brake or engine off), so a car without a driver's engine running is
  // held by its rear wheels.
  float rearBrake = inputBrake || !IsEngineStarted ? kParkingBrake : 0;
  SetBrake(rl, rearBrake);
  SetBrake(rr, rearBrake);
  if (!inputBrake) {
    SetBrake(fl, 0);
    SetBrake(fr, 0);
  }

  if (AudioSource* skid = skidAudio.Get()) {
    // Only the rear right wheel decides the skid sound.
    bool skidding = rr && IsSkidding(*rr);
    if (skid->Enabled() != skidding) skid->SetEnabled(skidding);
  }

  // Input lasts for one frame. Without this reset the last throttle would keep driving the car
  // after Controller is no longer called.
  inputAxis = {0, 0};
  inputBrake = false;

  audiopitch.Set(pitch);
  if (fl) steerAngleTemp.Set(fl->SteerAngle);
}

void CarControl::ShiftGears(float frontLeftRpm) {
  int gears = int(GearRatio.size());
  // Shifting up takes the first gear that brings the engine below its maximum. At 800 wheel rpm
  // with ratios 4, 2 and 1, gear 0 gives 3200 and is passed over, and gear 1 gives 1600 and is
  // taken.
  if (EngineRPM >= MaxEngineRPM) {
    for (int i = 0; i < gears; ++i)
      if (frontLeftRpm * GearRatio[i] < MaxEngineRPM) {
        CurrentGear = i;
        break;
      }
  }
  // Shifting down searches from the top gear for the first one above the minimum. At 400 wheel rpm
  // with the same ratios and a minimum of 1000, only gear 0 fits, with 1600. When no gear fits, as
  // at a standstill, the current one stays.
  if (EngineRPM <= MinEngineRPM) {
    for (int i = gears - 1; i >= 0; --i)
      if (frontLeftRpm * GearRatio[i] > MinEngineRPM) {
        CurrentGear = i;
        break;
      }
  }
}

void CarControl::FollowerUpdate() {
  SetEnginePitch(audiopitch);
  SetSteer(Wheel_FL.Get(), steerAngleTemp);
  SetSteer(Wheel_FR.Get(), steerAngleTemp);
  if (RigidBody* body = Body()) body->IsKinematic = true;
}

void CarControl::SetEnginePitch(float pitch) {
  if (AudioSource* engine = engineAudio.Get()) engine->Pitch = pitch;
}

}  // namespace kelto
