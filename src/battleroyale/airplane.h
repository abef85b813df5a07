#pragma once
// The battle royale aeroplane: a vehicle that flies straight ahead at Speed from where it
// appeared, puts every passenger out once EjectDistance from its start (each falls with a
// parachute when NeedParachute is set), and removes itself on every peer at FlyDistance. A
// supply flight (DropSupply) drops one DropObject crate where it passes within 20 horizontal
// units of its drop point.
//
// Every peer flies its own copy forward; the master's pose is replicated by Vehicle and the
// others close the gap to it. The master alone drops, ejects and removes.
//
// Remote calls: "CmdDrop" (the master to itself, every frame over the drop point; one crate per
// flight) and "RpcRemove" (the master to all: the copy is destroyed).
#include "platform/engine/math.h"
#include "platform/engine/refs.h"
#include "vehicles/vehicle.h"

namespace kelto {

class Airplane : public Vehicle {
  KELTO_COMPONENT(Airplane, Vehicle)
 public:
  static void Describe(TypeBuilder<Airplane>& type);

  float FlyDistance = 1000;
  float EjectDistance = 500;
  float Speed = 20;
  bool DropSupply = false;
  TemplateRef DropObject;
  Vec3 initialPos{0, 0, 0};
  Vec3 dropPos{0, 0, 0};  // on the ground plane: only its horizontal distance counts
  bool dropped = false;
  bool ejected = false;

  void SetDrop(Vec3 position);

  void OnStart() override;
  void OnFrame() override;

  // --- remote calls ---
  void CmdDrop();
  void RpcRemove();

 private:
  void MasterFlightUpdate();
};

}  // namespace kelto
