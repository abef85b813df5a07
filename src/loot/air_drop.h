#pragma once
// The supply crate: a networked physics crate that floats down under a parachute and bursts
// into items when a player comes close.
//
// Falling: the parachute is shown and every peer pushes its own copy of the crate's body up with
// FloatForce each physics step, so every copy falls at the same slowed rate. Landed: the first
// contact with anything hides the parachute, on every peer by its own contact. Opened: on the
// master client, once an object tagged PlayerTag (from the AI target cache) is closer than
// DistanceUnpack, the crate opens once and releases ItemNum items at random points of its own
// box, dropped to the ground; the crate stays.
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/math.h"
#include "platform/engine/refs.h"
#include "platform/net/network_view.h"
#include "platform/physics/physics.h"

namespace kelto {

class RigidBody;

class AirDrop : public NetworkCallbacks, public PhysicsListener {
  KELTO_COMPONENT(AirDrop, NetworkCallbacks)
 public:
  static void Describe(TypeBuilder<AirDrop>& type);

  Handle<GameObject> Parachute;
  std::vector<TemplateRef> Item;  // catalogue templates; empty: the whole catalogue
  int ItemNum = 3;
  Vec3 Offset{0, 0.1f, 0};
  bool unpackaged = false;
  std::string PlayerTag = "Player";
  float DistanceUnpack = 3;
  Handle<RigidBody> rig;  // found on start when empty
  float FloatForce = 10;  // newtons, upwards, while the parachute is out

  bool ParachuteShown() const;

  void OnStart() override;
  void OnFixedStep() override;
  void OnFrame() override;
  void OnCollisionEnter(const Collision& collision) override;

 private:
  void Unpack();
};

}  // namespace kelto
