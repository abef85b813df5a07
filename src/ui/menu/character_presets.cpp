/*
 * Draws the character presets as a centred row of tiles and handles hovering over and choosing
 * one. The loader creates the tiles and hands each its preset through SetData; the tile keeps the
 * model to render until its next frame, when it passes it to a renderer it owns. Select then takes
 * one of two routes by the tile's change flag: it gives the loaded character the preset, or picks
 * the preset for a character still to be created. Both go through the main menu, which supplies
 * the character screen and the panels.
 */
#include "ui/menu/character_presets.h"

#include "core/kelto.h"
#include "persistence/character_manager.h"
#include "platform/engine/world.h"
#include "platform/render/camera.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/selectable.h"
#include "ui/menu/character_creator_canvas.h"
#include "ui/menu/main_menu_manager.h"
#include "ui/menu/mesh_render_texture_maker.h"
#include "ui/widgets/row_list.h"

namespace kelto {

void GUICharacterPresetLoader::Describe(TypeBuilder<GUICharacterPresetLoader>& type) {
  type.Field("CharacterPresetPrefab", &GUICharacterPresetLoader::CharacterPresetPrefab)
      .Field("Canvas", &GUICharacterPresetLoader::Canvas)
      .Field("View", &GUICharacterPresetLoader::View)
      .Field("Description", &GUICharacterPresetLoader::Description)
      .Field("ChangeCharacter", &GUICharacterPresetLoader::ChangeCharacter);
}

void GUICharacterPresetLoader::OnStart() {
  Draw();
}

// Works in two passes, because centring needs the tile width and the number of tiles before the
// first can be placed. If a precondition is not met it returns before clearing, so tiles already
// drawn stay.
void GUICharacterPresetLoader::Draw() {
  GameObject* container = Canvas.Get();
  CharacterManager* characters = Kelto::Current().characterManager.Get();
  RectTransform* box = container ? container->GetComponent<RectTransform>() : nullptr;
  if (!box || !View || !CharacterPresetPrefab.IsSet() || !characters) return;
  ClearRows(*container);
  const std::vector<CharacterPreset>& presets = characters->CharacterPresets;
  float tileWidth = 0, offset = 0;
  std::vector<GameObject*> tiles;
  for (std::size_t i = 0; i < presets.size(); ++i) {
    GameObject* tile = AddRow(*container, CharacterPresetPrefab.name);
    if (!tile) return;
    if (auto* rect = tile->GetComponent<RectTransform>()) tileWidth = rect->SizeDelta.x;
    if (auto* preset = tile->GetComponent<GUICharacterPreset>()) {
      preset->DescriptionLabel = Description;
      preset->SetData(int(i), presets[i], ChangeCharacter);
      // The preset already chosen: the new character's, or in change mode the character's own.
      int chosen =
          ChangeCharacter ? characters->CharacterIndex : characters->characterCreate.CharacterIndex;
      if (GameObject* mark = preset->SelectedMark.Get()) mark->SetActive(int(i) == chosen);
    }
    tiles.push_back(tile);
  }
  // Each tile takes its width plus a gap of 5. Four tiles of 100 in a box of 500 total 420, so the
  // offset is 40 and the x positions are 90, 195, 300 and 405. Six tiles total 630, which is too
  // wide to centre, and the offset stays 0.
  float total = (tileWidth + 5) * float(presets.size());
  if (total < box->Width()) offset = (box->Width() - total) / 2;
  for (std::size_t i = 0; i < tiles.size(); ++i)
    if (auto* rect = tiles[i]->GetComponent<RectTransform>())
      rect->AnchoredPosition = {offset + (tileWidth + 5) * float(i) + tileWidth / 2, -5};
  // In the example of four tiles this gives 2 * 40 + 420 = 500, the width the box had; with six it
  // widens to 630. The box therefore grows to hold the tiles but does not shrink here.
  box->SetSizeWithCurrentAnchors(RectAxis::Horizontal, 2 * offset + total);
}

void GUICharacterPreset::Describe(TypeBuilder<GUICharacterPreset>& type) {
  type.Field("GUIImage", &GUICharacterPreset::GUIImage)
      .Field("MeshImage", &GUICharacterPreset::MeshImage)
      .Field("MeshRenderTextureMakerPrefab", &GUICharacterPreset::MeshRenderTextureMakerPrefab)
      .Field("Name", &GUICharacterPreset::Name)
      .Field("SelectedMark", &GUICharacterPreset::SelectedMark)
      .Message("Select", &GUICharacterPreset::Select)
      .Message("Hover", &GUICharacterPreset::Hover);
}

// Without a renderer prefab the tile has no 3D preview, and the other methods skip that part when
// the handle is empty.
void GUICharacterPreset::OnCreate() {
  if (!MeshRenderTextureMakerPrefab.IsSet()) return;
  // The renderer is a 3D rig of its own, outside the widgets.
  if (GameObject* rig = GetWorld().Instantiate(MeshRenderTextureMakerPrefab.name))
    meshRenderTextureMaker = rig->GetComponent<MeshRenderTextureMaker>();
}

void GUICharacterPreset::OnStart() {
  if (auto* button = gameObject().GetComponent<Button>()) {
    Handle<GUICharacterPreset> self(this);
    button->onClick.Subscribe([self] {
      // OnClicked is virtual: a plain tile selects itself, while a carousel cell may pass the
      // click to its carousel first.
      if (GUICharacterPreset* tile = self.Get()) tile->OnClicked();
    });
  }
}

// A tile out of sight stops its renderer's camera.
void GUICharacterPreset::OnEnable() {
  if (MeshRenderTextureMaker* maker = meshRenderTextureMaker.Get()) maker->SetEnabled(true);
}

void GUICharacterPreset::OnDisable() {
  if (MeshRenderTextureMaker* maker = meshRenderTextureMaker.Get()) maker->SetEnabled(false);
}

// The rig was created outside the tile's own object, so the tile has to destroy it or it would
// outlive the tile.
void GUICharacterPreset::OnDestroy() {
  if (MeshRenderTextureMaker* maker = meshRenderTextureMaker.Get())
    GetWorld().Destroy(&maker->gameObject());
}

// Can be called again to reuse a tile. A preset without an icon leaves the previous sprite in
// place. The model and palette are only stored here; OnFrame hands them to the renderer.
void GUICharacterPreset::SetData(int index, const CharacterPreset& preset, bool change) {
  if (Image* icon = GUIImage.Get(); icon && preset.Icon.IsSet())
    icon->Sprite.name = preset.Icon.name;
  if (Text* name = Name.Get()) name->Content = preset.Name;
  Description = preset.Description;
  Index = index;
  changeCharacter = change;
  pendingRenderPrefab = preset.CharacterPrefab.name;
  pendingPalette = preset.Palette;
}

void GUICharacterPreset::OnFrame() {
  MeshRenderTextureMaker* maker = meshRenderTextureMaker.Get();
  if (!maker) return;
  // The name doubles as the "work to do" flag: clearing it makes SetPrefab run once per SetData
  // instead of on every frame. A preset with no model name never sets it.
  if (!pendingRenderPrefab.empty()) {
    maker->SetPrefab(Index, pendingRenderPrefab, pendingPalette);
    pendingRenderPrefab.clear();
  }
  // Checked on each frame because the renderer may have no texture yet; the image picks it up on
  // the first frame it exists.
  if (Image* image = MeshImage.Get(); image && maker->rt())
    image->SetTexture(maker->rt()->UiTexture());
}

// The label belongs to whoever built the tiles and is shared by them, so the last tile hovered or
// selected determines its text.
void GUICharacterPreset::Hover() {
  if (Text* text = DescriptionLabel.Get()) text->Content = Description;
}

void GUICharacterPreset::OnPointerEnter(PointerEventData&) {
  Hover();
}

void GUICharacterPreset::Select() {
  MainMenuManager* menu = MainMenuManager::Menu();
  CharacterCreatorCanvas* screen = menu ? menu->characterCreator.Get() : nullptr;
  // Moves the mark by walking all tiles under the same parent, so exactly this one ends up marked.
  // Tiles under another parent are not touched.
  if (GameObject* parent = gameObject().Parent())
    for (GameObject* sibling : parent->Children())
      if (auto* tile = sibling->GetComponent<GUICharacterPreset>())
        if (GameObject* mark = tile->SelectedMark.Get()) mark->SetActive(tile == this);
  Hover();
  // In change mode the preset is applied and saved before "Home" opens. Otherwise no character
  // exists yet: the preset is only noted for the one that CreateCharacter will make. The screen
  // comes from the menu, so with no menu a click changes just the marks and the description.
  if (changeCharacter) {
    if (screen) screen->ChangeCharacter(Index);
    if (menu) menu->OpenPanelByName("Home");
  } else {
    if (menu) menu->OpenPanelByName("NewCharacter");
    if (screen) screen->SelectCreateCharacter(Index);
  }
}

}  // namespace kelto
