#pragma once

namespace kelto {
// Registers the motor, the player's controls, ladders and the look script with the level-data
// loader.
void RegisterControlTypes();
}  // namespace kelto
