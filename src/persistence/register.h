#pragma once

namespace kelto {
// Registers the player save with the level-data loader.
void RegisterPersistenceTypes();
}  // namespace kelto
