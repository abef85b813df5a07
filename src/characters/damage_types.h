#pragma once
// The records every damage dealer shares.
//
// DamagePackage is what a hit hands to a hit box ("OnHit" / "OnHitTest" messages): where and how
// it struck, the raw damage before the hit box's multiplier and armour, and who dealt it (the
// attacker's network id and team; team 0 hits everyone).
//
// DamageBase is the owner record of damage dealers that are objects of their own (explosions,
// projectiles, thrown objects): the thrower's network id and team, filled by whoever spawns them,
// so kills are credited to the thrower.
#include <cstdint>

#include "platform/engine/component.h"
#include "platform/engine/math.h"

namespace kelto {

struct DamagePackage {
  Vec3 Position{0, 0, 0};   // world point of the hit
  Vec3 Direction{0, 0, 0};  // direction of the shot or blast at the hit
  Vec3 Normal{0, 0, 0};     // surface normal at the hit
  uint8_t Damage = 0;
  int ID = 0;  // network id of the attacker
  uint8_t Team = 0;
  uint8_t DamageType = 0;  // always 0; nothing reads it
};

class DamageBase : public Component {
  KELTO_COMPONENT(DamageBase, Component)
 public:
  static void Describe(TypeBuilder<DamageBase>& type) {
    type.Field("OwnerID", &DamageBase::OwnerID).Field("OwnerTeam", &DamageBase::OwnerTeam);
  }

  int OwnerID = 0;
  uint8_t OwnerTeam = 0;
};

}  // namespace kelto
