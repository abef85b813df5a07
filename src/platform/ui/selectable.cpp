/*
 * Turns pointer events into tint, selection, clicks and toggles for widgets. The pointer handlers
 * set the hovered and pressed flags, State() reduces these and Interactable to one state, and
 * ApplyTint() writes that state's colour to the target graphic. On a left click, Button and Toggle
 * raise their code event first and then run the actions bound in level data through InvokeAll(),
 * which sends them as messages to other objects.
 */
#include "platform/ui/selectable.h"

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/ui/graphic.h"

namespace kelto {

void UiAction::Describe(RecordBuilder<UiAction>& r) {
  r.Field("Target", &UiAction::Target)
      .Field("Message", &UiAction::Message)
      .Field("Argument", &UiAction::Argument)
      .Field("StringValue", &UiAction::StringValue)
      .Field("IntValue", &UiAction::IntValue)
      .Field("FloatValue", &UiAction::FloatValue)
      .Field("BoolValue", &UiAction::BoolValue);
}

void UiAction::Invoke() const {
  GameObject* target = Target.Get();
  if (!target) {
    Log::Warning(Cat("[UI] The action \"", Message, "\" has no target (destroyed or not set)."));
    return;
  }
  // Argument alone picks the value that travels with the message; the other fields are ignored.
  // With Argument Int and IntValue 3 the target gets 3, even if StringValue is filled in.
  switch (Argument) {
    case UiArgument::None: target->SendMessage(Message); break;
    case UiArgument::String: target->SendMessage(Message, StringValue); break;
    case UiArgument::Int: target->SendMessage(Message, IntValue); break;
    case UiArgument::Float: target->SendMessage(Message, FloatValue); break;
    case UiArgument::Bool: target->SendMessage(Message, BoolValue); break;
  }
}

void InvokeAll(const std::vector<UiAction>& actions) {
  // An action may destroy the widget that holds the list; work on a copy.
  std::vector<UiAction> copy = actions;
  for (const UiAction& a : copy) a.Invoke();
}

// --- Selectable ---

void Selectable::Describe(TypeBuilder<Selectable>& type) {
  type.Field("Interactable", &Selectable::Interactable)
      .Field("TargetGraphic", &Selectable::TargetGraphic)
      .Field("NormalColor", &Selectable::NormalColor)
      .Field("HighlightedColor", &Selectable::HighlightedColor)
      .Field("PressedColor", &Selectable::PressedColor)
      .Field("DisabledColor", &Selectable::DisabledColor);
}

void Selectable::OnCreate() {
  if (!TargetGraphic) TargetGraphic = gameObject().GetComponent<Graphic>();
  ApplyTint();
}

// Drops the pointer flags so that a widget disabled while hovered or held does not come back
// highlighted or pressed.
void Selectable::OnDisable() {
  hovered = pressed = false;
  ApplyTint();
}

// The order of the tests is the priority: a widget that is not interactable shows Disabled even
// while held, and one held with the pointer moved off it stays Pressed until the release.
SelectionState Selectable::State() const {
  if (!Interactable) return SelectionState::Disabled;
  if (pressed) return SelectionState::Pressed;
  if (hovered) return SelectionState::Highlighted;
  return SelectionState::Normal;
}

// Overwrites the graphic's tint on every call, so a tint set by other code lasts only until the
// next one; change the colour fields instead.
void Selectable::ApplyTint() {
  Graphic* graphic = TargetGraphic.Get();
  if (!graphic) return;
  switch (State()) {
    case SelectionState::Normal: graphic->tint = NormalColor; break;
    case SelectionState::Highlighted: graphic->tint = HighlightedColor; break;
    case SelectionState::Pressed: graphic->tint = PressedColor; break;
    case SelectionState::Disabled: graphic->tint = DisabledColor; break;
  }
}

// Interactable may change from anywhere; the tint follows once a frame.
void Selectable::OnLateFrame() {
  ApplyTint();
}

void Selectable::Select() {
  GetWorld().Local<EventSystem>().SetSelected(&gameObject());
}

void Selectable::OnPointerEnter(PointerEventData&) {
  hovered = true;
  ApplyTint();
}

void Selectable::OnPointerExit(PointerEventData&) {
  hovered = false;
  ApplyTint();
}

void Selectable::OnPointerDown(PointerEventData& e) {
  if (e.button != PointerButton::Left || !Interactable) return;
  pressed = true;
  Select();
  ApplyTint();
}

void Selectable::OnPointerUp(PointerEventData& e) {
  // Interactable is not tested here, so a widget switched off while held still lets go of pressed.
  if (e.button != PointerButton::Left) return;
  pressed = false;
  ApplyTint();
}

// --- Button ---

void Button::Describe(TypeBuilder<Button>& type) {
  type.Field("OnClick", &Button::OnClick);
}

void Button::Press() {
  if (!IsActiveAndEnabled() || !Interactable) return;
  onClick.Raise();
  InvokeAll(OnClick);
}

void Button::OnPointerClick(PointerEventData& e) {
  if (e.button == PointerButton::Left) Press();
}

// --- Toggle ---

void Toggle::Describe(TypeBuilder<Toggle>& type) {
  type.Field("IsOn", &Toggle::IsOn)
      .Field("Checkmark", &Toggle::Checkmark)
      .Field("OnValueChanged", &Toggle::OnValueChanged);
}

// Setting the current value again raises nothing. IsOn and the checkmark change before the events,
// so listeners that read the toggle see the new state; with notify false only the events are
// skipped.
void Toggle::SetIsOn(bool on, bool notify) {
  if (IsOn == on) return;
  IsOn = on;
  if (Graphic* mark = Checkmark.Get()) mark->alpha = IsOn ? 1.0f : 0.0f;
  if (!notify) return;
  onValueChanged.Raise(IsOn);
  InvokeAll(OnValueChanged);
}

void Toggle::OnPointerClick(PointerEventData& e) {
  if (e.button == PointerButton::Left && Interactable && IsActiveAndEnabled()) SetIsOn(!IsOn);
}

void Toggle::OnLateFrame() {
  Selectable::OnLateFrame();
  // Follows an IsOn written directly to the field, which bypasses SetIsOn() and so raises no
  // event.
  if (Graphic* mark = Checkmark.Get()) mark->alpha = IsOn ? 1.0f : 0.0f;
}

}  // namespace kelto
