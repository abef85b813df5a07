/*
 * Looks the name up in the saved roster and hands the character screen either the matching entry
 * or a request to create one. Both the screen and the player save must already exist in the world,
 * or the call fails before reading the roster.
 */
#include "apps/kelto/menu_character.h"

#include <cstdio>

#include "core/kelto.h"
#include "persistence/player_save.h"
#include "platform/engine/strings.h"
#include "platform/engine/world.h"
#include "ui/menu/character_creator_canvas.h"

namespace kelto {

bool PlayRosterCharacter(World& world, const std::string& name, std::string& error) {
  auto* screen = world.FindObjectOfType<CharacterCreatorCanvas>(true);
  PlayerSave* save = Kelto::Current().playerSave.Get();
  if (!screen || !save) {
    error = "the main menu has no character screen and player save";
    return false;
  }
  std::vector<CharacterSaveData> roster = save->LoadAllCharacters();
  std::string names;
  for (const CharacterSaveData& entry : roster)
    names += Cat(names.empty() ? "" : ", ", entry.PlayerName);
  std::fprintf(stderr, "[match] roster: %s\n", names.empty() ? "(empty)" : names.c_str());
  // The match is exact, case included, and the first entry wins if two share a name.
  for (const CharacterSaveData& entry : roster) {
    if (entry.PlayerName != name) continue;
    screen->Characters = roster;
    screen->SelectCharacter(entry);
    std::fprintf(stderr, "[match] playing %s from the roster\n", name.c_str());
    return true;
  }
  // Reached only when no roster entry matched, so an existing character is not created again.
  if (!screen->CreateCharacterNamed(name)) {
    error = Cat("the character name \"", name, "\" is refused");
    return false;
  }
  std::fprintf(stderr, "[match] created the character %s\n", name.c_str());
  return true;
}

}  // namespace kelto
