#pragma once
// The wheel-physics controller of a car. Only the master client simulates: once a frame it turns
// the input of that frame into steering, motor torque and brake torque on the four wheel
// colliders, shifts gears on the engine speed, and clears the input again (a frame without
// input coasts with the rear wheels free and no throttle). It replicates the steering angle and
// the engine sound pitch, each sent only when it changes. Every other peer holds the rigid body
// kinematic (the vehicle follows the master's pose), steers the front wheels by the replicated
// angle and plays the engine at the replicated pitch.
//
// Units: torque in the wheel collider's newton metres, speeds in km/h (rigid-body velocity ×
// 3.6), engine and wheel speeds in revolutions per minute, angles in degrees.
#include <cstdint>
#include <vector>

#include "network/replicated.h"
#include "platform/engine/field_codec.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/net/network_view.h"

namespace kelto {

class AudioSource;
class GameObject;
class RigidBody;
class WheelCollider;

// Which wheels the engine drives.
enum class MortorType : uint8_t { Rear = 0, Front = 1, FourWheel = 2 };
template <>
struct EnumNames<MortorType> {
  static constexpr std::pair<std::string_view, MortorType> values[] = {
      {"Rear", MortorType::Rear},
      {"Front", MortorType::Front},
      {"FourWheel", MortorType::FourWheel}};
};

class CarControl : public NetworkCallbacks {
  KELTO_COMPONENT(CarControl, NetworkCallbacks)
 public:
  static void Describe(TypeBuilder<CarControl>& type);
  CarControl();

  // Brake torque on the rear wheels while braking or with the engine off.
  static constexpr float kParkingBrake = 1000;
  // Sideways slip of a tyre (m/s) above which it skids: skid sound and skid marks.
  static constexpr float kSkidSlip = 10;

  MortorType MotorType = MortorType::Rear;  // level data: "Type"
  Handle<WheelCollider> Wheel_FL, Wheel_FR, Wheel_RL, Wheel_RR;
  std::vector<float> GearRatio;  // lowest gear first
  int CurrentGear = 0;
  float EngineTorque = 600;
  float MaxEngineRPM = 3000;
  float MinEngineRPM = 1000;
  float SteerAngle = 10;
  Handle<GameObject> COM;  // marker of the centre of mass
  float Speed = 0;
  float maxSpeed = 150;
  Handle<AudioSource> skidAudio;
  Handle<AudioSource> engineAudio;  // the engine loop; the AudioSource on this object by default
  float EngineRPM = 0;
  float motorInput = 0;
  bool IsEngineStarted = false;
  Vec2 inputAxis{0, 0};  // x steering, y throttle, each -1..1; cleared after each master frame
  bool inputBrake = false;

  float SteerAngleTemp() const { return steerAngleTemp; }
  float Audiopitch() const { return audiopitch; }

  void Controller(Vec2 input, bool brake);
  void StartEngine(bool start) { IsEngineStarted = start; }
  // The ratio of the current gear; 1 without gears.
  float CurrentRatio() const;
  RigidBody* Body() const;

  void OnStart() override;
  void OnFrame() override;

 private:
  void MasterUpdate();
  void FollowerUpdate();
  void ShiftGears(float frontLeftRpm);
  void SetEnginePitch(float pitch);

  Replicated<float, "RpcSetSteerAngleTemp"> steerAngleTemp{this, 0};
  Replicated<float, "RpcSetAudiopitch"> audiopitch{this, 1};
};

// The wheel's ground contact reports a sideways slip beyond CarControl::kSkidSlip.
bool IsSkidding(const WheelCollider& wheel);

}  // namespace kelto
