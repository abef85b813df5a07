#pragma once
// A ladder: a trigger volume in front of something climbable. While a character with an
// FPSController stays inside, its forward input climbs it (backwards climbs down).
#include "platform/engine/component.h"
#include "platform/physics/physics.h"

namespace kelto {

class Ladder : public Component, public PhysicsListener {
  KELTO_COMPONENT(Ladder, Component)
 public:
  void OnTriggerStay(Collider& other) override;
};

}  // namespace kelto
