#pragma once
// The level a command line names: a level preset's index, its level name or its scene name.
#include <optional>
#include <string>

#include "core/level_manager.h"

namespace kelto {

std::optional<int> FindLevel(const LevelManager& levels, const std::string& wanted);

}  // namespace kelto
