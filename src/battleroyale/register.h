#pragma once

namespace kelto {
// Registers the battle royale mode's types with the level-data loader.
void RegisterBattleRoyaleTypes();
}  // namespace kelto
