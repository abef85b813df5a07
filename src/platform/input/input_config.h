#pragma once
// Named axes and buttons, read from content/input.json:
//
//   {"axes": [
//      {"name": "Horizontal", "negative": ["A", "LeftArrow"], "positive": ["D", "RightArrow"],
//       "sensitivity": 3, "gravity": 3, "snap": true, "dead": 0.001},
//      {"name": "Mouse X", "source": "mouseX", "sensitivity": 0.1},
//      {"name": "Touch X", "source": "virtual"}],
//    "buttons": [
//      {"name": "Fire1", "keys": ["Mouse0", "LeftControl"]},
//      {"name": "Touch Fire1", "source": "virtual"}]}
//
// Key axes ramp towards the pressed direction at `sensitivity` units per second and back to
// zero at `gravity` per second (`snap`: reversing jumps through zero at once). Mouse axes are
// the pointer's movement this frame in pixels times `sensitivity` ("wheel": the scroll wheel).
// Every axis and button also takes the values that on-screen controls and tests write
// (Input::SetVirtualAxis / SetVirtualButton); "virtual" ones take nothing else.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/engine/value.h"
#include "platform/input/keys.h"

namespace kelto {

enum class AxisSource { Keys, MouseX, MouseY, Wheel, Virtual };

struct AxisDefinition {
  std::string name;
  AxisSource source = AxisSource::Keys;
  std::vector<Key> negative;
  std::vector<Key> positive;
  float sensitivity = 3;  // keys: units per second; mouse: per pixel
  float gravity = 3;      // keys: units per second back to rest
  float dead = 0.001f;    // values closer to zero read as zero
  bool snap = true;
  bool invert = false;
};

struct ButtonDefinition {
  std::string name;
  bool virtualOnly = false;
  std::vector<Key> keys;
};

struct InputConfig {
  std::vector<AxisDefinition> axes;
  std::vector<ButtonDefinition> buttons;
};

// Reads the description; every problem becomes one "file:/json/path: message" line and the
// offending entry is left out (the rest still loads).
InputConfig ReadInputConfig(const Value& root, std::string_view file,
                            std::vector<std::string>& errors);
// Reads `directory`/input.json. A missing file is an empty configuration (no error).
InputConfig LoadInputConfig(const std::filesystem::path& directory,
                            std::vector<std::string>& errors);

}  // namespace kelto
