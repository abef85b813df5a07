/*
 * Lays preset cells out around a scroller's position and keeps one of them selected. A click on a
 * side cell goes through the shared context to SelectCell, which records the selection and then
 * scrolls; the scroller's position events move, scale and hide the cells on the way. A drag works
 * the other way round: the scroller moves first and reports the cell it settled on. Both routes
 * meet in UpdateSelection, which updates marks, listeners and labels. Cells must exist before one
 * can be selected, so UpdateData comes before SelectCell.
 */
#include "ui/menu/character_preset_scroll_view.h"

#include <algorithm>
#include <cmath>

#include "core/kelto.h"
#include "persistence/character_manager.h"
#include "platform/engine/world.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/scroll.h"
#include "ui/widgets/row_list.h"

namespace kelto {

void CharacterPresetCell::Describe(TypeBuilder<CharacterPresetCell>&) {}

// The first click on a side cell only brings it to the middle; a click on the selected cell
// applies the preset. With 2 selected, clicking 4 scrolls to 4, and clicking 4 again reaches
// Select. A cell without a view acts as a plain tile.
void CharacterPresetCell::OnClicked() {
  CharacterPresetScrollView* view = View.Get();
  if (!view || view->Context.SelectedIndex == Index) {
    Select();
    return;
  }
  if (view->Context.OnCellClicked) view->Context.OnCellClicked(Index);
}

void CharacterPresetScrollView::Describe(TypeBuilder<CharacterPresetScrollView>& type) {
  type.Field("CellPrefab", &CharacterPresetScrollView::CellPrefab)
      .Field("Container", &CharacterPresetScrollView::Container)
      .Field("CellSpacing", &CharacterPresetScrollView::CellSpacing)
      .Field("SideScale", &CharacterPresetScrollView::SideScale)
      .Field("VisibleReach", &CharacterPresetScrollView::VisibleReach)
      .Field("selectedName", &CharacterPresetScrollView::selectedName)
      .Field("selectedGroup", &CharacterPresetScrollView::selectedGroup)
      .Field("Description", &CharacterPresetScrollView::Description)
      .Message("SelectNextCell", &CharacterPresetScrollView::SelectNextCell)
      .Message("SelectPrevCell", &CharacterPresetScrollView::SelectPrevCell);
}

// May be null: the carousel also works without a scroller, and callers have to check.
Scroller* CharacterPresetScrollView::TheScroller() const {
  return gameObject().GetComponent<Scroller>();
}

void CharacterPresetScrollView::OnCreate() {
  Handle<CharacterPresetScrollView> self(this);
  // Captures a handle instead of `this`, so a call that arrives after the carousel is gone does
  // nothing.
  Context.OnCellClicked = [self](int index) {
    if (CharacterPresetScrollView* view = self.Get()) view->SelectCell(index);
  };
}

void CharacterPresetScrollView::OnStart() {
  if (Scroller* scroller = TheScroller()) {
    Handle<CharacterPresetScrollView> self(this);
    scroller->onValueChanged.Subscribe([self](float position) {
      if (CharacterPresetScrollView* view = self.Get()) view->UpdatePosition(position);
    });
    // A drag that settles on another cell selects it.
    scroller->onSelectionChanged.Subscribe([self](int index) {
      CharacterPresetScrollView* view = self.Get();
      // SelectCell sets SelectedIndex before it scrolls, so a report of that same cell is dropped
      // here and listeners are not told twice. UpdateSelection is called directly because the
      // scroller is already in place.
      if (view && index != view->Context.SelectedIndex && index >= 0 && index < view->CellCount())
        view->UpdateSelection(index);
    });
  }
  if (CharacterManager* characters = Kelto::Current().characterManager.Get())
    UpdateData(characters->CharacterPresets);
  // Needs the cells from UpdateData, since SelectCell refuses an index at or beyond CellCount.
  // SelectedIndex starts at -1, so 0 counts as a change and the labels get filled.
  SelectCell(0);
}

void CharacterPresetScrollView::UpdateData(const std::vector<CharacterPreset>& items) {
  GameObject* container = Container.Get();
  if (!container || !CellPrefab.IsSet()) return;
  ClearRows(*container);
  cells.clear();
  for (std::size_t i = 0; i < items.size(); ++i) {
    GameObject* object = AddRow(*container, CellPrefab.name);
    auto* cell = object ? object->GetComponent<CharacterPresetCell>() : nullptr;
    if (!cell) return;
    cell->View = this;
    cell->DescriptionLabel = Description;
    // The last argument puts the cell in change mode: Select then changes the loaded character's
    // preset instead of choosing one for a new character.
    cell->SetData(int(i), items[i], true);
    cells.push_back(cell);
  }
  if (Scroller* scroller = TheScroller()) {
    scroller->SetTotalCount(int(cells.size()));
    scroller->CellSpan = CellSpacing;
  }
  // Places the new cells at once instead of leaving them where they were created until the next
  // scroll event.
  UpdatePosition(TheScroller() ? TheScroller()->Position() : 0);
}

// The range check also stops SelectNextCell and SelectPrevCell at the ends, so the carousel does
// not wrap around. Without a scroller the cells jump straight to the new place.
void CharacterPresetScrollView::SelectCell(int index) {
  if (index < 0 || index >= CellCount() || index == Context.SelectedIndex) return;
  UpdateSelection(index);
  if (Scroller* scroller = TheScroller())
    scroller->ScrollTo(float(index), 0.35f, Ease::OutCubic);
  else
    UpdatePosition(float(index));
}

// Expects an index that is not negative; both callers check it. SelectedIndex is set before the
// event is raised, so listeners that read the context see the new value.
void CharacterPresetScrollView::UpdateSelection(int index) {
  Context.SelectedIndex = index;
  for (const Handle<CharacterPresetCell>& cell : cells)
    if (CharacterPresetCell* c = cell.Get())
      if (GameObject* mark = c->SelectedMark.Get()) mark->SetActive(c->Index == index);
  selectionChanged.Raise(index);
  const CharacterManager* characters = Kelto::Current().characterManager.Get();
  // The cells come from the list given to UpdateData, which can be longer than the manager's. The
  // event has been raised by then; only the labels keep their old text.
  if (!characters || index >= int(characters->CharacterPresets.size())) return;
  const CharacterPreset& preset = characters->CharacterPresets[std::size_t(index)];
  if (Text* name = selectedName.Get()) name->Content = preset.Name;
  if (Text* group = selectedGroup.Get()) group->Content = preset.Group + " Character";
}

void CharacterPresetScrollView::OnSelectionChanged(std::function<void(int)> callback) {
  selectionChanged.Subscribe(std::move(callback));
}

// Each cell stands by its distance from the scroller's position: the middle one full size,
// the others smaller the further they are.
void CharacterPresetScrollView::UpdatePosition(float position) {
  for (const Handle<CharacterPresetCell>& cell : cells) {
    CharacterPresetCell* c = cell.Get();
    RectTransform* rect = c ? c->gameObject().GetComponent<RectTransform>() : nullptr;
    if (!rect) continue;
    // With the default settings and position 1.5, cell 3 has offset 1.5: x is 330, the scale 1 -
    // 0.2 * 1.5 = 0.7, and it shows because 1.5 is below 1.6. Cell 4 has offset 2.5: its scale
    // stops at 0.6, as the distance is capped at 2, and it is hidden.
    float offset = float(c->Index) - position;
    rect->AnchoredPosition.x = offset * CellSpacing;
    float scale = 1 - (1 - SideScale) * std::min(std::abs(offset), 2.0f);
    c->gameObject().SetLocalScale({scale, scale, 1});
    // Only the middle cell and its neighbours show (and render their previews).
    bool shown = std::abs(offset) < VisibleReach;
    // Switches only on a real change, as this runs for every scroll step and a tile's OnEnable and
    // OnDisable turn its preview renderer on and off.
    if (c->gameObject().ActiveSelf() != shown) c->gameObject().SetActive(shown);
  }
}

}  // namespace kelto
