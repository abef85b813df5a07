#pragma once
// A vehicle: a damageable networked object with seats that characters get into, sit on, drive
// and leave. Cars and the battle royale aeroplane derive from it.
//
// Authority: the master client decides who sits where ("RpcGetInVehicle" to all, applied at once
// on the master, so a second request in the same frame finds the next seat), moves the vehicle,
// and replicates the seat occupancy text (seat_occupancy.h), the position and the rotation. The
// other peers apply the text and halve the gap to the replicated pose every frame. A late joiner
// gets all three from the master, addressed to it alone.
//
// Every frame on every peer, in this order: the seating (each seated, present character is put
// on its seat, made its child, its capsule off; a dead one frees the seat, released the next
// frame; on the master the occupancy text is rebuilt), the master's pose sync, the smoothing on
// the others, `incontrol` cleared unless a driver seat holds a passenger, the health work.
//
// A dead (hidden) vehicle lets every passenger out and seats nobody.
//
// A passenger whose character another peer does not know (not created there yet) keeps the seat
// reserved, untouched, until its id is cleared; the master, which seated it, frees the seat of
// a character that no longer exists (its player left).
#include <string>
#include <vector>

#include "characters/damage_manager.h"
#include "network/replicated.h"
#include "platform/engine/math.h"
#include "platform/engine/refs.h"

namespace kelto {

class CharacterDriver;
class CharacterSystem;
class Seat;

class Vehicle : public DamageManager {
  KELTO_COMPONENT(Vehicle, DamageManager)
 public:
  static void Describe(TypeBuilder<Vehicle>& type);

  bool NeedParachute = false;
  std::vector<Handle<Seat>> Seats;  // filled on creation when empty; the index is the seat id
  std::string VehicleName;
  // How far from the vehicle's origin a character may stand to be given a seat (the interaction
  // ray reaches 3 units from the eye, so about half a vehicle's length more).
  float EnterDistance = 6;
  bool incontrol = false;  // a driver is giving input (set by Car)
  bool hasDriver = false;  // some seat held a present passenger this frame

  int VehicleID() const { return NetID(); }

  // --- replicated values (the setters act on the master client only, and only on change) ---
  const std::string& SeatsData() const { return seatsData; }
  void SetSeatsData(const std::string& value) { seatsData.Set(value); }
  Vec3 PositionSync() const { return positionSync; }
  void SetPositionSync(Vec3 value) { positionSync.Set(value); }
  Quat RotationSync() const { return rotationSync; }
  void SetRotationSync(Quat value) { rotationSync.Set(value); }

  // --- virtual operations, after those of DamageManager ---
  // The interaction ray's message (on the master client): asks the character for a seat.
  virtual void Pickup(GameObject* character);
  virtual void Drive(Vec2 /*input*/, bool /*brake*/) {}

  // The hover message of the interaction ray: the "get in" hint.
  void GetInfo();
  int FindOpenSeatID() const;
  // Frees the first seat that holds the driver's character.
  void GetOutTheVehicle(const CharacterDriver& driver);
  // Every seated passenger leaves (on the master: each sends its leave to all).
  void EjectAllSeat();
  // Names the seats "S0", "S1", ... in order (a level-authoring aid).
  void GenerateSeatID();
  // The seat holding the character with this network id, or null.
  Seat* SeatOf(int passengerId) const;
  // The character is close enough to the vehicle to be given a seat.
  bool WithinReach(const GameObject& character) const;

  void OnCreate() override;
  void OnStart() override;
  void OnFrame() override;
  // Passengers of seats with FixRotation face the seat's way in the drawn frame, after every
  // per-frame hook (the first-person look turns the character in its own frame hook).
  void OnLateFrame() override;
  void OnDestroyed() override;
  void OnDeadBodySpawned(GameObject* deadbody) override;
  // Hiding the vehicle (its death) lets every passenger out first, so none is hidden with it.
  void SetEnable(bool enable) override;

  // --- remote calls ---
  void RpcGetInVehicle(int driverViewId, int seatID);

 protected:
  // The per-frame work of every vehicle (see the banner); Car runs its driving first.
  void VehicleUpdate();

  Replicated<std::string, "RpcSetSeatsData"> seatsData{this, ""};
  Replicated<Vec3, "RpcSetPositionSync"> positionSync{this, Vec3{0, 0, 0}};
  Replicated<Quat, "RpcSetRotationSync"> rotationSync{this, QuatIdentity};

 private:
  void SeatingUpdate();
  void ApplySeatsData();
  void CleanAllSeats();
};

}  // namespace kelto
