#pragma once
// An animator controller: the state machine an animator runs, shared read-only by every
// animator that names it. Built by the animation library from content/animations/controllers/
// (animation_library.h has the file format); nothing here changes after loading.
//
//   parameters  float, int, bool and trigger values that game code sets by name
//   layers      evaluated in order; each plays one state (or cross-fades between two) and lays
//               its pose over the layers below with the layer's weight, limited to its mask
//   states      a clip, or a blend of clips by a float parameter, with a speed
//   transitions from a state, or from any state of the layer, when every condition holds (and
//               the exit time has passed, when it has one), cross-fading over `duration`
//               seconds; the triggers a transition tests are consumed when it fires
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/animation/animation_clip.h"

namespace kelto {

enum class ParameterType : uint8_t { Float, Int, Bool, Trigger };

struct ParameterDef {
  std::string name;
  ParameterType type = ParameterType::Float;
  float defaultValue = 0;  // ints and bools (0 or 1) too
};

enum class ConditionMode : uint8_t { If, IfNot, Greater, Less, Equals, NotEqual };

struct Condition {
  int parameter = -1;
  ConditionMode mode = ConditionMode::If;
  float threshold = 0;
};

struct TransitionDef {
  int target = -1;  // state index in the layer
  std::vector<Condition> conditions;
  bool hasExitTime = false;
  float exitTime = 1;                // normalised time of the source state
  float duration = 0;                // cross-fade, seconds
  float offset = 0;                  // normalised time at which the target starts
  bool canTransitionToSelf = false;  // transitions from any state only
};

// A blend mixes at most this many clips (the animator keeps their weights on the stack).
inline constexpr std::size_t kMaxBlendMotions = 16;

struct BlendChild {
  std::shared_ptr<const AnimationClip> clip;
  float threshold = 0;
};

struct StateDef {
  std::string name;
  // One clip, or (blendParameter >= 0) a blend of clips by thresholds of a float parameter.
  std::shared_ptr<const AnimationClip> clip;
  int blendParameter = -1;
  std::vector<BlendChild> blend;  // by threshold
  float speed = 1;
  int speedParameter = -1;  // a float parameter that multiplies `speed`
  std::vector<TransitionDef> transitions;

  bool Loops() const { return clip ? clip->loop : !blend.empty() && blend.front().clip->loop; }
};

struct LayerDef {
  std::string name;
  float weight = 1;               // initial weight; the first layer always counts as 1
  std::vector<std::string> mask;  // object paths (with their descendants); empty: everything
  bool ikPass = false;            // the animator sends "OnAnimatorIK"(layer) after the pose
  int defaultState = 0;
  std::vector<StateDef> states;
  std::vector<TransitionDef> anyState;

  int FindState(std::string_view state) const;
};

struct AnimatorController {
  std::string name;
  std::vector<ParameterDef> parameters;
  std::vector<LayerDef> layers;

  int FindParameter(std::string_view parameter) const;
  // Every distinct clip the controller plays.
  std::vector<const AnimationClip*> Clips() const;
};

}  // namespace kelto
