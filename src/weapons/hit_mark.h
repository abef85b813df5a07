#pragma once
// A hit box: a collider on a body part or a damageable object. A hit ("OnHit" with a
// DamagePackage) is scaled by the part's multiplier and by the armour worn on it, handed to the
// owner's DamageManager (on the object's root), marked on the local shooter's crosshair, and
// shown with the hit effect. "OnHitTest" shows only the mark and the effect.
//
// Damage = (1 − armour) × DamageMult × package damage, truncated towards zero and held within a
// byte: a product above 255 (a head multiplier on a heavy weapon) deals 255 rather than wrapping
// round to a small number; armour above 1 deals nothing.
//
// The crosshair mark: when the shot is the local player's (the package's attacker id is the game
// settings' PlayerNetID), the message "Hit" goes to that character's first-person item in hand
// and its children, where the crosshair answers it.
#include <cstdint>

#include "characters/damage_types.h"
#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/engine/refs.h"

namespace kelto {

class DamageManager;
class ItemSticker;

class HitMark : public Component {
  KELTO_COMPONENT(HitMark, Component)
 public:
  static void Describe(TypeBuilder<HitMark>& type);

  Handle<DamageManager> DamageManage;  // found on the root on start when empty
  Handle<ItemSticker> Armor;           // the slot whose equipped item protects this part
  TemplateRef HitFX;                   // the hit effect, shown where the hit landed
  float DamageMult = 1;
  int HitboxPhysicLayer = 8;  // this object's physics layer from its creation on

  void OnHit(DamagePackage pack);
  void OnHitTest(DamagePackage pack);
  void ParticleFX(Vec3 position, Vec3 normal);

  // The damage this part takes from a package (armour and multiplier applied, 0..255).
  uint8_t ScaledDamage(uint8_t damage) const;

  void OnCreate() override;
  void OnStart() override;

 private:
  void MarkCrosshair(const DamagePackage& pack);
};

// Hit effects are short-lived local objects: `effect` created at `position` facing along
// `normal`, destroyed after kHitEffectLifeTime seconds. Null when none is set or it is unknown.
inline constexpr float kHitEffectLifeTime = 3;
GameObject* SpawnHitEffect(World& world, const TemplateRef& effect, const Vec3& position,
                           const Vec3& normal);

}  // namespace kelto
