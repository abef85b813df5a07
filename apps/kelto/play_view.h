#pragma once
// The local player's view in the game window: the character's own view (PlayerView with its
// camera rig) shows the match; this only tells the player manager which character is the local
// player's and starts the view behind it when asked to.
namespace kelto {

class CharacterSystem;
class World;

// Once the local player's own character exists, the player manager is told about it; with
// `startThirdPerson` its view starts in third person (when the match's view policy allows it)
// and the flag is cleared, so the player's own switching is left alone. Returns the character.
CharacterSystem* FollowLocalCharacter(World& world, bool& startThirdPerson);

}  // namespace kelto
