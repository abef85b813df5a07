#pragma once
// The local player's lifecycle manager, one per game (Kelto::playerManager). It is where the
// local player's side of life and death will live: finding the local character, saving it at
// an interval, the lose page or the automatic respawn after death, spectator mode and spawn
// points. For now it holds what the match already reads and writes: the playing character and
// the dead-screen option the match sets on creation.
#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace kelto {

class PlayerManager : public Component {
  KELTO_COMPONENT(PlayerManager, Component)
 public:
  static void Describe(TypeBuilder<PlayerManager>& type);

  // The local player's character once it exists (its character component); empty before.
  Handle<Component> PlayingCharacter;
  // Show the lose page on death (set by the match when it is created).
  bool ShowDeadUI = true;
};

}  // namespace kelto
