#pragma once
// The character screen: the roster of created characters (one badge row each, to play or
// delete), creating a character with a name and a preset, changing a character's preset, and
// the 3D preview of the selected character in its preset's colours, wearing ItemsPreview. The
// roster lives in the player save; the selection in the character manager and the game settings
// (name and character key).
#include <string>
#include <vector>

#include "items/item_records.h"
#include "persistence/player_save.h"
#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/refs.h"

namespace kelto {

class Image;
class InputField;
class Text;

inline constexpr std::string_view kSelectedCharacterIndexKey = "INDEX_CRE_CHAR";

class CharacterCreatorCanvas : public Component {
  KELTO_COMPONENT(CharacterCreatorCanvas, Component)
 public:
  static void Describe(TypeBuilder<CharacterCreatorCanvas>& type);

  TemplateRef CharacterBadgePrefab;           // a row with CharacterBadge
  Handle<GameObject> Canvas;                  // holds the rows
  Handle<InputField> NameField;               // the new character's name
  Handle<GameObject> previewSpot;             // where the preview stands
  std::vector<ItemDataPackage> ItemsPreview;  // what the preview wears
  std::vector<CharacterSaveData> Characters;
  int indexCharacter = 0;
  Handle<GameObject> characterPreviewer;
  CharacterSaveData characterLoaded;

  void OnStart() override;
  void Setup();
  // Reads the roster, then (a frame later) selects the character at `indexCharacter` and
  // redraws the rows and the preview; with no character, opens "NewCharacter".
  void LoadCharacters();
  void DrawCharactersToCanvas();
  // Creates a character named by the name field (an empty name does nothing) with the preset
  // chosen by SelectCreateCharacter; it becomes the selected one, and "Home" opens.
  void CreateCharacter();
  bool CreateCharacterNamed(const std::string& name);
  void ChangeCharacter(int index);
  // Makes `character` the one to play and opens "EnterWorld".
  void SelectCharacter(const CharacterSaveData& character);
  void SetCharacter();
  void SelectCreateCharacter(int index);
  void RemoveCharacter(int index);

 private:
  Routine LoadCharactersRoutine();
  void ShowPreview();
};

// One roster row.
class CharacterBadge : public Component {
  KELTO_COMPONENT(CharacterBadge, Component)
 public:
  static void Describe(TypeBuilder<CharacterBadge>& type);

  Handle<Image> GUIImage;
  Handle<Text> GUIName;
  Handle<Text> GUIType;
  Handle<GameObject> SelectedMark;  // shown on the selected character's row
  CharacterSaveData CharacterData;
  int Index = 0;
  Handle<CharacterCreatorCanvas> CharacterCreatorS;

  void Delete();
  void PlayThisCharacter();
};

// Reloads the roster whenever it is enabled (a page that shows the rows).
class CharactersBadgesRefresher : public Component {
  KELTO_COMPONENT(CharactersBadgesRefresher, Component)
 public:
  static void Describe(TypeBuilder<CharactersBadgesRefresher>& type);
  Handle<CharacterCreatorCanvas> characterCreator;
  void OnEnable() override;
};

}  // namespace kelto
