#pragma once
// Scrolling widgets.
//
// ScrollRect moves its Content rectangle inside its Viewport (its own rectangle when not set)
// by dragging and by the wheel, with inertia, and keeps it inside the viewport (Clamped), lets
// it overshoot and spring back (Elastic) or not at all (Unrestricted). Its normalised position
// is 0 at the left / bottom end and 1 at the right / top end of the content; ScrollTo eases
// there over a duration.
//
// Scroller is the one-dimensional position behind a carousel: Position counts cells (0 is the
// first), dragging moves it by CellSpan canvas units per cell, and when it comes to rest it
// snaps to the nearest cell with an eased scroll. The carousel lays out its cells from
// Position (onValueChanged) and follows the selected cell (onSelectionChanged).
#include <functional>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/ui/events.h"
#include "platform/ui/selectable.h"

namespace kelto {

class RectTransform;

enum class Ease {
  Linear,
  InQuad,
  OutQuad,
  InOutQuad,
  InCubic,
  OutCubic,
  InOutCubic,
  InQuint,
  OutQuint,
  InOutQuint,
  InSine,
  OutSine,
  InOutSine,
  OutBack
};
template <>
struct EnumNames<Ease> {
  static constexpr std::pair<std::string_view, Ease> values[] = {
      {"Linear", Ease::Linear},         {"InQuad", Ease::InQuad},   {"OutQuad", Ease::OutQuad},
      {"InOutQuad", Ease::InOutQuad},   {"InCubic", Ease::InCubic}, {"OutCubic", Ease::OutCubic},
      {"InOutCubic", Ease::InOutCubic}, {"InQuint", Ease::InQuint}, {"OutQuint", Ease::OutQuint},
      {"InOutQuint", Ease::InOutQuint}, {"InSine", Ease::InSine},   {"OutSine", Ease::OutSine},
      {"InOutSine", Ease::InOutSine},   {"OutBack", Ease::OutBack}};
};
// The eased fraction for t in [0, 1] (clamped).
float EaseValue(Ease ease, float t);

enum class ScrollMovement { Unrestricted, Elastic, Clamped };
template <>
struct EnumNames<ScrollMovement> {
  static constexpr std::pair<std::string_view, ScrollMovement> values[] = {
      {"Unrestricted", ScrollMovement::Unrestricted},
      {"Elastic", ScrollMovement::Elastic},
      {"Clamped", ScrollMovement::Clamped}};
};

class ScrollRect : public Component,
                   public BeginDragHandler,
                   public DragHandler,
                   public EndDragHandler,
                   public ScrollHandler {
  KELTO_COMPONENT(ScrollRect, Component)
 public:
  static void Describe(TypeBuilder<ScrollRect>& type);

  Handle<RectTransform> Content;
  Handle<RectTransform> Viewport;
  bool Horizontal = true;
  bool Vertical = true;
  ScrollMovement MovementType = ScrollMovement::Elastic;
  float Elasticity = 0.1f;  // seconds to spring back
  bool Inertia = true;
  float DecelerationRate = 0.135f;  // velocity kept after one second
  float ScrollSensitivity = 1;      // canvas units per wheel step
  std::vector<UiAction> OnValueChanged;
  Event<Vec2> onValueChanged;

  Vec2 NormalizedPosition() const;
  void SetNormalizedPosition(Vec2 position);
  Vec2 Velocity() const { return velocity; }
  void StopMovement();
  // Eases the normalised position to `target` over `seconds`; a drag interrupts it.
  void ScrollTo(Vec2 target, float seconds, Ease ease = Ease::OutCubic);
  bool IsEasing() const { return easing; }
  bool IsDragging() const { return dragging; }

  void OnBeginDrag(PointerEventData& e) override;
  void OnDrag(PointerEventData& e) override;
  void OnEndDrag(PointerEventData& e) override;
  void OnScroll(PointerEventData& e) override;
  void OnLateFrame() override;

 private:
  struct Bounds {
    Vec2 min, max;
    Vec2 Size() const { return max - min; }
  };
  RectTransform* ViewRect() const;
  // Content and viewport in canvas space (content no smaller than the viewport).
  bool ComputeBounds(Bounds& view, Bounds& content) const;
  // How far the content must move (canvas units) to sit inside the viewport after `delta`.
  Vec2 CalculateOffset(Vec2 delta) const;
  // Moves the content by a canvas-space offset (its anchored position in its parent's space).
  void MoveContent(Vec2 canvasDelta);
  Vec2 ContentCanvasPosition() const;
  void SetContentCanvasPosition(Vec2 position);
  void Notify();

  Vec2 velocity{0, 0};
  bool dragging = false;
  Vec2 pointerStart{0, 0};  // canvas units
  Vec2 contentStart{0, 0};  // canvas units
  Vec2 lastPosition{0, 0};
  bool easing = false;
  Vec2 easeFrom{0, 0}, easeTo{0, 0};
  float easeTime = 0, easeDuration = 0;
  Ease easeKind = Ease::OutCubic;
};

enum class ScrollDirection { Horizontal, Vertical };
template <>
struct EnumNames<ScrollDirection> {
  static constexpr std::pair<std::string_view, ScrollDirection> values[] = {
      {"Horizontal", ScrollDirection::Horizontal}, {"Vertical", ScrollDirection::Vertical}};
};

class Scroller : public Component,
                 public BeginDragHandler,
                 public DragHandler,
                 public EndDragHandler,
                 public ScrollHandler {
  KELTO_COMPONENT(Scroller, Component)
 public:
  static void Describe(TypeBuilder<Scroller>& type);

  ScrollDirection Direction = ScrollDirection::Horizontal;
  ScrollMovement MovementType = ScrollMovement::Elastic;
  float Elasticity = 0.1f;
  float ScrollSensitivity = 1;  // cells per wheel step
  bool Inertia = true;
  float DecelerationRate = 0.03f;
  bool Draggable = true;
  bool SnapEnabled = true;
  float SnapVelocityThreshold = 0.5f;  // cells per second below which it snaps
  float SnapDuration = 0.3f;
  Ease SnapEasing = Ease::OutCubic;
  float CellSpan = 0;  // canvas units per cell; 0: the widget's own width (or height)
  int TotalCount = 0;

  Event<float> onValueChanged;
  Event<int> onSelectionChanged;

  float Position() const { return position; }
  // Jumps without easing.
  void SetPosition(float value);
  void SetTotalCount(int count) { TotalCount = count; }
  // Eases to `target` over `seconds`; `done` runs when it arrives.
  void ScrollTo(float target, float seconds, Ease ease = Ease::OutCubic,
                std::function<void()> done = {});
  void JumpTo(int index);
  bool IsScrolling() const { return autoScroll; }
  float Velocity() const { return velocity; }
  int SelectedIndex() const { return selection; }

  void OnBeginDrag(PointerEventData& e) override;
  void OnDrag(PointerEventData& e) override;
  void OnEndDrag(PointerEventData& e) override;
  void OnScroll(PointerEventData& e) override;
  void OnLateFrame() override;

 private:
  float Span() const;
  float PointerCells(Vec2 screenPosition) const;
  float CalculateOffset(float value) const;
  void Select(int index);
  void Update(float value);

  float position = 0;
  float velocity = 0;
  bool dragging = false;
  float dragStartPointer = 0, dragStartPosition = 0, prevPosition = 0;
  bool autoScroll = false;
  float autoFrom = 0, autoTo = 0, autoTime = 0, autoDuration = 0;
  Ease autoEase = Ease::OutCubic;
  std::function<void()> autoDone;
  int selection = -1;
};

// Critically damped spring: moves `current` towards `target` in about `smoothTime` seconds
// without overshooting, carrying `velocity` between calls.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime);

}  // namespace kelto
