#pragma once
// The size of the screen the world draws to, in pixels. A windowed client keeps it up to date
// with its window; headless worlds keep the default.
#include "platform/engine/world.h"

namespace kelto {

struct Screen {
  int width = 1280;
  int height = 720;
  static Screen& Current() { return World::Current().Local<Screen>(); }
};

}  // namespace kelto
