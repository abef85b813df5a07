/*
 * Resolves the level text from the command line to a preset index, or to nothing.
 */
#include "apps/kelto/level_choice.h"

#include "platform/engine/strings.h"

namespace kelto {

std::optional<int> FindLevel(const LevelManager& levels, const std::string& wanted) {
  // Text that parses as a number is only ever an index; out of range, it is not tried as a name.
  if (auto index = ParseNumber<int>(wanted)) return levels.GetLevel(*index) ? index : std::nullopt;
  // The first preset matching by either name wins.
  for (int i = 0; i < int(levels.LevelPresets.size()); ++i)
    if (levels.LevelPresets[i].LevelName == wanted || levels.LevelPresets[i].SceneName == wanted)
      return i;
  return std::nullopt;
}

}  // namespace kelto
