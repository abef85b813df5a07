/*
 * Fills a container with one row per level preset and lets a clicked row report its choice to the
 * main menu. The loader creates the rows and hands each selector its preset and index; the row's
 * own start hook then fills the widgets and subscribes the button. The index is the preset's
 * position in LevelPresets, and it is all the menu receives.
 */
#include "ui/menu/level_list.h"

#include "core/kelto.h"
#include "platform/engine/world.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/selectable.h"

namespace kelto {

void GUILevelPresetSelector::Describe(TypeBuilder<GUILevelPresetSelector>& type) {
  type.Field("Icon", &GUILevelPresetSelector::Icon)
      .Field("Name", &GUILevelPresetSelector::Name)
      .Field("Detail", &GUILevelPresetSelector::Detail)
      .Field("Index", &GUILevelPresetSelector::Index)
      .Message("Select", &GUILevelPresetSelector::Select);
}

void GUILevelPresetSelector::OnStart() {
  if (Button* button = gameObject().GetComponent<Button>()) {
    // The callback keeps a handle instead of a raw pointer, so a click that arrives after the row
    // is gone does nothing.
    Handle<GUILevelPresetSelector> self(this);
    button->onClick.Subscribe([self] {
      if (GUILevelPresetSelector* row = self.Get()) row->Select();
    });
  }
  if (!Level) return;
  // A level without an icon keeps the template's picture.
  if (Image* icon = Icon.Get(); icon && Level->Icon.IsSet()) icon->Sprite.name = Level->Icon.name;
  if (Text* name = Name.Get()) name->Content = Level->LevelName;
  if (Text* detail = Detail.Get()) detail->Content = Level->Detail;
}

void GUILevelPresetSelector::Select() {
  // The main menu is found by its type's name, so this row needs no menu code to build.
  const ComponentType* menuType = ComponentRegistry::Global().Find("MainMenuManager");
  if (!menuType || !Level) return;
  for (GameObject* object : GetWorld().AllObjects()) {
    // Inactive menus are passed over, and the search ends at the first match, so one menu at most
    // gets the messages.
    if (!object->ActiveInHierarchy() || !object->GetComponent(*menuType)) continue;
    object->SendMessage("LevelSelected", Index);
    object->SendMessage("OpenPreviousPanel");
    return;
  }
}

void GUILevelPresetsLoader::Describe(TypeBuilder<GUILevelPresetsLoader>& type) {
  type.Field("LevelPrefab", &GUILevelPresetsLoader::LevelPrefab)
      .Field("Canvas", &GUILevelPresetsLoader::Canvas);
}

void GUILevelPresetsLoader::OnStart() {
  RectTransform* container = Canvas.Get();
  LevelManager* levels = Kelto::Current().levelManager.Get();
  if (!container || !LevelPrefab.IsSet() || !levels) return;
  World& world = GetWorld();
  // Clears what the container already holds, so the new rows do not overlap it.
  for (GameObject* child : container->gameObject().Children()) world.Destroy(child);
  float rowHeight = 0;
  for (int i = 0; i < int(levels->LevelPresets.size()); ++i) {
    GameObject* row =
        world.Instantiate(LevelPrefab.name, {}, QuatIdentity, &container->gameObject());
    if (!row) return;
    if (auto* selector = row->GetComponent<GUILevelPresetSelector>()) {
      selector->Level = levels->LevelPresets[i];
      selector->Index = i;  // its start hook shows the preset
    }
    if (auto* rect = row->GetComponent<RectTransform>()) {
      rowHeight = rect->SizeDelta.y;
      // Rows go downwards with a gap of 5: at a height of 60 they sit at y 0, -65 and -130.
      rect->AnchoredPosition = {5, -(rowHeight + 5) * float(i)};
    }
  }
  // Three rows of 60 give 195, which counts a gap after the last row; no presets give 0.
  container->SetSizeWithCurrentAnchors(RectAxis::Vertical,
                                       (rowHeight + 5) * float(levels->LevelPresets.size()));
}

}  // namespace kelto
