#pragma once

namespace kelto {
// Registers the loot types (crate, loot box, spawners, death drops) with the level-data loader.
void RegisterLootTypes();
}  // namespace kelto
