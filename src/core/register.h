#pragma once

namespace kelto {
// Registers the registry, game settings and level types with the level-data loader.
void RegisterCoreTypes();
}  // namespace kelto
