#pragma once
// The vehicle side of a character (on every character): it asks the master for a seat, sends
// the player's driving input and leave request, and puts the character on its seat or takes it
// off again. A character is seated exactly while DrivingSeat is set.
//
// Requests and who may send them:
//   "CmdRequstToGetCar" (vehicle view id): from the character's owner; the master seats it only
//     when the character is alive, not seated already and within the vehicle's reach.
//   "CmdDrive" (input as a 3-vector (x, y, 0), brake): from the character's owner; the master
//     passes it on only while the character sits on a driver seat of a vehicle on the master,
//     with each input component clamped to -1..1 (values that are not finite are dropped).
//   "RpcOutVehicle": to all, from the character's owner (leaving) or the master (ejecting).
#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"

namespace kelto {

class CharacterSystem;
class Seat;
class Vehicle;

class CharacterDriver : public Component {
  KELTO_COMPONENT(CharacterDriver, Component)
 public:
  static void Describe(TypeBuilder<CharacterDriver>& type);

  Handle<Seat> DrivingSeat;
  Handle<CharacterSystem> character;  // on the same object, found on start
  bool NeedParachute = false;         // copied every frame from the vehicle sat in

  // The controls' driving input, every frame while seated: sent to the master.
  void Drive(Vec2 input, bool brake);
  // Leave the vehicle: "RpcOutVehicle" to all.
  void OutVehicle();
  // Local release: detached, capsule on again, no seat.
  void NoVehicle();
  // The vehicle's answer to the interaction: ask the master for a seat in it.
  void PickupCarCallback(Vehicle* vehicle);
  // One frame of seating on `seat` (the vehicle's seating step for this character).
  void SitOn(Seat& seat, bool needParachute);
  CharacterSystem* Character();

  void OnStart() override;

  // --- remote calls ---
  void CmdRequstToGetCar(int vehicleViewId);
  void CmdDrive(Vec3 input, bool brake);
  void RpcOutVehicle();

 private:
  // The master's seat assignment for this character in `vehicle`.
  void RequestSeat(Vehicle& vehicle);
  // "RpcOutVehicle" admits the character's owner (leaving) and the master (ejecting).
  bool SentByOwnerOrMaster() const;
};

}  // namespace kelto
