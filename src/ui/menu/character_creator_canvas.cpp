/*
 * Lists the player's saved characters as rows, keeps one of them loaded and stands a 3D preview of
 * it in the scene. Changes go to the character manager or the player save first; LoadCharacters
 * then reads the roster again and, a frame later, the rows and the preview are rebuilt from it.
 * `indexCharacter` carries the wanted selection across such a reload, while `characterLoaded` is
 * the copy that the row marks and preset changes work from. Each row gets a handle back to the
 * screen when it is drawn, and its play and delete actions return through that handle.
 */
#include "ui/menu/character_creator_canvas.h"

#include <algorithm>
#include <climits>

#include "core/game_manager.h"
#include "core/kelto.h"
#include "persistence/character_manager.h"
#include "platform/engine/world.h"
#include "platform/net/network_client.h"
#include "platform/store/preference_store.h"
#include "platform/ui/graphic.h"
#include "platform/ui/input_field.h"
#include "ui/menu/main_menu_manager.h"
#include "ui/menu/mesh_render_texture_maker.h"
#include "ui/widgets/row_list.h"

namespace kelto {

namespace {

// Does nothing when there is no main menu, so callers need no check of their own.
void OpenMenuPanel(const std::string& name) {
  if (MainMenuManager* menu = MainMenuManager::Menu()) menu->OpenPanelByName(name);
}

}  // namespace

void CharacterCreatorCanvas::Describe(TypeBuilder<CharacterCreatorCanvas>& type) {
  type.Field("CharacterBadgePrefab", &CharacterCreatorCanvas::CharacterBadgePrefab)
      .Field("Canvas", &CharacterCreatorCanvas::Canvas)
      .Field("NameField", &CharacterCreatorCanvas::NameField)
      .Field("previewSpot", &CharacterCreatorCanvas::previewSpot)
      .Field("ItemsPreview", &CharacterCreatorCanvas::ItemsPreview)
      .Message("CreateCharacter", &CharacterCreatorCanvas::CreateCharacter)
      .Message("ChangeCharacter", &CharacterCreatorCanvas::ChangeCharacter)
      .Message("SelectCreateCharacter", &CharacterCreatorCanvas::SelectCreateCharacter)
      .Message("RemoveCharacter", &CharacterCreatorCanvas::RemoveCharacter)
      .Message("SetCharacter", &CharacterCreatorCanvas::SetCharacter)
      .Message("LoadCharacters", &CharacterCreatorCanvas::LoadCharacters);
}

void CharacterCreatorCanvas::OnStart() {
  Setup();
  LoadCharacters();
}

// Leaves the screen without rows until the next draw and puts the selection back to the stored
// preference. A caller that wants another selection must set `indexCharacter` afterwards, as
// CreateCharacterNamed does.
void CharacterCreatorCanvas::Setup() {
  if (GameObject* rows = Canvas.Get()) ClearRows(*rows);
  indexCharacter = Preferences::Current().GetInt(kSelectedCharacterIndexKey, 0);
}

void CharacterCreatorCanvas::LoadCharacters() {
  StartRoutine(LoadCharactersRoutine());
}

// `Characters` is replaced before the wait and the rows only after it, so for a frame the list can
// be newer than what is on screen. `indexCharacter` is also read after the wait, and its value at
// that moment decides the selection.
Routine CharacterCreatorCanvas::LoadCharactersRoutine() {
  Kelto& kelto = Kelto::Current();
  PlayerSave* save = kelto.playerSave.Get();
  if (!save) co_return;
  Characters = save->LoadAllCharacters();
  co_await NextFrame{};
  // Looked up after the wait, so that no raw pointer to the manager is held across the suspension.
  CharacterManager* characters = kelto.characterManager.Get();
  if (Characters.empty()) {
    // With an empty roster the draw only clears the rows. The preview has to be destroyed here
    // because this path never reaches ShowPreview, and the last character would otherwise stay
    // standing.
    DrawCharactersToCanvas();
    if (characters) characters->characterCreate = CharacterSaveData{};
    if (GameObject* shown = characterPreviewer.Get()) GetWorld().Destroy(shown);
    OpenMenuPanel("NewCharacter");
    co_return;
  }
  // A game started meanwhile (a runner, a waiting room) keeps the player it started with.
  if (NetworkClient::Of(GetWorld()).InRoom()) {
    // `characterLoaded` and the manager's selection are left alone on this path; only the rows are
    // redrawn, still marked by the character loaded before.
    DrawCharactersToCanvas();
    co_return;
  }
  // Brings any wanted index into the roster: with three characters INT_MAX becomes 2, and a stored
  // 5 also becomes 2. The empty roster must have returned earlier, since std::clamp is undefined
  // when the upper bound (-1) is below the lower one.
  indexCharacter = std::clamp(indexCharacter, 0, int(Characters.size()) - 1);
  characterLoaded = Characters[std::size_t(indexCharacter)];
  // The manager comes first because ShowPreview takes the model and the palette from it, not from
  // `characterLoaded`.
  if (characters) characters->SetupCharacter(characterLoaded);
  DrawCharactersToCanvas();
  ShowPreview();
}

void CharacterCreatorCanvas::ShowPreview() {
  CharacterManager* characters = Kelto::Current().characterManager.Get();
  GameObject* spot = previewSpot.Get();
  // These checks come before the old preview is destroyed, so when something needed is absent the
  // one on show stays.
  if (!characters || !spot || !characters->CharacterSelected.IsSet()) return;
  if (GameObject* shown = characterPreviewer.Get()) GetWorld().Destroy(shown);
  characterPreviewer = InstantiateForShow(GetWorld(), characters->CharacterSelected.name, *spot,
                                          characters->ChosenPalette(), ItemsPreview);
}

void CharacterCreatorCanvas::DrawCharactersToCanvas() {
  GameObject* rows = Canvas.Get();
  if (!rows) return;
  ClearRows(*rows);
  const CharacterManager* characters = Kelto::Current().characterManager.Get();
  // The mark is matched by key rather than by position, since positions shift when a character is
  // deleted and the key does not.
  const std::string* selectedKey = Characters.empty() ? nullptr : &characterLoaded.CharacterKey;
  float rowHeight = 0;
  for (std::size_t i = 0; i < Characters.size(); ++i) {
    const CharacterSaveData& entry = Characters[i];
    GameObject* row = AddRow(*rows, CharacterBadgePrefab.name);
    auto* badge = row ? row->GetComponent<CharacterBadge>() : nullptr;
    if (!badge) return;
    row->name = entry.PlayerName;
    rowHeight = PlaceRow(*row, int(i));
    badge->Index = int(i);
    badge->CharacterData = entry;
    badge->CharacterCreatorS = this;
    // A saved preset index may lie outside the preset list. Such a row is still drawn and can be
    // used, but its type label is empty and its icon stays as the row prefab has it.
    const CharacterPreset* preset =
        characters && entry.CharacterIndex >= 0 &&
                entry.CharacterIndex < int(characters->CharacterPresets.size())
            ? &characters->CharacterPresets[std::size_t(entry.CharacterIndex)]
            : nullptr;
    if (Image* icon = badge->GUIImage.Get(); icon && preset && preset->Icon.IsSet())
      icon->Sprite.name = preset->Icon.name;
    if (Text* name = badge->GUIName.Get()) name->Content = entry.PlayerName;
    if (Text* kind = badge->GUIType.Get()) kind->Content = preset ? preset->Name : std::string();
    if (GameObject* mark = badge->SelectedMark.Get())
      mark->SetActive(selectedKey && entry.CharacterKey == *selectedKey);
  }
  // `rowHeight` is what PlaceRow returned for the last row, or 0 for an empty roster.
  FitRows(*rows, int(Characters.size()), rowHeight);
}

// The field is cleared only after success, so a rejected name stays there for the player to edit.
void CharacterCreatorCanvas::CreateCharacter() {
  InputField* field = NameField.Get();
  if (!field || !CreateCharacterNamed(field->Text)) return;
  field->Text.clear();
}

bool CharacterCreatorCanvas::CreateCharacterNamed(const std::string& name) {
  CharacterManager* characters = Kelto::Current().characterManager.Get();
  if (!characters || name.empty() || !characters->CreateCharacter(name)) return false;
  // Must run before the assignment below, because Setup overwrites `indexCharacter` with the
  // stored preference.
  Setup();
  indexCharacter = INT_MAX;  // the new character is the last of the roster: select it
  LoadCharacters();
  OpenMenuPanel("Home");
  return true;
}

// `index` is a preset index here, not a position in the roster. The loaded character takes that
// preset and is saved; the reload after a successful save is what refreshes the rows, the manager
// and the preview.
void CharacterCreatorCanvas::ChangeCharacter(int index) {
  PlayerSave* save = Kelto::Current().playerSave.Get();
  if (!save || Characters.empty()) return;
  if (GameObject* rows = Canvas.Get()) ClearRows(*rows);
  characterLoaded.CharacterIndex = index;
  if (save->UpdateCharacter(characterLoaded)) LoadCharacters();
}

void CharacterCreatorCanvas::SelectCharacter(const CharacterSaveData& character) {
  if (CharacterManager* characters = Kelto::Current().characterManager.Get())
    characters->SetupCharacter(character);
  // The selection stays on this character while the menu lives (redraws, the preview).
  for (std::size_t i = 0; i < Characters.size(); ++i)
    if (Characters[i].CharacterKey == character.CharacterKey) indexCharacter = int(i);
  // Copied before the redraw: `character` may refer to the data inside a badge, and the redraw
  // clears the badge rows. Do not use the reference after that.
  characterLoaded = character;
  DrawCharactersToCanvas();
  ShowPreview();
  OpenMenuPanel("EnterWorld");
}

void CharacterCreatorCanvas::SetCharacter() {
  if (CharacterManager* characters = Kelto::Current().characterManager.Get())
    characters->SetCharacter();
}

void CharacterCreatorCanvas::SelectCreateCharacter(int index) {
  if (CharacterManager* characters = Kelto::Current().characterManager.Get())
    characters->SelectCreateCharacter(index);
}

// Ignores an index outside the roster. The entry is copied first, so the key comparison below does
// not depend on the list.
void CharacterCreatorCanvas::RemoveCharacter(int index) {
  CharacterManager* characters = Kelto::Current().characterManager.Get();
  if (!characters || index < 0 || index >= int(Characters.size())) return;
  const CharacterSaveData removed = Characters[std::size_t(index)];
  characters->RemoveCharacter(removed);
  // Nobody may go on playing as a character that no longer exists.
  if (GameManager* game = Kelto::Current().gameManager.Get();
      game && game->CharacterKey == removed.CharacterKey) {
    game->UserName.clear();
    game->CharacterKey.clear();
  }
  // Keeps the selection on the same character when an earlier one goes: with 2 selected, deleting
  // 0 makes it 1. Deleting the selected one leaves the index, which then points at the character
  // that followed, or is clamped to the new last one on reload.
  if (index < indexCharacter) --indexCharacter;
  LoadCharacters();
}

void CharacterBadge::Describe(TypeBuilder<CharacterBadge>& type) {
  type.Field("GUIImage", &CharacterBadge::GUIImage)
      .Field("GUIName", &CharacterBadge::GUIName)
      .Field("GUIType", &CharacterBadge::GUIType)
      .Field("SelectedMark", &CharacterBadge::SelectedMark)
      .Message("Delete", &CharacterBadge::Delete)
      .Message("PlayThisCharacter", &CharacterBadge::PlayThisCharacter);
}

void CharacterBadge::Delete() {
  if (CharacterCreatorCanvas* screen = CharacterCreatorS.Get()) screen->RemoveCharacter(Index);
}

// A badge whose data has no player name, such as one not filled in yet, cannot be played.
void CharacterBadge::PlayThisCharacter() {
  CharacterCreatorCanvas* screen = CharacterCreatorS.Get();
  if (screen && !CharacterData.PlayerName.empty()) screen->SelectCharacter(CharacterData);
}

void CharactersBadgesRefresher::Describe(TypeBuilder<CharactersBadgesRefresher>& type) {
  type.Field("characterCreator", &CharactersBadgesRefresher::characterCreator);
}

// A screen that is inactive or disabled is not asked to reload.
void CharactersBadgesRefresher::OnEnable() {
  if (CharacterCreatorCanvas* screen = characterCreator.Get();
      screen && screen->IsActiveAndEnabled())
    screen->LoadCharacters();
}

}  // namespace kelto
