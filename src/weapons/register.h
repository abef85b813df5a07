#pragma once

namespace kelto {
// Registers the hit boxes (HitMark), projectiles and explosions with the level-data loader.
void RegisterWeaponTypes();
}  // namespace kelto
