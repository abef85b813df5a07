#pragma once
// The clips and controllers of a content directory, parsed once per world on first use.
//
//   content/animations/clips/<name>.json
//     {"duration": 1, "loop": true,
//      "tracks": [{"path": "Body/LeftLeg", "rotation": [[0, [20, 0, 0]], [0.5, [-20, 0, 0]]],
//                  "position": [[time, [x, y, z]], ...], "scale": [...]}],
//      "events": [{"time": 0.5, "function": "OnAction"},
//                 {"time": 1, "function": "Step", "int": 2}]}      (or "float" / "string")
//     Rotations are Euler degrees. "duration" defaults to the last key's time. Keys are local
//     values, not offsets: a part that several models share a clip for sits at the same rest
//     transform in each (weapons: the moving "Model" at local zero under the weapon object).
//     Between two keys a rotation turns the short way, so keep steps below 180 degrees.
//
//   content/animations/controllers/<name>.json
//     {"parameters": [{"name": "Velocity", "type": "float", "default": 0}, ...],
//      "layers": [{"name": "Base", "weight": 1, "mask": ["Body/Chest"], "ikPass": false,
//                  "defaultState": "Idle",
//                  "states": [{"name": "Idle", "clip": "human_idle", "speed": 1,
//                              "speedParameter": "MoveSpeed",
//                              "transitions": [TRANSITION, ...]},
//                             {"name": "Move", "blend": {"parameter": "Velocity",
//                              "motions": [{"clip": "human_walk", "threshold": 1}, ...]}}],
//                  "anyState": [TRANSITION, ...]}]}
//     TRANSITION: {"to": "Crouch", "duration": 0.2, "exitTime": 0.9, "offset": 0,
//                  "canTransitionToSelf": false,
//                  "conditions": [{"parameter": "BodyState", "mode": "equals", "value": 1}]}
//     Condition modes: "true" / "false" (bools; a trigger needs no mode), "greater" / "less"
//     (floats and ints), "equals" / "notEqual" (ints). A transition without "exitTime" needs
//     at least one condition.
//
// Problems are reported as "animations/clips/walk.json:/tracks/0/rotation/2: message"; a file
// with a problem is left out (and so is a controller that names a clip that was left out).
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/animation/animation_clip.h"
#include "platform/animation/animator_controller.h"
#include "platform/engine/value.h"

namespace kelto {

class ContentLibrary;
class World;

class AnimationLibrary {
 public:
  // Reads <directory>/clips and <directory>/controllers; `reportRoot` is the directory's path
  // as messages name it ("animations").
  void LoadDirectory(const std::filesystem::path& directory, std::string_view reportRoot,
                     std::vector<std::string>& errors);
  // Adds one clip or controller from parsed JSON; false (with messages) when it is invalid.
  // `file` names it in messages. Clips must exist before the controllers that play them.
  bool AddClip(std::string name, const Value& root, std::string_view file,
               std::vector<std::string>& errors);
  bool AddController(std::string name, const Value& root, std::string_view file,
                     std::vector<std::string>& errors);

  std::shared_ptr<const AnimationClip> Clip(std::string_view name) const;
  std::shared_ptr<const AnimatorController> Controller(std::string_view name) const;
  const std::map<std::string, std::shared_ptr<const AnimatorController>, std::less<>>& Controllers()
      const {
    return controllers;
  }

 private:
  std::map<std::string, std::shared_ptr<const AnimationClip>, std::less<>> clips;
  std::map<std::string, std::shared_ptr<const AnimatorController>, std::less<>> controllers;
};

// The world's animation library: loaded from <content directory>/animations the first time it
// is asked for (problems are logged as errors then). Tests add in-memory clips and controllers
// to it before creating animators.
AnimationLibrary& WorldAnimations(World& world);

// The content check behind `kelto validate`: every clip and controller file, and every
// Animator in templates and scenes that names a controller that does not exist.
void CheckAnimationContent(const ContentLibrary& library, std::vector<std::string>& errors);

}  // namespace kelto
