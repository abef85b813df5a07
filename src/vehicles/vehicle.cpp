#include "vehicles/vehicle.h"

#include "characters/character_system.h"
#include "core/hud_interface.h"
#include "core/kelto.h"
#include "network/sender_checks.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/strings.h"
#include "platform/engine/world.h"
#include "platform/net/network_client.h"
#include "vehicles/character_driver.h"
#include "vehicles/seat.h"
#include "vehicles/seat_occupancy.h"

namespace kelto {

namespace {

// Share of the remaining gap to the replicated pose closed each frame on the other peers.
constexpr float kSmoothing = 0.5f;
// The master sends a new pose once the body moved this far (metres) or turned this much
// (degrees) since the last one it sent.
constexpr float kSendMove = 0.01f;
constexpr float kSendTurn = 0.2f;

// Seats among the active part of a hierarchy, in hierarchy order.
void CollectSeats(GameObject& object, std::vector<Handle<Seat>>& out) {
  if (!object.ActiveInHierarchy()) return;
  for (auto& component : object.Components())
    if (auto* seat = dynamic_cast<Seat*>(component.get())) out.emplace_back(seat);
  for (GameObject* child : object.Children()) CollectSeats(*child, out);
}

// Interpolation between two rotations along the straight line of their components, made unit
// again (the shorter way round).
Quat Nlerp(const Quat& from, const Quat& to, float t) {
  Quat target = glm::dot(from, to) < 0 ? -to : to;
  return glm::normalize(from * (1 - t) + target * t);
}

}  // namespace

void Vehicle::Describe(TypeBuilder<Vehicle>& type) {
  type.Field("NeedParachute", &Vehicle::NeedParachute)
      .Field("Seats", &Vehicle::Seats)
      .Field("VehicleName", &Vehicle::VehicleName)
      .Field("EnterDistance", &Vehicle::EnterDistance)
      .Field("incontrol", &Vehicle::incontrol)
      .Field("seatsData", &Vehicle::seatsData)
      .Message("Pickup", &Vehicle::Pickup)
      .Message("GetInfo", &Vehicle::GetInfo)
      // Only the master client seats characters.
      .Remote("RpcGetInVehicle", &Vehicle::RpcGetInVehicle, From::Master);
  Replicate(type, &Vehicle::seatsData);
  Replicate(type, &Vehicle::positionSync);
  Replicate(type, &Vehicle::rotationSync);
}

// --- hooks ---

void Vehicle::OnCreate() {
  if (Seats.empty()) {
    std::vector<Handle<Seat>> found;
    for (GameObject* child : gameObject().Children()) CollectSeats(*child, found);
    Seats = std::move(found);
  }
  DamageManager::OnCreate();
  // Until the master's first values arrive the vehicle stays where the level put it.
  positionSync.SetLocal(gameObject().Position());
  rotationSync.SetLocal(gameObject().Rotation());
  seatsData.onChange = [this] { ApplySeatsData(); };
}

void Vehicle::OnStart() {
  DamageManager::OnStart();
  ApplySeatsData();
}

void Vehicle::OnFrame() {
  VehicleUpdate();
}

void Vehicle::VehicleUpdate() {
  SeatingUpdate();
  GameObject& self = gameObject();
  if (Net().IsMasterClient()) {
    // Only what the others could see: a resting body's physics jitter stays here.
    if (Distance(self.Position(), positionSync) > kSendMove) SetPositionSync(self.Position());
    if (Angle(self.Rotation(), rotationSync) > kSendTurn) SetRotationSync(self.Rotation());
  } else {
    self.SetPosition(Lerp(self.Position(), positionSync, kSmoothing));
    self.SetRotation(Nlerp(self.Rotation(), rotationSync, kSmoothing));
  }
  bool driverSeated = false;
  for (const Handle<Seat>& handle : Seats)
    if (const Seat* seat = handle.Get(); seat && seat->IsDriver && seat->passenger)
      driverSeated = true;
  if (!driverSeated) incontrol = false;
  DamageManager::OnFrame();
}

void Vehicle::OnLateFrame() {
  for (const Handle<Seat>& handle : Seats) {
    Seat* seat = handle.Get();
    CharacterDriver* driver = seat ? seat->passenger.Get() : nullptr;
    if (driver && seat->FixRotation && driver->DrivingSeat.Get() == seat)
      driver->gameObject().SetRotation(seat->gameObject().Rotation());
  }
}

void Vehicle::SeatingUpdate() {
  hasDriver = false;
  NetworkClient& net = Net();
  std::vector<int> ids;
  ids.reserve(Seats.size());
  for (const Handle<Seat>& handle : Seats) {
    Seat* seat = handle.Get();
    if (!seat) {
      ids.push_back(-1);
      continue;
    }
    if (!IsAlive) seat->PassengerID = -1;  // a wrecked vehicle holds nobody
    if (seat->PassengerID < 0) {
      seat->CleanSeat();
    } else {
      NetworkView* view = net.FindView(seat->PassengerID);
      auto* driver = view ? view->gameObject().GetComponent<CharacterDriver>() : nullptr;
      CharacterSystem* character = driver ? driver->Character() : nullptr;
      if (character) {
        driver->SitOn(*seat, NeedParachute);
        hasDriver = true;
        if (!character->IsAlive) seat->PassengerID = -1;  // released on the next frame
      } else if (!view && net.IsMasterClient()) {
        // The master knows every character it seated: one it cannot find has left the room,
        // and its seat is free again (the others follow the occupancy text).
        seat->PassengerID = -1;
      }
    }
    ids.push_back(seat->PassengerID);
  }
  if (net.IsMasterClient()) SetSeatsData(FormatSeatOccupancy(ids));
}

void Vehicle::ApplySeatsData() {
  auto ids = ParseSeatOccupancy(seatsData.Get(), Seats.size());
  if (!ids) return;
  for (std::size_t i = 0; i < Seats.size(); ++i)
    if (Seat* seat = Seats[i].Get()) seat->PassengerID = (*ids)[i];
}

void Vehicle::CleanAllSeats() {
  for (const Handle<Seat>& handle : Seats)
    if (Seat* seat = handle.Get()) seat->CleanSeat();
}

void Vehicle::OnDestroyed() {
  CleanAllSeats();
  DamageManager::OnDestroyed();
}

void Vehicle::OnDeadBodySpawned(GameObject* deadbody) {
  CleanAllSeats();
  DamageManager::OnDeadBodySpawned(deadbody);
}

void Vehicle::SetEnable(bool enable) {
  if (!enable) CleanAllSeats();
  DamageManager::SetEnable(enable);
}

// --- getting in and out ---

void Vehicle::Pickup(GameObject* character) {
  if (character) character->SendMessage("PickupCarCallback", this);
}

void Vehicle::GetInfo() {
  if (HudInterface* hud = Kelto::Current().Hud.Get())
    hud->ShowInfo(Cat("Get in\n", VehicleName), gameObject().Position());
}

int Vehicle::FindOpenSeatID() const {
  for (std::size_t i = 0; i < Seats.size(); ++i)
    if (const Seat* seat = Seats[i].Get(); seat && seat->PassengerID < 0) return int(i);
  return -1;
}

Seat* Vehicle::SeatOf(int passengerId) const {
  if (passengerId < 0) return nullptr;
  for (const Handle<Seat>& handle : Seats)
    if (Seat* seat = handle.Get(); seat && seat->PassengerID == passengerId) return seat;
  return nullptr;
}

void Vehicle::GetOutTheVehicle(const CharacterDriver& driver) {
  const CharacterSystem* character = driver.character.Get();
  if (Seat* seat = character ? SeatOf(character->NetID()) : nullptr) seat->PassengerID = -1;
}

void Vehicle::EjectAllSeat() {
  for (const Handle<Seat>& handle : Seats)
    if (Seat* seat = handle.Get())
      if (CharacterDriver* driver = seat->passenger.Get()) driver->OutVehicle();
}

void Vehicle::GenerateSeatID() {
  for (std::size_t i = 0; i < Seats.size(); ++i)
    if (Seat* seat = Seats[i].Get()) seat->SeatID = Cat("S", i);
}

bool Vehicle::WithinReach(const GameObject& character) const {
  return Distance(character.Position(), gameObject().Position()) <= EnterDistance;
}

void Vehicle::RpcGetInVehicle(int driverViewId, int seatID) {
  NetworkView* view = Net().FindView(driverViewId);
  auto* driver = view ? view->gameObject().GetComponent<CharacterDriver>() : nullptr;
  CharacterSystem* character = driver ? driver->Character() : nullptr;
  if (!character || seatID < 0 || seatID >= int(Seats.size())) return;
  Seat* seat = Seats[seatID].Get();
  if (!seat) return;
  seat->PassengerID = character->NetID();
  seat->passenger = driver;
}

}  // namespace kelto
