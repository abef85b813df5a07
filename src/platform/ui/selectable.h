#pragma once
// Widgets the pointer operates: buttons and toggles, on the Selectable base that tints a target
// graphic by state (normal, highlighted under the pointer, pressed, disabled) and can be
// selected. Level data binds their events to messages on other objects (UiAction); code
// subscribes to the Event members.
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/object.h"
#include "platform/ui/events.h"

namespace kelto {

class Graphic;

enum class UiArgument { None, String, Int, Float, Bool };
template <>
struct EnumNames<UiArgument> {
  static constexpr std::pair<std::string_view, UiArgument> values[] = {
      {"None", UiArgument::None},
      {"String", UiArgument::String},
      {"Int", UiArgument::Int},
      {"Float", UiArgument::Float},
      {"Bool", UiArgument::Bool}};
};

// "Send Message to Target, with this argument" — a handler bound in level data:
//   {"Target": "Managers/Menu", "Message": "OpenPanelByName", "Argument": "String",
//    "StringValue": "Home"}
struct UiAction {
  Handle<GameObject> Target;
  std::string Message;
  UiArgument Argument = UiArgument::None;
  std::string StringValue;
  int IntValue = 0;
  float FloatValue = 0;
  bool BoolValue = false;

  static void Describe(RecordBuilder<UiAction>& r);
  void Invoke() const;
};
void InvokeAll(const std::vector<UiAction>& actions);

enum class SelectionState { Normal, Highlighted, Pressed, Disabled };

class Selectable : public Component,
                   public PointerEnterHandler,
                   public PointerExitHandler,
                   public PointerDownHandler,
                   public PointerUpHandler,
                   public SelectHandler,
                   public DeselectHandler {
  KELTO_COMPONENT(Selectable, Component)
 public:
  static void Describe(TypeBuilder<Selectable>& type);

  bool Interactable = true;
  Handle<Graphic> TargetGraphic;  // the graphic on the same object when not set
  kelto::Color NormalColor{1, 1, 1, 1};
  kelto::Color HighlightedColor{0.96f, 0.96f, 0.96f, 1};
  kelto::Color PressedColor{0.78f, 0.78f, 0.78f, 1};
  kelto::Color DisabledColor{0.78f, 0.78f, 0.78f, 0.5f};

  SelectionState State() const;
  bool IsSelected() const { return selected; }
  void Select();

  void OnCreate() override;
  void OnDisable() override;
  void OnLateFrame() override;
  void OnPointerEnter(PointerEventData& e) override;
  void OnPointerExit(PointerEventData& e) override;
  void OnPointerDown(PointerEventData& e) override;
  void OnPointerUp(PointerEventData& e) override;
  void OnSelect() override { selected = true; }
  void OnDeselect() override { selected = false; }

 protected:
  void ApplyTint();
  bool hovered = false;
  bool pressed = false;
  bool selected = false;
};

class Button : public Selectable, public PointerClickHandler {
  KELTO_COMPONENT(Button, Selectable)
 public:
  static void Describe(TypeBuilder<Button>& type);

  std::vector<UiAction> OnClick;
  Event<> onClick;

  // Clicks the button (as the pointer would) when it is interactable.
  void Press();
  void OnPointerClick(PointerEventData& e) override;
};

class Toggle : public Selectable, public PointerClickHandler {
  KELTO_COMPONENT(Toggle, Selectable)
 public:
  static void Describe(TypeBuilder<Toggle>& type);

  bool IsOn = true;
  Handle<Graphic> Checkmark;  // shown while on
  std::vector<UiAction> OnValueChanged;
  Event<bool> onValueChanged;

  void SetIsOn(bool on, bool notify = true);
  void OnPointerClick(PointerEventData& e) override;
  void OnLateFrame() override;
};

}  // namespace kelto
