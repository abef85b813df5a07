#pragma once
// The level list of the main menu: one row per level preset, built from a row template under a
// container, each row showing the level's icon, name and detail and selecting it when clicked.
#include <optional>

#include "core/level_manager.h"
#include "platform/engine/component.h"
#include "platform/engine/refs.h"

namespace kelto {

class Image;
class RectTransform;
class Text;

class GUILevelPresetSelector : public Component {
  KELTO_COMPONENT(GUILevelPresetSelector, Component)
 public:
  static void Describe(TypeBuilder<GUILevelPresetSelector>& type);

  std::optional<LevelPreset> Level;  // the preset this row shows
  Handle<Image> Icon;
  Handle<Text> Name;
  Handle<Text> Detail;
  int Index = 0;

  void OnStart() override;
  // Bound to the row's button: tells the main menu this level was chosen ("LevelSelected")
  // and returns it to its previous panel ("OpenPreviousPanel").
  void Select();
};

class GUILevelPresetsLoader : public Component {
  KELTO_COMPONENT(GUILevelPresetsLoader, Component)
 public:
  static void Describe(TypeBuilder<GUILevelPresetsLoader>& type);

  TemplateRef LevelPrefab;  // the row template: a rectangle, usually with a selector
  Handle<RectTransform> Canvas;

  void OnStart() override;
};

}  // namespace kelto
