#pragma once
// The preset carousel: the character presets side by side on a horizontal scroller, the
// selected one in the middle and the others smaller to its sides. Clicking a cell beside the
// middle scrolls to it (0.35 s, cubic ease-out); clicking the middle one gives the selected
// character that preset and returns to "Home". Its labels name the selected preset and its
// group ("Forest Character").
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/game_object.h"
#include "platform/engine/refs.h"
#include "ui/menu/character_presets.h"

namespace kelto {

class Scroller;
class Text;
class CharacterPresetScrollView;

// What every cell of one carousel shares.
struct CharacterPresetCellContext {
  int SelectedIndex = -1;
  std::function<void(int)> OnCellClicked;
};

// One cell: a preset tile whose click goes through the carousel.
class CharacterPresetCell : public GUICharacterPreset {
  KELTO_COMPONENT(CharacterPresetCell, GUICharacterPreset)
 public:
  static void Describe(TypeBuilder<CharacterPresetCell>& type);
  Handle<CharacterPresetScrollView> View;
  void OnClicked() override;
};

class CharacterPresetScrollView : public Component {
  KELTO_COMPONENT(CharacterPresetScrollView, Component)
 public:
  static void Describe(TypeBuilder<CharacterPresetScrollView>& type);

  TemplateRef CellPrefab;        // a cell with CharacterPresetCell
  Handle<GameObject> Container;  // the cells' parent; the middle of it is the selected place
  float CellSpacing = 220;       // canvas units between neighbouring cells
  float SideScale = 0.8f;        // the scale of a cell one place from the middle
  float VisibleReach = 1.6f;     // cells further from the middle (in places) are hidden
  Handle<Text> selectedName;
  Handle<Text> selectedGroup;
  Handle<Text> Description;  // where a hovered cell's description shows

  CharacterPresetCellContext Context;
  int CellCount() const { return int(cells.size()); }

  void OnCreate() override;
  void OnStart() override;
  // Ignored out of range or when already selected; otherwise selects and scrolls there.
  void SelectCell(int index);
  void SelectNextCell() { SelectCell(Context.SelectedIndex + 1); }
  void SelectPrevCell() { SelectCell(Context.SelectedIndex - 1); }
  void UpdateData(const std::vector<CharacterPreset>& items);
  void OnSelectionChanged(std::function<void(int)> callback);

 private:
  void UpdateSelection(int index);
  void UpdatePosition(float position);
  Scroller* TheScroller() const;

  std::vector<Handle<CharacterPresetCell>> cells;
  Event<int> selectionChanged;
};

}  // namespace kelto
