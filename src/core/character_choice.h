#pragma once
// What the modules below persistence (the network manager, which creates the local player's
// character) may ask of the character manager: the template and the look of the character the
// player chose in the menu. CharacterManager lives in persistence, above them, and implements
// this; they reach it through the registry without including persistence.
#include <string>

namespace kelto {

class CharacterChoice {
 public:
  // The registry's character manager, or null when there is none.
  static CharacterChoice* Current();

  // The chosen character's template, or "" while no character is chosen.
  virtual std::string ChosenTemplate() const = 0;
  // Its clothing colours: the choice its template's ColorSwatch wears.
  virtual int ChosenPalette() const = 0;

 protected:
  ~CharacterChoice() = default;
};

}  // namespace kelto
