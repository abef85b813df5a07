/*
 * Shows the chosen option in a caption and, while open, builds the option list from ordinary
 * widgets. A click leads to Show, which creates a blocker and then a panel of rows; the blocker
 * and the rows carry a DropdownItem pointing back here, whose click calls SetValue for a row and
 * then Hide. The blocker and list handles are the whole open state. Code that edits Value or
 * Options directly must call RefreshShownValue itself.
 */
#include "platform/ui/dropdown.h"

#include <algorithm>

#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"

namespace kelto {

void DropdownOption::Describe(RecordBuilder<DropdownOption>& r) {
  r.Field("Text", &DropdownOption::Text).Field("Image", &DropdownOption::Image);
}

void Dropdown::Describe(TypeBuilder<Dropdown>& type) {
  type.Field("Options", &Dropdown::Options)
      .Field("Value", &Dropdown::Value)
      .Field("CaptionText", &Dropdown::CaptionText)
      .Field("CaptionImage", &Dropdown::CaptionImage)
      .Field("ItemHeight", &Dropdown::ItemHeight)
      .Field("ListColor", &Dropdown::ListColor)
      .Field("ItemColor", &Dropdown::ItemColor)
      .Field("ItemTextColor", &Dropdown::ItemTextColor)
      .Field("OnValueChanged", &Dropdown::OnValueChanged);
}

void Dropdown::OnCreate() {
  Selectable::OnCreate();
  RefreshShownValue();
}

void Dropdown::SetValue(int value, bool notify) {
  // Empty is handled first because std::clamp needs an upper bound no lower than the lower one.
  // With three options, 7 becomes 2 and -1 becomes 0.
  value = Options.empty() ? 0 : std::clamp(value, 0, int(Options.size()) - 1);
  bool changed = value != Value;
  Value = value;
  // The caption is refreshed even when Value stays the same, as the option's text may differ, and
  // before listeners run, so they see the new state.
  RefreshShownValue();
  if (!changed || !notify) return;
  onValueChanged.Raise(Value);
  InvokeAll(OnValueChanged);
}

void Dropdown::ClearOptions() {
  Options.clear();
  Value = 0;
  RefreshShownValue();
}

void Dropdown::AddOptions(const std::vector<std::string>& texts) {
  for (auto& t : texts) Options.push_back({t, {}});
  RefreshShownValue();
}

void Dropdown::AddOptions(const std::vector<DropdownOption>& options) {
  Options.insert(Options.end(), options.begin(), options.end());
  RefreshShownValue();
}

void Dropdown::RefreshShownValue() {
  // Value is a public field and may lie outside Options; the caption is then blank.
  bool valid = Value >= 0 && Value < int(Options.size());
  if (kelto::Text* caption = CaptionText.Get())
    caption->Content = valid ? Options[std::size_t(Value)].Text : "";
  if (kelto::Image* image = CaptionImage.Get()) {
    image->Sprite = valid ? Options[std::size_t(Value)].Image : SpriteRef{};
    image->alpha = image->Sprite.IsSet() ? 1.0f : 0.0f;
  }
}

void Dropdown::OnPointerClick(PointerEventData& e) {
  if (e.button != PointerButton::Left || !Interactable) return;
  if (IsExpanded())
    Hide();
  else
    Show();
}

void Dropdown::Show() {
  if (IsExpanded() || !IsActiveAndEnabled()) return;
  auto* rt = gameObject().GetComponent<RectTransform>();
  Canvas* canvas = rt ? rt->RootCanvas() : nullptr;
  if (!canvas) return;
  World& world = GetWorld();
  GameObject& root = canvas->gameObject();
  Vec2 canvasSize = canvas->Size();
  float scale = canvas->ScaleFactor();
  auto stretch = [](RectTransform* r) {
    r->AnchorMin = {0, 0};
    r->AnchorMax = {1, 1};
    r->SizeDelta = {0, 0};
  };

  // The blocker takes every click outside the list.
  GameObject* block = world.CreateObject("Dropdown Blocker", &root);
  stretch(block->AddComponent<RectTransform>());
  // RaycastGraphics does not look at colour, so an invisible image still catches clicks.
  block->AddComponent<kelto::Image>()->Color = {0, 0, 0, 0};
  auto* blockItem = block->AddComponent<DropdownItem>();
  blockItem->Owner = this;
  blockItem->Index = -1;
  blocker = block;

  // The list opens below the drop-down, as wide as it.
  UiRect own = rt->ScreenRect();
  // ScreenRect is in pixels and SizeDelta in canvas units: 320 pixels at scale 2 is 160 units.
  float width = own.width / scale;
  float itemHeight = ItemHeight > 0 ? ItemHeight : own.height / scale;
  float height = itemHeight * float(std::max<std::size_t>(1, Options.size()));
  GameObject* panel = world.CreateObject("Dropdown List", &root);
  auto* panelRect = panel->AddComponent<RectTransform>();
  // With the anchor at the canvas's bottom-left and the pivot at the panel's top-left,
  // AnchoredPosition is the panel's top-left corner.
  panelRect->AnchorMin = panelRect->AnchorMax = {0, 0};
  panelRect->Pivot = {0, 1};
  panelRect->SizeDelta = {width, height};
  // own.y is the lower edge, where the list starts. With y 30, height 20 and a 60-unit list, 30 -
  // 60 is below 0, so the top moves to 30 + 20 + 60 = 110 and the list covers 50 to 110.
  Vec2 topLeft{own.x / scale, own.y / scale};
  // Near the bottom of the canvas the list opens upwards instead.
  if (topLeft.y - height < 0) topLeft.y = own.y / scale + own.height / scale + height;
  // Shifts the list left when it would cross the right edge: 160 units on an 800-unit canvas start
  // at 640 at most.
  panelRect->AnchoredPosition = {std::min(topLeft.x, canvasSize.x - width), topLeft.y};
  panel->AddComponent<kelto::Image>()->Color = ListColor;
  list = panel;

  kelto::Text* caption = CaptionText.Get();
  int fontSize = caption ? caption->FontSize : 14;
  for (std::size_t i = 0; i < Options.size(); ++i) {
    GameObject* row =
        world.CreateObject("Item " + std::to_string(i) + ": " + Options[i].Text, panel);
    auto* rowRect = row->AddComponent<RectTransform>();
    rowRect->AnchorMin = {0, 1};
    rowRect->AnchorMax = {1, 1};
    rowRect->Pivot = {0.5f, 1};
    rowRect->SizeDelta = {0, itemHeight};
    // Rows hang from the panel's top edge, so row 2 at 20 units each sits at -40.
    rowRect->AnchoredPosition = {0, -itemHeight * float(i)};
    auto* background = row->AddComponent<kelto::Image>();
    background->Color = ItemColor;
    auto* item = row->AddComponent<DropdownItem>();
    item->Owner = this;
    item->Index = int(i);
    item->TargetGraphic = background;
    // The selected option reads in bold.
    GameObject* label = world.CreateObject("Label", row);
    auto* labelRect = label->AddComponent<RectTransform>();
    stretch(labelRect);
    labelRect->SizeDelta = {-10, 0};
    auto* text = label->AddComponent<kelto::Text>();
    text->Content = Options[i].Text;
    text->FontSize = fontSize;
    text->Color = ItemTextColor;
    text->Bold = int(i) == Value;
    text->Alignment = TextAnchor::MiddleLeft;
    text->RaycastTarget = false;
  }
}

// Resetting the handles makes IsExpanded false at once; on a closed list this does nothing.
void Dropdown::Hide() {
  if (GameObject* b = blocker.Get()) GetWorld().Destroy(b);
  if (GameObject* l = list.Get()) GetWorld().Destroy(l);
  blocker.Reset();
  list.Reset();
}

std::vector<GameObject*> Dropdown::Rows() const {
  std::vector<GameObject*> rows;
  if (GameObject* l = list.Get())
    for (GameObject* child : l->Children()) rows.push_back(child);
  return rows;
}

void Dropdown::OnDisable() {
  // The list lives under the root canvas, not under this object, so it has to be closed here.
  Hide();
  Selectable::OnDisable();
}

void Dropdown::OnDestroy() {
  Hide();
}

void DropdownItem::OnPointerClick(PointerEventData& e) {
  if (e.button != PointerButton::Left) return;
  Dropdown* owner = Owner.Get();
  if (!owner) return;
  // SetValue comes first, so listeners run while the list is still open; the blocker's -1 skips
  // it.
  if (Index >= 0) owner->SetValue(Index);
  owner->Hide();
}

}  // namespace kelto
