#pragma once
// Choosing the character to play through the main menu's character screen, for runs without
// a window: the roster's character of a name, created first when the roster has none.
#include <string>

namespace kelto {

class World;

// Selects (or creates, then selects) the character `name` in `world`'s main menu and prints
// the roster on stderr. False, with the reason in `error`, when the menu has no character
// screen or the name is refused.
bool PlayRosterCharacter(World& world, const std::string& name, std::string& error);

}  // namespace kelto
