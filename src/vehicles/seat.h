#pragma once
// One seat of a vehicle, on a child object of the vehicle. The vehicle seats its passenger here
// every frame (the character becomes a child of this object, its capsule off); PassengerID is
// the network id of the seated character, -1 while the seat is free.
#include <cstdint>
#include <string>

#include "characters/player_view.h"
#include "platform/engine/component.h"
#include "platform/engine/field_codec.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"

namespace kelto {

class CharacterDriver;
class Vehicle;

class Seat : public Component {
  KELTO_COMPONENT(Seat, Component)
 public:
  static void Describe(TypeBuilder<Seat>& type);

  Handle<Vehicle> VehicleRoot;  // the Vehicle on the topmost object, found on start when unset
  std::string SeatID = "S1";
  int PassengerID = -1;
  bool IsDriver = false;
  bool Active = false;
  Handle<CharacterDriver> passenger;
  // The camera view the seat forces on its passenger; None leaves the view alone.
  PlayerViewType ForceView = PlayerViewType::FirstVeiw;
  bool FixRotation = false;
  float ViewDistance = 30;
  // Where a passenger who gets out is put, in the seat's own axes (beside the vehicle, clear of
  // its body, so the capsule does not start inside it).
  Vec3 ExitOffset{-1.6f, 0, 0};

  void OnCreate() override;
  void OnStart() override;

  // Releases every character below this seat and the recorded passenger.
  void CleanSeat();
  // A seat object without children holds nobody: Active and passenger are cleared.
  void CheckSeat();
  // Where a passenger leaving this seat stands.
  Vec3 ExitPosition() const;
};

}  // namespace kelto
