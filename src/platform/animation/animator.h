#pragma once
// The animator: runs an animator controller (animator_controller.h) on the object it sits on
// and writes the resulting pose into the local transforms of that object's children.
//
// When it runs: once per frame, in the world's routine pass, that is after every OnFrame hook
// (where game code sets parameters) and before every OnLateFrame hook (where cameras and
// followers read the pose). Each evaluation, for every layer in order:
//   1. advances the playing state (and the state it fades into) by frame time x animator
//      speed x state speed, and collects the events the playback passed;
//   2. finishes a cross-fade whose duration is over;
//   3. when no cross-fade is running, takes the first transition whose conditions hold:
//      transitions from any state first, then those of the playing state, each list in order.
//      The triggers it tests are consumed; a trigger no transition takes stays set.
// Then it writes the pose, sends "OnAnimatorIK"(int layer) to the object's components for each
// layer with an inverse-kinematics pass, applies the bone rotation overrides set since the last
// evaluation (SetBoneLocalRotation; they are cleared afterwards, so set them every frame), and
// last sends the collected events as messages to the components of the animated object.
//
// The pose: every property a clip of the controller animates starts from its rest value (the
// local transform it had when the animator bound it) and each layer lays its own value over it
// with the layer's weight, only within the layer's mask. Properties no clip animates are never
// touched. Tracks of the animated object itself ("" path) are root motion: with it on, the
// distance the base layer's position tracks travel in the frame is added to the object, turned
// by its rotation (root rotation and scale tracks are ignored); with it off they do nothing.
//
// Poses nobody sees: when AnimationSettings::writePoses is off for the world (the headless
// runner turns it off), animators still advance states, take transitions and send events, but
// write no pose and run no inverse-kinematics pass, unless their AlwaysWritePose is set. Parts
// handed to KeepPosed are the exception: their pose (and that of the parts they hang from) is
// written everywhere, bone overrides included, since the game reads where they are (hit boxes).
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/animation/animator_controller.h"
#include "platform/animation/human_bone.h"
#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/math.h"

namespace kelto {

// World-local animation settings: World::Current().Local<AnimationSettings>().
struct AnimationSettings {
  bool writePoses = true;
};

struct AnimatorStateInfo {
  std::string name;          // empty without a state
  float normalizedTime = 0;  // 1 = one whole pass of the state's motion
  float length = 0;          // seconds of one pass at speed 1
  bool loop = false;
  bool IsName(std::string_view state) const { return name == state; }
};

class Animator : public Component {
  KELTO_COMPONENT(Animator, Component)
 public:
  static void Describe(TypeBuilder<Animator>& type);

  // Level data.
  std::string controller;  // a controller of content/animations/controllers
  float speed = 1;         // multiplies every state's playback; 0 holds the pose
  bool applyRootMotion = true;
  bool AlwaysWritePose = false;  // write poses even where the world skips them
  std::vector<BoneBinding> Bones;

  // Changes the controller (by name) and starts it afresh in its default states; false (with
  // an error line) when the library has no such controller, which leaves the animator empty.
  bool SetController(std::string_view name);
  bool HasController() const { return bool(runtime); }
  const AnimatorController* Controller() const;

  // Parameters by name. Unknown names and values of the wrong type are skipped with one
  // warning per name; getters then answer 0 / false.
  void SetFloat(std::string_view name, float value);
  void SetInt(std::string_view name, int value);
  void SetBool(std::string_view name, bool value);
  void SetTrigger(std::string_view name);
  void ResetTrigger(std::string_view name);
  float GetFloat(std::string_view name) const;
  int GetInt(std::string_view name) const;
  bool GetBool(std::string_view name) const;  // also tells whether a trigger is set
  bool HasParameter(std::string_view name) const;

  int LayerCount() const;
  int LayerIndex(std::string_view name) const;  // -1 when absent
  float GetLayerWeight(int layer) const;
  void SetLayerWeight(int layer, float weight);  // clamped to [0, 1]; layer 0 always counts 1

  // Plays a state at once (no cross-fade) from a normalised time (0 when not given). `layer`
  // -1 takes the first layer that has the state. False with a warning for an unknown state.
  bool Play(std::string_view state, int layer = -1, std::optional<float> normalizedTime = {});
  // Cross-fades into a state over `duration` seconds.
  bool CrossFade(std::string_view state, float duration, int layer = -1,
                 std::optional<float> normalizedTime = {});
  AnimatorStateInfo GetCurrentState(int layer) const;
  AnimatorStateInfo GetNextState(int layer) const;  // the state faded into, if any
  bool IsInTransition(int layer) const;

  // Humanoid bones (from Bones).
  GameObject* GetBoneTransform(HumanBone bone) const;
  // Overrides a bone's local rotation after the next pose (the inverse-kinematics pass).
  void SetBoneLocalRotation(HumanBone bone, const Quat& rotation);

  // Writes the pose of `part` (a descendant of the animated object) and of every part between
  // it and the animated object on each evaluation, even where the world skips poses.
  void KeepPosed(GameObject& part);

  // Resolves the clips' object paths and the bone map again and takes the current local
  // transforms as the rest pose (after children were added or renamed).
  void Rebind();

  // Runs one evaluation of `deltaTime` seconds now (the routine pass calls this every frame
  // with the frame time; tools and tests may call it directly).
  void Evaluate(float deltaTime);

  Animator();
  ~Animator() override;
  void OnCreate() override;
  void OnEnable() override;

 private:
  struct Runtime;
  Routine Run(int generation);
  void BindBones();
  void MarkKeptBindings();
  // `target` is a kept part or one they hang from.
  bool HoldsKeptPart(const GameObject& target) const;
  int ResolveParameter(std::string_view name, ParameterType expected) const;
  int ResolveLayer(std::string_view state, int layer) const;
  void Warn(std::string_view key, std::string_view message) const;
  bool Jump(std::string_view state, int layer, std::optional<float> normalizedTime, float duration);

  std::unique_ptr<Runtime> runtime;  // null without a controller
  std::string attemptedController;   // the name SetController last tried
  int routineGeneration = 0;
  std::vector<Handle<GameObject>> boneTargets;  // by HumanBone; empty until resolved
  std::vector<std::pair<HumanBone, Quat>> boneOverrides;
  std::vector<Handle<GameObject>> keptParts;  // KeepPosed
  mutable std::vector<std::string> warned;    // keys already warned about, one line each
};

}  // namespace kelto
