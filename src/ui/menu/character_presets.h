#pragma once
// The preset grid of the character screen: one tile per character preset, each with its 3D
// preview rendered into a picture, its name, and its description shown while the pointer is
// over it. Choosing a tile picks the preset of the character being created, or (in change
// mode) changes the selected character's preset.
#include <string>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/refs.h"
#include "platform/ui/events.h"

namespace kelto {

class Image;
class MeshRenderTextureMaker;
class Text;
struct CharacterPreset;

class GUICharacterPresetLoader : public Component {
  KELTO_COMPONENT(GUICharacterPresetLoader, Component)
 public:
  static void Describe(TypeBuilder<GUICharacterPresetLoader>& type);

  TemplateRef CharacterPresetPrefab;  // a tile with GUICharacterPreset
  Handle<GameObject> Canvas;          // holds the tiles
  Handle<GameObject> View;            // the viewport the tiles scroll in
  Handle<Text> Description;
  bool ChangeCharacter = false;

  void OnStart() override;
  // Lays the tiles out in one row 5 units apart, centred when they are narrower than the
  // container, which widens to hold them all.
  void Draw();
};

class GUICharacterPreset : public Component, public PointerEnterHandler {
  KELTO_COMPONENT(GUICharacterPreset, Component)
 public:
  static void Describe(TypeBuilder<GUICharacterPreset>& type);

  Handle<Image> GUIImage;
  Handle<Image> MeshImage;
  TemplateRef MeshRenderTextureMakerPrefab;
  Handle<Text> Name;
  Handle<GameObject> SelectedMark;  // shown on the chosen tile
  std::string Description;
  int Index = 0;
  bool changeCharacter = false;
  Handle<Text> DescriptionLabel;  // where Hover shows the description (the grid's label)

  void OnCreate() override;
  void OnEnable() override;
  void OnStart() override;
  void OnFrame() override;
  void OnDisable() override;
  void OnDestroy() override;
  void SetData(int index, const CharacterPreset& preset, bool change);
  void Select();
  void Hover();
  // The tile's button: Select.
  virtual void OnClicked() { Select(); }
  void OnPointerEnter(PointerEventData& e) override;

 private:
  std::string pendingRenderPrefab;
  int pendingPalette = 0;
  Handle<MeshRenderTextureMaker> meshRenderTextureMaker;
};

}  // namespace kelto
