/*
 * Keeps a seat's occupancy in step with the object hierarchy, releasing both the characters
 * parented below the seat and the one recorded in its handle.
 */
#include "vehicles/seat.h"

#include "platform/engine/game_object.h"
#include "vehicles/character_driver.h"
#include "vehicles/vehicle.h"

namespace kelto {

void Seat::Describe(TypeBuilder<Seat>& type) {
  type.Field("VehicleRoot", &Seat::VehicleRoot)
      .Field("SeatID", &Seat::SeatID)
      .Field("PassengerID", &Seat::PassengerID)
      .Field("IsDriver", &Seat::IsDriver)
      .Field("Active", &Seat::Active)
      .Field("ForceView", &Seat::ForceView)
      .Field("FixRotation", &Seat::FixRotation)
      .Field("ViewDistance", &Seat::ViewDistance)
      .Field("ExitOffset", &Seat::ExitOffset);
}

void Seat::OnCreate() {
  // PassengerID is also a level-data field, so it is reset here to make every seat begin free.
  PassengerID = -1;
}

void Seat::OnStart() {
  if (!VehicleRoot) VehicleRoot = gameObject().Root().GetComponent<Vehicle>();
}

void Seat::CleanSeat() {
  for (CharacterDriver* driver : gameObject().GetComponentsInChildren<CharacterDriver>(true)) {
    if (driver->gameObject().Parent()) driver->NoVehicle();
    driver->gameObject().SetParent(nullptr, true);
    driver->DrivingSeat.Reset();
  }
  // RpcGetInVehicle records a passenger before the seating makes it a child, so the loop above can
  // miss it. One that was also a child gets NoVehicle twice.
  if (CharacterDriver* seated = passenger.Get()) {
    seated->NoVehicle();
    passenger.Reset();
  }
}

void Seat::CheckSeat() {
  if (!gameObject().Children().empty()) return;
  Active = false;
  passenger.Reset();
}

Vec3 Seat::ExitPosition() const {
  return gameObject().Position() + gameObject().Rotation() * ExitOffset;
}

}  // namespace kelto
