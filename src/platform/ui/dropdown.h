#pragma once
// A drop-down: shows its selected option in CaptionText (and CaptionImage); a click opens the
// option list over everything on the canvas, a click on an option selects it and closes the
// list, a click anywhere else only closes it. The list is made of ordinary widgets created
// under the root canvas while it is open (a blocker covering the canvas, then the list).
#include <string>
#include <vector>

#include "platform/engine/refs.h"
#include "platform/ui/selectable.h"

namespace kelto {

class Text;
class Image;

struct DropdownOption {
  std::string Text;
  SpriteRef Image;
  static void Describe(RecordBuilder<DropdownOption>& r);
};

class Dropdown : public Selectable, public PointerClickHandler {
  KELTO_COMPONENT(Dropdown, Selectable)
 public:
  static void Describe(TypeBuilder<Dropdown>& type);

  std::vector<DropdownOption> Options;
  int Value = 0;
  Handle<kelto::Text> CaptionText;
  Handle<kelto::Image> CaptionImage;
  float ItemHeight = 0;  // canvas units; 0: the drop-down's own height
  kelto::Color ListColor{0.95f, 0.95f, 0.95f, 1};
  kelto::Color ItemColor{1, 1, 1, 1};
  kelto::Color ItemTextColor{0.2f, 0.2f, 0.2f, 1};
  std::vector<UiAction> OnValueChanged;
  Event<int> onValueChanged;

  // Selects an option (clamped to the list); notifies only on a change.
  void SetValue(int value, bool notify = true);
  void ClearOptions();
  void AddOptions(const std::vector<std::string>& texts);
  void AddOptions(const std::vector<DropdownOption>& options);
  void RefreshShownValue();
  void Show();
  void Hide();
  bool IsExpanded() const { return bool(list); }
  // The option rows while expanded (tests and keyboard navigation).
  std::vector<GameObject*> Rows() const;

  void OnCreate() override;
  void OnDisable() override;
  void OnDestroy() override;
  void OnPointerClick(PointerEventData& e) override;

 private:
  Handle<GameObject> blocker;
  Handle<GameObject> list;
};

// One row of an open list, and the blocker that closes it (created by Dropdown::Show).
class DropdownItem : public Selectable, public PointerClickHandler {
  KELTO_COMPONENT(DropdownItem, Selectable)
 public:
  Handle<Dropdown> Owner;
  int Index = -1;  // -1: the blocker
  void OnPointerClick(PointerEventData& e) override;
};

}  // namespace kelto
