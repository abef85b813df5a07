#pragma once

namespace kelto {
// Registers the match types with the level-data loader.
void RegisterMatchTypes();
}  // namespace kelto
