#pragma once

namespace kelto {
// Registers the room network manager, the game network and their companions.
void RegisterNetworkTypes();
}  // namespace kelto
