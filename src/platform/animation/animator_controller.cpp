/*
 * Name lookups scan linearly and yield an index or -1, while clip gathering walks the states of
 * every layer.
 */
#include "platform/animation/animator_controller.h"

#include <algorithm>

namespace kelto {

// With duplicate names the lowest index wins.
int LayerDef::FindState(std::string_view state) const {
  for (std::size_t i = 0; i < states.size(); ++i)
    if (states[i].name == state) return int(i);
  return -1;
}

int AnimatorController::FindParameter(std::string_view parameter) const {
  for (std::size_t i = 0; i < parameters.size(); ++i)
    if (parameters[i].name == parameter) return int(i);
  return -1;
}

// Returned pointers are borrowed from the states' shared_ptrs and don't extend the clips'
// lifetime.
std::vector<const AnimationClip*> AnimatorController::Clips() const {
  std::vector<const AnimationClip*> clips;
  auto add = [&clips](const AnimationClip* clip) {
    // Compares addresses, so a clip shared by two states is listed once; null clips are skipped.
    if (clip && std::find(clips.begin(), clips.end(), clip) == clips.end()) clips.push_back(clip);
  };
  for (auto& layer : layers)
    for (auto& state : layer.states) {
      add(state.clip.get());
      for (auto& child : state.blend) add(child.clip.get());
    }
  return clips;
}

}  // namespace kelto
