#pragma once

namespace kelto {
// Registers the character types with the level-data loader.
void RegisterCharacterTypes();
}  // namespace kelto
