/*
 * Measures a flight by straight-line distance from the point OnStart records. OnFrame moves the
 * copy first, then lets the master compare the new position with the drop, eject and removal
 * distances, and last runs the vehicle's own update.
 */
#include "battleroyale/airplane.h"

#include "battleroyale/room_objects.h"
#include "network/sender_checks.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/world.h"
#include "platform/net/network_client.h"
#include "platform/net/network_view.h"

namespace kelto {

namespace {

// How close (horizontally) the aeroplane passes over its drop point when it lets the crate go.
constexpr float kDropReach = 20;

float HorizontalDistance(Vec3 a, Vec3 b) {
  return glm::length(Vec2(a.x - b.x, a.z - b.z));
}

}  // namespace

void Airplane::Describe(TypeBuilder<Airplane>& type) {
  type.Field("FlyDistance", &Airplane::FlyDistance)
      .Field("EjectDistance", &Airplane::EjectDistance)
      .Field("Speed", &Airplane::Speed)
      .Field("DropSupply", &Airplane::DropSupply)
      .Field("DropObject", &Airplane::DropObject)
      .Remote("CmdDrop", &Airplane::CmdDrop, From::Master)
      .Remote("RpcRemove", &Airplane::RpcRemove, From::Master);
}

void Airplane::SetDrop(Vec3 position) {
  dropPos = {position.x, 0, position.z};
}

// dropPos is not reset here, since SetDrop may have been called already.
void Airplane::OnStart() {
  initialPos = gameObject().Position();
  dropped = false;
  ejected = false;
  Vehicle::OnStart();
}

void Airplane::OnFrame() {
  GameObject& self = gameObject();
  self.Translate(self.Forward() * (Speed * Clock().deltaTime));
  if (Net().IsMasterClient()) MasterFlightUpdate();
  VehicleUpdate();
}

void Airplane::MasterFlightUpdate() {
  GameObject& self = gameObject();
  NetworkView* view = LiveView(*this);
  // At speed 20 a pass straight over the point covers 40 units in about 2 seconds, so this is sent
  // many times; `dropped` in CmdDrop keeps it to one crate.
  if (DropSupply && HorizontalDistance(self.Position(), dropPos) <= kDropReach && view)
    Net().Rpc(*view, "CmdDrop", RpcTarget::MasterClient);
  float dist = Distance(self.Position(), initialPos);
  // Comes before the removal check, so passengers are put out first when one frame passes both
  // distances.
  if (dist >= EjectDistance && !ejected) {
    EjectAllSeat();
    ejected = true;
  }
  if (dist >= FlyDistance) {
    if (view)
      Net().Rpc(*view, "RpcRemove", RpcTarget::All);
    else
      RpcRemove();
  }
}

void Airplane::CmdDrop() {
  if (!Net().IsMasterClient() || dropped || !DropObject.IsSet()) return;
  const GameObject& self = gameObject();
  Quat rotation = TemplateRotation(GetWorld(), DropObject.name);
  // The flag is set only when the spawn succeeded, so a failed one is tried again while still in
  // reach.
  if (SpawnRoomObject(GetWorld(), DropObject.name, self.Position(), rotation)) dropped = true;
}

void Airplane::RpcRemove() {
  GetWorld().Destroy(&gameObject());
}

}  // namespace kelto
