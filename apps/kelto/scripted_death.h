#pragma once
// `kelto play --die`: a scripted death and respawn of the local character for screenshots.
#include <cstdint>

namespace kelto {

class CharacterSystem;

// Timed from the first frame the local character exists (60 frames a second, the clock being
// simulated then): after a second the player manager is set to respawn by itself and the
// character's health drops to 0 on the master client (the offline player), so the spectator
// camera films its body; the player manager brings it back AutoRespawnDelay seconds later at
// a spawner of the level. Each step is logged with its frame and where the character is.
class ScriptedDeath {
 public:
  // Once a frame, with the local character (none yet: nothing happens).
  void Frame(CharacterSystem* character, int64_t frame);

 private:
  int64_t startFrame = -1;
  int step = 0;
};

}  // namespace kelto
