#pragma once
// Screens that live once per game: the first instance stays alive across scene loads, and a
// later duplicate (the menu scene loaded again) destroys its own object.
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"

namespace kelto {

// The live instance of a singleton screen, per world.
template <class T>
struct ScreenInstance {
  Handle<T> instance;
};

// Makes `screen` the live instance, or destroys its object when another one lives already.
template <class T>
bool BecomeInstance(T& screen) {
  auto& slot = screen.GetWorld().template Local<ScreenInstance<T>>().instance;
  if (slot && slot.Get() != &screen) {
    screen.GetWorld().Destroy(&screen.gameObject());
    return false;
  }
  slot = &screen;
  screen.GetWorld().DontDestroyOnLoad(&screen.gameObject());
  return true;
}

}  // namespace kelto
