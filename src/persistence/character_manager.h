#pragma once
// The character presets and the selected character, one per game (Kelto::characterManager):
// the menus' entry to the roster the player save keeps. Creating a character gives it a roster
// entry and makes it the game settings' player (name and character key); selecting one makes
// its preset the current one and its character template the one to play.
#include <string>
#include <vector>

#include "core/character_choice.h"
#include "persistence/player_save.h"
#include "platform/engine/component.h"
#include "platform/engine/refs.h"

namespace kelto {

// One playable character, authored in the scene.
struct CharacterPreset {
  static void Describe(RecordBuilder<CharacterPreset>& record);
  TemplateRef CharacterPrefab;  // a template with a CharacterSystem
  TextureRef Icon;
  std::string Name;
  std::string Description;
  std::string Group;
  int Palette = 0;  // the clothing colours: the choice its template's ColorSwatch wears
};

class CharacterManager : public Component, public CharacterChoice {
  KELTO_COMPONENT(CharacterManager, Component)
 public:
  static void Describe(TypeBuilder<CharacterManager>& type);

  int CharacterIndex = 0;  // the selected preset
  std::vector<CharacterPreset> CharacterPresets;
  CharacterSaveData characterCreate;    // the entry being created in the menu
  CharacterSaveData SelectedCharacter;  // the roster entry selected to play
  TemplateRef CharacterSelected;        // the selected preset's character template

  void SelectCreateCharacter(int index);
  // A roster entry for a new character of the preset chosen by SelectCreateCharacter.
  CreateResult SaveNewCharacter(const std::string& characterName);
  // SaveNewCharacter, then the game settings play the new character. False when refused.
  bool CreateCharacter(const std::string& characterName);
  void SetupCharacter(const CharacterSaveData& character);
  void SetCharacter();
  // Removing the selected character leaves none selected.
  void RemoveCharacter(const CharacterSaveData& character);

  // The palette of the preset at `index`, 0 for an index outside the presets.
  int PaletteOf(int index) const;
  std::string ChosenTemplate() const override { return CharacterSelected.name; }
  int ChosenPalette() const override { return PaletteOf(CharacterIndex); }
};

}  // namespace kelto
