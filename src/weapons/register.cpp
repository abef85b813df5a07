#include "weapons/register.h"

#include "weapons/explosion.h"
#include "weapons/hit_mark.h"
#include "weapons/projectile.h"

namespace kelto {

void RegisterWeaponTypes() {
  (void)HitMark::StaticType();
  (void)Projectile::StaticType();
  (void)ProjectileMove::StaticType();
  (void)Explosion::StaticType();
}

}  // namespace kelto
