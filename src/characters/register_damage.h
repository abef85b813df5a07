#pragma once

namespace kelto {
// Registers health and damage (DamageManager, DamageBase, BreakableObject), the ray component
// that turns attacks into hits (FPSRayActive) and the name label (Text3D) with the level-data
// loader.
void RegisterDamageTypes();
}  // namespace kelto
