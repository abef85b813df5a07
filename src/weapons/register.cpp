/*
 * Runs StaticType for the weapon components and discards the results, since the calls are made
 * only for their registering effect.
 */
#include "weapons/register.h"

#include "weapons/explosion.h"
#include "weapons/fps_item_placing.h"
#include "weapons/fps_item_throw.h"
#include "weapons/fps_item_using.h"
#include "weapons/fps_weapon_equipment.h"
#include "weapons/hit_mark.h"
#include "weapons/item_toggle_equipment.h"
#include "weapons/item_weapon_equipment.h"
#include "weapons/projectile.h"

namespace kelto {

// A component left out of this list is not registered here, so a new one needs its own line and
// its header included above.
void RegisterWeaponTypes() {
  (void)FPSWeaponEquipment::StaticType();
  (void)HitMark::StaticType();
  (void)ItemWeaponEquipment::StaticType();
  (void)ItemToggleEquipment::StaticType();
  (void)StickerEffect::StaticType();
  (void)WeaponEffect::StaticType();
  (void)Projectile::StaticType();
  (void)ProjectileMove::StaticType();
  (void)Explosion::StaticType();
  (void)FPSItemThrow::StaticType();
  (void)FPSItemUsing::StaticType();
  (void)FPSItemPlacing::StaticType();
  (void)ApplyFood::StaticType();
}

}  // namespace kelto
