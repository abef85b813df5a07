#pragma once
// The local player in a headless run, where nobody holds the keyboard: the local player's
// character is driven by the gun-fighting bot brain (bots/ai_character_shooter_nav.h) through
// the character's own controls, as a person's keys would drive it, so an offline headless match
// is a real match with the local player in it. The keyboard's controller is switched off (it
// would hold the controls at rest every frame), the brain hunts bots and other players, picks up
// weapons, ammunition and healing, and its aim point is the weapon's shot pointer. Seated in a
// vehicle that drops its riders by parachute (the aeroplane), it leaves the seat a few seconds
// after boarding, as a player jumps out; the brain rests while seated. A character that
// respawns gets the brain again.
#include "platform/engine/object.h"

namespace kelto {

class AICharacterShooterNav;
class CharacterSystem;
class World;

class StandInPlayer {
 public:
  // After each frame.
  void Update(World& world);

 private:
  void TakeOver(World& world, CharacterSystem& character);

  Handle<CharacterSystem> driven;
  Handle<AICharacterShooterNav> brain;
  double seatedSince = -1;      // game time the character sat down; -1 while not seated
  double jumpAfter = 0;         // seconds seated before it leaves
  int keyboardSearchedIn = -1;  // the scene whose keyboard controller was switched off
};

}  // namespace kelto
