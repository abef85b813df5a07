/*
 * Turns pointer events on widgets into virtual axes and buttons of the world's Input. The stick
 * tracks one pointer from press to release and publishes a normalized offset, the button mirrors
 * press and release, and the look area writes drag movement that is reset before event processing.
 * Disabling a control puts back to rest what it had set, since the release may not arrive
 * afterwards.
 */
#include "platform/ui/on_screen_controls.h"

#include "platform/engine/game_object.h"
#include "platform/input/input.h"
#include "platform/ui/rect_transform.h"

namespace kelto {

// --- OnScreenStick ---

void OnScreenStick::Describe(TypeBuilder<OnScreenStick>& type) {
  type.Field("MovementRange", &OnScreenStick::MovementRange)
      .Field("HorizontalAxis", &OnScreenStick::HorizontalAxis)
      .Field("VerticalAxis", &OnScreenStick::VerticalAxis)
      .Field("Knob", &OnScreenStick::Knob);
}

void OnScreenStick::OnPointerDown(PointerEventData& e) {
  if (held) return;  // one finger at a time
  auto* rt = gameObject().GetComponent<RectTransform>();
  auto local = rt ? rt->ScreenToLocal(e.position) : std::nullopt;
  // A widget scaled to nothing has no local space, so the press is ignored and the stick stays
  // free.
  if (!local) return;
  held = true;
  pointer = e.pointerId;
  start = *local;
  // Taken at the press, before Follow moves the knob, so that release can restore it.
  if (RectTransform* knob = Knob.Get()) knobRest = knob->AnchoredPosition;
  e.useDragThreshold = false;  // the stick answers from the first pixel
  Follow(e.position);
}

void OnScreenStick::OnDrag(PointerEventData& e) {
  if (held && e.pointerId == pointer) Follow(e.position);
}

void OnScreenStick::OnPointerUp(PointerEventData& e) {
  if (!held || e.pointerId != pointer) return;
  held = false;
  value = {0, 0};
  if (RectTransform* knob = Knob.Get()) knob->AnchoredPosition = knobRest;
  Publish();
}

void OnScreenStick::OnDisable() {
  // An idle stick leaves early: knobRest is set by a press, and restoring it without one could
  // displace the knob.
  if (!held && value == Vec2(0, 0)) return;
  held = false;
  value = {0, 0};
  if (RectTransform* knob = Knob.Get()) knob->AnchoredPosition = knobRest;
  Publish();
}

void OnScreenStick::Follow(Vec2 screenPosition) {
  auto* rt = gameObject().GetComponent<RectTransform>();
  auto local = rt ? rt->ScreenToLocal(screenPosition) : std::nullopt;
  // A range of zero or less would break the division below, so the stick then keeps its value.
  if (!local || MovementRange <= 0) return;
  Vec2 offset = *local - start;
  // With range 50, an offset of (60, 80) has length 100 and becomes (30, 40), so the value is
  // (0.6, 0.8). The direction is kept, and the length being normalized is above zero.
  if (glm::length(offset) > MovementRange) offset = glm::normalize(offset) * MovementRange;
  value = offset / MovementRange;
  if (RectTransform* knob = Knob.Get()) knob->AnchoredPosition = knobRest + offset;
  Publish();
}

void OnScreenStick::Publish() {
  Input& input = GetWorld().Local<Input>();
  // An empty name switches that axis off, which allows a stick with a single axis.
  if (!HorizontalAxis.empty()) input.SetVirtualAxis(HorizontalAxis, value.x);
  if (!VerticalAxis.empty()) input.SetVirtualAxis(VerticalAxis, value.y);
}

// --- OnScreenButton ---

void OnScreenButton::Describe(TypeBuilder<OnScreenButton>& type) {
  type.Field("ButtonName", &OnScreenButton::ButtonName);
}

void OnScreenButton::OnPointerDown(PointerEventData&) {
  held = true;
  GetWorld().Local<Input>().SetVirtualButton(ButtonName, true);
}

void OnScreenButton::OnPointerUp(PointerEventData&) {
  held = false;
  GetWorld().Local<Input>().SetVirtualButton(ButtonName, false);
}

void OnScreenButton::OnDisable() {
  // Only a button still held is released here, so disabling an idle one does not touch a virtual
  // button of the same name.
  if (!held) return;
  held = false;
  GetWorld().Local<Input>().SetVirtualButton(ButtonName, false);
}

// --- TouchLookArea ---

void TouchLookArea::Describe(TypeBuilder<TouchLookArea>& type) {
  type.Field("HorizontalAxis", &TouchLookArea::HorizontalAxis)
      .Field("VerticalAxis", &TouchLookArea::VerticalAxis)
      .Field("Sensitivity", &TouchLookArea::Sensitivity);
}

void TouchLookArea::OnEnable() {
  // Each frame starts at rest; a drag this frame writes its movement.
  Handle<TouchLookArea> self(this);
  subscription = GetWorld().Local<EventSystem>().beforeProcessing.Subscribe([self] {
    if (TouchLookArea* area = self.Get()) area->Write({0, 0});
  });
}

void TouchLookArea::OnDisable() {
  GetWorld().Local<EventSystem>().beforeProcessing.Unsubscribe(subscription);
  // With the subscription gone nothing resets the axes any more, so the last drag would otherwise
  // stay in them.
  Write({0, 0});
}

void TouchLookArea::OnPointerDown(PointerEventData& e) {
  e.useDragThreshold = false;
}

void TouchLookArea::OnDrag(PointerEventData& e) {
  // A delta of (12, -4) at sensitivity 0.5 writes (6, -2), replacing the zero written before
  // processing.
  Write(e.delta * Sensitivity);
}

void TouchLookArea::Write(Vec2 delta) {
  Input& input = GetWorld().Local<Input>();
  if (!HorizontalAxis.empty()) input.SetVirtualAxis(HorizontalAxis, delta.x);
  if (!VerticalAxis.empty()) input.SetVirtualAxis(VerticalAxis, delta.y);
}

}  // namespace kelto
