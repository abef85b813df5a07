// Headers that nearly every source of the game's libraries parses: the standard library, glm and
// the engine's object model. Every library but the engine itself reuses one precompiled copy of
// them (kelto_module in cmake/KeltoOptions.cmake), which takes about half off the compile time of
// a typical source. Only stable, widely used headers belong here: a change to any of them
// rebuilds everything.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/engine/component.h"
#include "platform/engine/content.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/engine/refs.h"
#include "platform/engine/strings.h"
#include "platform/engine/world.h"
