#pragma once
// On-screen controls of the mobile scheme. They write the named axes and buttons of Input
// (SetVirtualAxis / SetVirtualButton), so game code reads a touch stick exactly like the
// keyboard: Input::GetAxis("Horizontal").
//
//   OnScreenStick   press and drag inside it: the knob follows the finger up to MovementRange
//                   canvas units from where the press began; the axes read the offset / range
//                   (a vector of length at most 1). Releasing returns both to 0.
//   OnScreenButton  the named button is held while a finger presses it.
//   TouchLookArea   dragging over it writes this frame's movement (pixels × Sensitivity) to
//                   two axes ("Touch X", "Touch Y"); they read 0 in frames without movement.
#include <string>

#include "platform/engine/component.h"
#include "platform/ui/events.h"

namespace kelto {

class RectTransform;

class OnScreenStick : public Component,
                      public PointerDownHandler,
                      public DragHandler,
                      public PointerUpHandler {
  KELTO_COMPONENT(OnScreenStick, Component)
 public:
  static void Describe(TypeBuilder<OnScreenStick>& type);

  float MovementRange = 50;
  std::string HorizontalAxis = "Horizontal";
  std::string VerticalAxis = "Vertical";
  Handle<RectTransform> Knob;

  Vec2 Value() const { return value; }

  void OnPointerDown(PointerEventData& e) override;
  void OnDrag(PointerEventData& e) override;
  void OnPointerUp(PointerEventData& e) override;
  void OnDisable() override;

 private:
  void Follow(Vec2 screenPosition);
  void Publish();
  Vec2 start{0, 0};  // own space, where the press began
  Vec2 knobRest{0, 0};
  Vec2 value{0, 0};
  int pointer = 0;
  bool held = false;
};

class OnScreenButton : public Component, public PointerDownHandler, public PointerUpHandler {
  KELTO_COMPONENT(OnScreenButton, Component)
 public:
  static void Describe(TypeBuilder<OnScreenButton>& type);

  std::string ButtonName = "Jump";

  bool Held() const { return held; }
  void OnPointerDown(PointerEventData& e) override;
  void OnPointerUp(PointerEventData& e) override;
  void OnDisable() override;

 private:
  bool held = false;
};

class TouchLookArea : public Component,
                      public PointerDownHandler,
                      public DragHandler,
                      public PointerUpHandler {
  KELTO_COMPONENT(TouchLookArea, Component)
 public:
  static void Describe(TypeBuilder<TouchLookArea>& type);

  std::string HorizontalAxis = "Touch X";
  std::string VerticalAxis = "Touch Y";
  float Sensitivity = 1;

  void OnEnable() override;
  void OnDisable() override;
  void OnPointerDown(PointerEventData& e) override;
  void OnDrag(PointerEventData& e) override;
  void OnPointerUp(PointerEventData&) override {}

 private:
  void Write(Vec2 delta);
  int subscription = 0;
};

}  // namespace kelto
