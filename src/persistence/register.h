#pragma once

namespace kelto {
// Registers the player save and the character manager with the level-data loader, and their
// records (character presets, roster entries) for preset files.
void RegisterPersistenceTypes();
}  // namespace kelto
