#pragma once
// `kelto play --drive-car`: a scripted car ride of the local character for screenshots.
#include <cstdint>

namespace kelto {

class CharacterSystem;

// Timed from the first frame the local character exists (60 frames a second, the clock being
// simulated then): after half a second the character stands beside the nearest vehicle's first
// seat and interacts with the vehicle (the F key's path); from 1 s it holds W and D (throttle
// and right lock) for three seconds, W alone for one more, then Space (the brake) for a second
// and a half, then presses F to get out. The keys go through the input injection, so the
// player's own controls do the driving. Each step is logged with its frame and where the
// vehicle is.
class ScriptedCarDrive {
 public:
  // Once a frame, with the local character (none yet: nothing happens).
  void Frame(CharacterSystem* character, int64_t frame);

 private:
  int64_t startFrame = -1;
  int step = 0;
};

}  // namespace kelto
