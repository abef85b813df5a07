#pragma once
// Level data for the vehicle tests.
//
//   Hero      a character: NetworkView, CharacterController, CharacterMotor, CharacterSystem,
//             FPSRayActive, CharacterDriver and a ClashProbe (records "DirectDamage"); tag "Player"
//   Jeep      a Car with a CarControl (rear drive, gears 4, 2, 1), a box body on the vehicle layer,
//             four wheel colliders, a driver seat and a back seat, a skid sound source and a
//             clash trigger (CarDamage, ClashDamage 5) on "Ignore Raycast"; a FuelProbe
//             records "ApplyFuel"
//   Kart      a plain Vehicle with one seat
//   Can       FuelApplying (FuelPlus 100, MinDistance 2)
//   level     managers (registry, AI tag cache) and a floor
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ai/register.h"
#include "characters/character_motor.h"
#include "characters/character_system.h"
#include "characters/damage_types.h"
#include "characters/register.h"
#include "characters/register_damage.h"
#include "core/register.h"
#include "items/register.h"
#include "network/register.h"
#include "platform/audio/register.h"
#include "platform/engine/content.h"
#include "platform/engine/world.h"
#include "platform/physics/register.h"
#include "platform/render/register.h"
#include "support/level_json.h"
#include "vehicles/car.h"
#include "vehicles/car_control.h"
#include "vehicles/character_driver.h"
#include "vehicles/register.h"
#include "vehicles/seat.h"
#include "weapons/register.h"

namespace kelto::testing {

struct ClashLog {
  std::vector<DamagePackage> packages;
};
struct FuelLog {
  std::vector<float> amounts;
};

class ClashProbe : public Component {
  KELTO_COMPONENT(ClashProbe, Component)
 public:
  static void Describe(TypeBuilder<ClashProbe>& type) {
    type.Message("DirectDamage", &ClashProbe::DirectDamage);
  }
  void DirectDamage(DamagePackage pack) { GetWorld().Local<ClashLog>().packages.push_back(pack); }
};

class FuelProbe : public Component {
  KELTO_COMPONENT(FuelProbe, Component)
 public:
  static void Describe(TypeBuilder<FuelProbe>& type) {
    type.Message("ApplyFuel", &FuelProbe::ApplyFuel);
  }
  void ApplyFuel(float amount) { GetWorld().Local<FuelLog>().amounts.push_back(amount); }
};

inline constexpr int kVehicleLayer = 11;

inline void AddVehicleContent(ContentLibrary& library) {
  RegisterCoreTypes();
  RegisterNetworkTypes();
  RegisterDamageTypes();
  RegisterCharacterTypes();
  RegisterItemTypes();
  RegisterWeaponTypes();
  RegisterAITypes();
  RegisterPhysicsTypes();
  RegisterAudioTypes();
  RegisterRenderTypes();
  RegisterVehicleTypes();
  (void)CharacterMotor::StaticType();
  (void)ClashProbe::StaticType();
  (void)FuelProbe::StaticType();
  library.MutableProject().tags.push_back("Player");

  library.AddTemplate("Hero", Json(R"({"name": "Hero", "tag": "Player", "layer": 8,
    "components": [
      {"type": "NetworkView"},
      {"type": "CharacterController", "fields": {"Radius": 0.3, "Height": 1.8,
        "Center": [0, 0.9, 0], "StepOffset": 0.3}},
      {"type": "CharacterMotor"},
      {"type": "CharacterSystem", "fields": {"DestroyOnDead": false}},
      {"type": "FPSRayActive"},
      {"type": "CharacterDriver"},
      {"type": "ClashProbe"}]})"));
  auto wheel = [](const char* name, float x, float z) {
    return Cat(R"({"name": ")", name, R"(", "position": [)", x, R"(, 0.4, )", z,
               R"(], "components": [{"type": "WheelCollider", "fields": {"Radius": 0.35,
               "SuspensionDistance": 0.2}}]})");
  };
  library.AddTemplate("Jeep",
                      Json(Cat(R"({"name": "Jeep", "layer": 11, "components": [
      {"type": "NetworkView"},
      {"type": "RigidBody", "fields": {"Mass": 1000}},
      {"type": "BoxCollider", "fields": {"Size": [1.8, 0.8, 4], "Center": [0, 0.9, 0]}},
      {"type": "AudioSource", "fields": {"PlayOnAwake": false}},
      {"type": "Car", "fields": {"VehicleName": "Jeep", "HPmax": 200, "DestroyOnDead": false}},
      {"type": "CarControl", "fields": {"GearRatio": [4, 2, 1], "Wheel_FL": "FL",
        "Wheel_FR": "FR", "Wheel_RL": "RL", "Wheel_RR": "RR", "COM": "CentreOfMass",
        "skidAudio": "Skid"}},
      {"type": "FuelProbe"}],
    "children": [
      {"name": "CentreOfMass", "position": [0, 0.5, 0]},
      {"name": "DriverSeat", "position": [-0.4, 1, 0.2], "components": [
        {"type": "Seat", "fields": {"SeatID": "S0", "IsDriver": true, "FixRotation": true}}]},
      {"name": "BackSeat", "position": [0.4, 1, -0.8], "components": [
        {"type": "Seat", "fields": {"SeatID": "S1", "ExitOffset": [1.6, 0, 0]}}]},
      )",
                               wheel("FL", -0.8f, 1.4f), ", ", wheel("FR", 0.8f, 1.4f), ", ",
                               wheel("RL", -0.8f, -1.4f), ", ", wheel("RR", 0.8f, -1.4f), R"(,
      {"name": "Skid", "components": [{"type": "AudioSource", "enabled": false}]},
      {"name": "Clash", "layer": 2, "position": [0, 0.9, 0], "components": [
        {"type": "BoxCollider", "fields": {"Size": [2.2, 1, 4.6], "IsTrigger": true}},
        {"type": "CarDamage", "fields": {"ClashDamage": 5}}]}]})")));
  library.AddTemplate("Kart", Json(R"({"name": "Kart", "components": [
      {"type": "NetworkView"}, {"type": "Vehicle", "fields": {"VehicleName": "Kart"}}],
    "children": [{"name": "Seat", "position": [0, 0.5, 0], "components": [{"type": "Seat"}]}]})"));
  library.AddTemplate("Can", Json(R"({"name": "Can", "components": [{"type": "FuelApplying"}]})"));
  library.AddScene("level", Json(R"({"objects": [
      {"name": "Managers", "components": [{"type": "KeltoManager"}, {"type": "AIManager"}]},
      {"name": "Floor", "layer": 12, "position": [0, -0.5, 0],
       "components": [{"type": "BoxCollider", "fields": {"Size": [400, 1, 400]}}]}]})"));
}

// The wheel collider under `car` by name.
inline WheelCollider& WheelOf(Car& car, const char* name) {
  return *car.gameObject().Find(name)->GetComponent<WheelCollider>();
}

}  // namespace kelto::testing
