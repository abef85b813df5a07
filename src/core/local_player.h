#pragma once
// What the modules below characters (the match's chat, for one) may ask of the local player's
// manager. PlayerManager lives in characters, above them, and implements this; they reach it
// through the registry without including characters.
#include "platform/engine/component.h"

namespace kelto {

class LocalPlayer {
 public:
  // The registry's player manager, or null when there is none.
  static LocalPlayer* Current();

  // The local player's character (its character component), or null while there is none.
  virtual Component* PlayingCharacterComponent() const = 0;

 protected:
  ~LocalPlayer() = default;
};

}  // namespace kelto
