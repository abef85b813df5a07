#pragma once

namespace kelto {
// Registers hit detection (FPSRayActive, HitMark), projectiles and explosions with the
// level-data loader.
void RegisterWeaponTypes();
}  // namespace kelto
