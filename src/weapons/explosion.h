#pragma once
// An explosion: on its first frame it damages and pushes everything around it, then it lingers
// Duration seconds (for its effects) and is destroyed.
//
// For every collider within Radius a ray goes from the explosion towards that collider's object,
// 0.2 past it; every collider the ray passes receives "OnHit" (Damage, the owner's id, and the
// owner's team only when IgnoreTeam is set, else 0 so the team rule spares nobody, the thrower
// included) and every rigid body on it an explosion force. The damage neither falls off with
// distance nor is blocked by cover; a character is hit once for each ray that passes one of its
// hit boxes, so several boxes in range mean several hits.
#include <cstdint>

#include "characters/damage_types.h"
#include "platform/engine/component.h"

namespace kelto {

class Explosion : public DamageBase {
  KELTO_COMPONENT(Explosion, DamageBase)
 public:
  static void Describe(TypeBuilder<Explosion>& type);

  bool IgnoreTeam = false;
  float Duration = 3;  // seconds until the explosion object is destroyed
  float Force = 100;
  float Radius = 30;
  uint8_t Damage = 100;

  static constexpr float kUpwardsModifier = 3;
  static constexpr float kRayOvershoot = 0.2f;

  void OnStart() override;
};

}  // namespace kelto
