/*
 * Carries a character into a vehicle, through the drive and out again, split between the owning
 * player, the master and all peers. An interaction leads to RequestSeat on the master, which
 * announces the seat to everyone through the vehicle; SitOn then attaches the character. Driving
 * input goes from Drive to CmdDrive and on to the vehicle, and leaving goes from OutVehicle to
 * RpcOutVehicle, which undoes the seating on each peer that receives it.
 */
#include "vehicles/character_driver.h"

#include <algorithm>
#include <cmath>

#include "characters/character_motor.h"
#include "characters/character_system.h"
#include "network/sender_checks.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/strings.h"
#include "platform/engine/world.h"
#include "platform/net/network_client.h"
#include "platform/net/network_view.h"
#include "platform/physics/character_controller.h"
#include "vehicles/seat.h"
#include "vehicles/vehicle.h"

namespace kelto {

namespace {

NetworkClient& NetOf(const Component& c) {
  return NetworkClient::Of(c.GetWorld());
}

}  // namespace

// The remote names here are the strings the Rpc calls below pass, so a renamed entry must change
// in both places.
void CharacterDriver::Describe(TypeBuilder<CharacterDriver>& type) {
  type.Field("DrivingSeat", &CharacterDriver::DrivingSeat)
      .Field("character", &CharacterDriver::character)
      .Field("NeedParachute", &CharacterDriver::NeedParachute)
      .Message("Drive", &CharacterDriver::Drive)
      .Message("OutVehicle", &CharacterDriver::OutVehicle)
      .Message("NoVehicle", &CharacterDriver::NoVehicle)
      .Message("PickupCarCallback", &CharacterDriver::PickupCarCallback)
      // A player asks a seat for its own character; the handler checks reach.
      .Remote("CmdRequstToGetCar", &CharacterDriver::CmdRequstToGetCar, From::Owner)
      // The seated driver's own input; the handler checks the seat and the bounds.
      .Remote("CmdDrive", &CharacterDriver::CmdDrive, From::Owner)
      .Remote("RpcOutVehicle", &CharacterDriver::RpcOutVehicle,
              From::Anyone("the character's owner leaves or the master ejects; the handler "
                           "admits only those two"));
}

void CharacterDriver::OnStart() {
  Character();
}

// Looks the character up on demand, so a call that comes before OnStart finds it too. The result
// can be null, and callers check for that.
CharacterSystem* CharacterDriver::Character() {
  if (!character) character = gameObject().GetComponent<CharacterSystem>();
  return character.Get();
}

// --- the player's side ---

void CharacterDriver::Drive(Vec2 input, bool brake) {
  // Input is sent only while seated and only by the peer that owns the character; other peers'
  // copies stay silent.
  if (!DrivingSeat) return;
  NetworkView* view = LiveView(*this);
  if (!view || !view->IsMine()) return;
  NetOf(*this).Rpc(*view, "CmdDrive", RpcTarget::MasterClient, Vec3(input.x, input.y, 0), brake);
}

void CharacterDriver::OutVehicle() {
  if (NetworkView* view = LiveView(*this)) NetOf(*this).Rpc(*view, "RpcOutVehicle", RpcTarget::All);
}

void CharacterDriver::PickupCarCallback(Vehicle* vehicle) {
  if (!vehicle) return;
  NetworkClient& net = NetOf(*this);
  // The interaction ray runs on the master, which has checked the interaction already: it
  // assigns the seat at once rather than asking itself over the network.
  if (net.IsMasterClient()) {
    RequestSeat(*vehicle);
    return;
  }
  if (NetworkView* view = LiveView(*this))
    net.Rpc(*view, "CmdRequstToGetCar", RpcTarget::MasterClient, int32_t(vehicle->VehicleID()));
}

// --- seating ---

void CharacterDriver::SitOn(Seat& seat, bool needParachute) {
  CharacterSystem* c = Character();
  if (!c) return;
  // This runs again every frame while seated, so each step sets a state outright and repeating it
  // does no harm.
  NeedParachute = needParachute;
  GameObject& self = gameObject();
  self.SendMessage("FixedRotation");  // the first-person controls drop the look they hold
  if (seat.FixRotation) self.SetRotation(seat.gameObject().Rotation());
  if (CharacterMotor* motor = c->Motor.Get()) motor->grounded = false;
  self.SetPosition(seat.gameObject().Position());
  self.SetParent(&seat.gameObject(), true);
  // NoVehicle turns the capsule back on, so every way out of a seat has to pass through it.
  if (CharacterController* capsule = c->controller.Get()) capsule->SetEnabled(false);
  // The link is set on both sides: the character knows its seat and the seat its passenger.
  DrivingSeat = &seat;
  seat.passenger = this;
  seat.Active = true;
}

void CharacterDriver::NoVehicle() {
  // Releases the character's side only. The seat's passenger and PassengerID are not touched here,
  // which is why RpcOutVehicle calls the vehicle first.
  GameObject& self = gameObject();
  self.SetParent(nullptr, true);
  if (CharacterSystem* c = Character())
    if (CharacterController* capsule = c->controller.Get()) capsule->SetEnabled(true);
  DrivingSeat.Reset();
}

// --- requests on the master ---

void CharacterDriver::CmdRequstToGetCar(int vehicleViewId) {
  if (!NetOf(*this).IsMasterClient()) return;
  // An id that matches no view, or a view without a vehicle, is dropped silently; the other
  // conditions are checked in RequestSeat.
  NetworkView* view = NetOf(*this).FindView(vehicleViewId);
  if (Vehicle* vehicle = view ? view->gameObject().GetComponent<Vehicle>() : nullptr)
    RequestSeat(*vehicle);
}

void CharacterDriver::RequestSeat(Vehicle& vehicle) {
  CharacterSystem* c = Character();
  // Both seat checks are needed: a seat can already be reserved for the character's id before
  // SitOn has set DrivingSeat.
  if (!c || !c->IsAlive || DrivingSeat || vehicle.SeatOf(c->NetID())) return;
  if (!vehicle.IsAlive || !vehicle.WithinReach(gameObject())) {
    Log::Warning(
        Cat("[Vehicle] ", Name(), " is not within reach of ", vehicle.Name(), ": no seat given."));
    return;
  }
  int seat = vehicle.FindOpenSeatID();
  NetworkView* view = LiveView(*this);
  NetworkView* vehicleView = LiveView(vehicle);
  // A negative seat means none is open. Both views must be live, since one supplies the
  // character's id and the other carries the call.
  if (seat < 0 || !view || !vehicleView) return;
  // Nothing is assigned locally here; the seat is announced to all peers, the master included.
  NetOf(*this).Rpc(*vehicleView, "RpcGetInVehicle", RpcTarget::All, int32_t(view->ViewId()),
                   int32_t(seat));
}

void CharacterDriver::CmdDrive(Vec3 input, bool brake) {
  if (!NetOf(*this).IsMasterClient()) return;
  // This must precede the clamp, which would let a NaN through unchanged.
  if (!std::isfinite(input.x) || !std::isfinite(input.y)) return;
  Seat* seat = DrivingSeat.Get();
  Vehicle* vehicle = seat ? seat->VehicleRoot.Get() : nullptr;
  CharacterSystem* c = Character();
  // The seat must also still carry this character's id, so input stops counting once the seat is
  // given to someone else.
  if (!seat || !seat->IsDriver || !vehicle || !c || seat->PassengerID != c->NetID()) return;
  // An input of (3, -0.5) arrives as (1, -0.5).
  vehicle->Drive({std::clamp(input.x, -1.0f, 1.0f), std::clamp(input.y, -1.0f, 1.0f)}, brake);
}

bool CharacterDriver::SentByOwnerOrMaster() const {
  // A call made on this peer has no remote sender to compare, so it passes first.
  if (SentFromHere(*this)) return true;
  const NetworkClient& net = NetOf(*this);
  const NetworkView* view = LiveView(*this);
  int sender = CallSender(*this);
  // Without a live view the owner cannot be determined, and only the master is admitted.
  if (sender == MasterActor(net) || (view && sender == OwnerActor(*view, net))) return true;
  return RefuseCall(*this, "RpcOutVehicle", "only the character's owner or the master may send it");
}

void CharacterDriver::RpcOutVehicle() {
  if (!SentByOwnerOrMaster()) return;
  GameObject& self = gameObject();
  // The vehicle is found through the parent chain, so it has to be fetched before NoVehicle
  // detaches the character.
  Vehicle* vehicle = self.Root().GetComponent<Vehicle>();
  if (!vehicle || &self.Root() == &self) {
    // Not seated here yet: a seat this peer still reserves for the character is freed too, so
    // it is not seated after it has left.
    CharacterSystem* c = Character();
    for (Vehicle* any : GetWorld().FindObjectsOfType<Vehicle>())
      if (Seat* seat = c ? any->SeatOf(c->NetID()) : nullptr) seat->PassengerID = -1;
    return;
  }
  Seat* seat = DrivingSeat.Get();
  // The exit is read first because NoVehicle clears DrivingSeat. Without a seat the character
  // stays where it is.
  Vec3 exit = seat ? seat->ExitPosition() : self.Position();
  vehicle->GetOutTheVehicle(*this);
  NoVehicle();
  // The character is moved only after it is detached and the seat no longer holds it.
  self.SetPosition(exit);
  self.SendMessageUpwards("OnOutOfVehicle", vehicle->NeedParachute);
}

}  // namespace kelto
