// Headers that nearly every test file parses: GoogleTest and GoogleMock, the standard library,
// glm and the engine's world. Every test binary reuses one precompiled copy of them (see
// tests/support/CMakeLists.txt), which takes about a third off each test file's compile time.
// Only stable, widely used headers belong here: a change to any of them rebuilds every test.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/engine/content.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/world.h"
