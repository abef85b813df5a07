/*
 * Registers the damage, hit-ray and label types through their StaticType calls, whose results
 * aren't needed; each type is listed by hand.
 */
#include "characters/register_damage.h"

#include "characters/breakable_object.h"
#include "characters/damage_manager.h"
#include "characters/damage_types.h"
#include "characters/fps_ray_active.h"
#include "characters/text3d.h"

namespace kelto {

void RegisterDamageTypes() {
  (void)DamageManager::StaticType();
  (void)DamageBase::StaticType();
  (void)BreakableObject::StaticType();
  (void)FPSRayActive::StaticType();
  (void)Text3D::StaticType();
}

}  // namespace kelto
