#pragma once

namespace kelto {
// Registers the player and animal characters with the level-data loader.
void RegisterHumanTypes();
}  // namespace kelto
