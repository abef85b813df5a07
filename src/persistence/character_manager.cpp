/*
 * Turns menu actions into a stored roster entry and into the player that the game settings carry.
 * A new character is drafted in characterCreate: SelectCreateCharacter resets it, SaveNewCharacter
 * names it and hands it to the player save, and CreateCharacter copies it to SelectedCharacter.
 * SetCharacter derives the rest from SelectedCharacter (preset index, settings' name and key,
 * template to play), so that entry must be filled before it runs.
 */
#include "persistence/character_manager.h"

#include <algorithm>

#include "core/game_manager.h"
#include "core/kelto.h"
#include "platform/engine/log.h"
#include "platform/engine/strings.h"

namespace kelto {

void CharacterPreset::Describe(RecordBuilder<CharacterPreset>& record) {
  record.Field("CharacterPrefab", &CharacterPreset::CharacterPrefab)
      .Field("Icon", &CharacterPreset::Icon)
      .Field("Name", &CharacterPreset::Name)
      .Field("Description", &CharacterPreset::Description)
      .Field("Group", &CharacterPreset::Group)
      .Field("Palette", &CharacterPreset::Palette);
}

void CharacterManager::Describe(TypeBuilder<CharacterManager>& type) {
  type.Field("CharacterIndex", &CharacterManager::CharacterIndex)
      .Field("CharacterPresets", &CharacterManager::CharacterPresets)
      .Field("characterCreate", &CharacterManager::characterCreate)
      .Field("SelectedCharacter", &CharacterManager::SelectedCharacter);
}

void CharacterManager::SelectCreateCharacter(int index) {
  // Starting from an empty entry keeps the name and key of an earlier draft out of this one. The
  // index is stored unchecked; SetCharacter clamps it.
  characterCreate = CharacterSaveData{};
  characterCreate.CharacterIndex = index;
}

CreateResult CharacterManager::SaveNewCharacter(const std::string& characterName) {
  Kelto& registry = Kelto::Current();
  PlayerSave* save = registry.playerSave.Get();
  if (characterName.empty() || !registry.gameManager || !save) return {};
  // The name travels in save texts, whose fields "^" separates.
  if (characterName.find('^') != std::string::npos) {
    Log::Warning(Cat("[PlayerSave] A character name cannot hold \"^\": ", characterName));
    return {};
  }
  characterCreate.PlayerName = characterName;
  return save->CreateCharacter(characterCreate);
}

bool CharacterManager::CreateCharacter(const std::string& characterName) {
  GameManager* game = Kelto::Current().gameManager.Get();
  if (!game || characterName.empty()) return false;
  CreateResult created = SaveNewCharacter(characterName);
  if (!created.IsSuccess) return false;
  game->UserName = characterName;
  game->CharacterKey = created.CharacterKey;
  // The new character is the one to play from now on, in the preset it was made with.
  SelectedCharacter = characterCreate;
  // The save generated the key in its own copy of the draft, so characterCreate lacks it. Without
  // this line SetCharacter would overwrite the settings' key with the draft's.
  SelectedCharacter.CharacterKey = created.CharacterKey;
  SetCharacter();
  return true;
}

void CharacterManager::SetupCharacter(const CharacterSaveData& character) {
  SelectedCharacter = character;
  SetCharacter();
}

void CharacterManager::SetCharacter() {
  if (CharacterPresets.empty()) return;
  // With 3 presets an index of 7 becomes 2 and -1 becomes 0. The early return on an empty list
  // matters here, because std::clamp needs an upper bound that is not below the lower one.
  CharacterIndex =
      std::clamp(SelectedCharacter.CharacterIndex, 0, int(CharacterPresets.size()) - 1);
  GameManager* game = Kelto::Current().gameManager.Get();
  if (!game) return;
  game->UserName = SelectedCharacter.PlayerName;
  game->CharacterKey = SelectedCharacter.CharacterKey;
  CharacterSelected = CharacterPresets[std::size_t(CharacterIndex)].CharacterPrefab;
}

void CharacterManager::RemoveCharacter(const CharacterSaveData& character) {
  if (PlayerSave* save = Kelto::Current().playerSave.Get()) save->RemoveCharacter(character);
  // Matching is by key alone. CharacterIndex and the settings' name and key keep their values
  // until the next SetCharacter.
  if (character.CharacterKey == SelectedCharacter.CharacterKey) {
    SelectedCharacter = CharacterSaveData{};
    CharacterSelected = TemplateRef{};
  }
}

int CharacterManager::PaletteOf(int index) const {
  if (index < 0 || index >= int(CharacterPresets.size())) return 0;
  return CharacterPresets[std::size_t(index)].Palette;
}

}  // namespace kelto
