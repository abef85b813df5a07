#pragma once

namespace kelto {
// Registers the AI types with the level-data loader.
void RegisterAITypes();
}  // namespace kelto
