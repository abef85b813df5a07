#include "weapons/register.h"

#include "weapons/explosion.h"
#include "weapons/fps_ray_active.h"
#include "weapons/hit_mark.h"
#include "weapons/projectile.h"

namespace kelto {

void RegisterWeaponTypes() {
  (void)FPSRayActive::StaticType();
  (void)HitMark::StaticType();
  (void)Projectile::StaticType();
  (void)ProjectileMove::StaticType();
  (void)Explosion::StaticType();
}

}  // namespace kelto
