#pragma once
// `kelto play --drive`: a scripted run of the local character for screenshots.
#include <cstdint>

namespace kelto {

class CharacterSystem;

// A scripted run, timed from the first frame the local character
// exists (frames at 60 a second, the clock being simulated then): it stands for half a
// second to land, walks forward for a second, crouches, and from 2.5 s clicks the fire button
// every 0.4 s (the weapon in hand shoots). Each step is logged with its frame.
class ScriptedDrive {
 public:
  // Once a frame, with the local character (none yet: nothing happens).
  void Frame(CharacterSystem* character, int64_t frame);

 private:
  void Announce(int which, int64_t frame, const char* what);
  int64_t startFrame = -1;
  int step = 0;
  double nextShot = 0;
};

}  // namespace kelto
