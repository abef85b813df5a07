#pragma once

namespace kelto {
// Registers the bots' types with the level-data loader.
void RegisterBotTypes();
}  // namespace kelto
