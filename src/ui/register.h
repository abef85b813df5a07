#pragma once

namespace kelto {
// Registers the game's screens (lobby, connection and menu screens) with the level-data loader.
void RegisterScreenTypes();
}  // namespace kelto
