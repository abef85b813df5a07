#pragma once

namespace kelto {
// Adds AudioSource and AudioListener to the level-data registry and checks the sound files
// under content/assets/sound in `kelto validate`.
void RegisterAudioTypes();
}  // namespace kelto
