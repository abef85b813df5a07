#pragma once

namespace kelto {
// Registers health and damage (DamageManager, DamageBase, BreakableObject) and the name label
// (Text3D) with the level-data loader.
void RegisterDamageTypes();
}  // namespace kelto
