#pragma once

namespace kelto {
// Registers the heads-up display's types (the HUD canvas, its parts, the map, the chat bubble)
// with the level-data loader.
void RegisterHudTypes();
}  // namespace kelto
