#pragma once
// Animation clips: key frames for the local transforms of named child objects, and events.
//
// A clip lasts `duration` seconds and either loops or holds its last pose. A track names one
// object by its path from the animated object ("Body/LeftArm"; "" is the animated object itself)
// and one property of its local transform; positions and scales are interpolated linearly,
// rotations spherically. Before the first key and after the last a track holds the nearest key.
//
// Events sit at a time in the clip and name an operation; the animator sends it as a message to
// the components of the animated object when playback passes that time (once per pass, however
// long the frame), with the event's single argument if it has one.
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/math.h"

namespace kelto {

enum class TrackProperty : uint8_t { Position, Rotation, Scale };

struct ClipTrack {
  std::string path;
  TrackProperty property = TrackProperty::Position;
  std::vector<float> times;  // ascending, within [0, duration]
  std::vector<Vec4> values;  // xyz for positions and scales; x, y, z, w of a rotation

  // The value at `seconds` (clamped to the keys).
  Vec4 Sample(float seconds) const;
};

struct AnimationEvent {
  enum class Argument : uint8_t { None, Int, Float, String };
  float time = 0;  // seconds into the clip
  std::string function;
  Argument argument = Argument::None;
  int intValue = 0;
  float floatValue = 0;
  std::string stringValue;
};

struct AnimationClip {
  std::string name;
  float duration = 1;  // seconds, > 0
  bool loop = false;
  std::vector<ClipTrack> tracks;
  std::vector<AnimationEvent> events;  // by time

  // Seconds into the clip at a normalised time (1 = one whole pass): wraps when looping, else
  // clamps to [0, duration].
  float LocalTime(float normalizedTime) const;
};

// How many times playback moving from normalised time `from` to `to` passes the point `at`
// (also normalised, in [0, 1]). A looping clip passes `at` once per loop (at + k for every
// whole k); a clip that does not loop passes it at most once. Playback may run backwards
// (to < from). With `includeStart`, a point exactly at `from` counts: that is the first step
// after a state was entered. A looping clip's end (1, or 0 played backwards) is the end of a
// pass, never the start of one: it counts only when a pass reaches it.
int CountPasses(double from, double to, double at, bool loop, bool includeStart);

}  // namespace kelto
