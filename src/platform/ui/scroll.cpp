/*
 * Moves scrolled content by drag, wheel, inertia and timed easing. ScrollRect shifts a content
 * rectangle behind a viewport and works in canvas units, while Scroller keeps only a fractional
 * cell position and reports it through events. In both, the pointer handlers and ScrollTo set up
 * state that OnLateFrame carries on: a timed scroll takes the whole frame, otherwise a spring or
 * inertia moves the content once it is released, and during a drag the velocity is measured from
 * frame to frame. CalculateOffset gives the correction back into range.
 */
#include "platform/ui/scroll.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "platform/ui/rect_transform.h"

namespace kelto {

// Clamps t to 0..1, and each curve leads from 0 to 1, though OutBack passes 1 on the way and
// returns. The InOut kinds join two halves at 0.5: InOutCubic has 4 * 0.125 = 0.5 there, and 1 - 1
// / 2 = 0.5 from the other side.
float EaseValue(Ease ease, float t) {
  t = Clamp01(t);
  constexpr float pi = 3.14159265358979f;
  switch (ease) {
    case Ease::Linear: return t;
    case Ease::InQuad: return t * t;
    case Ease::OutQuad: return 1 - (1 - t) * (1 - t);
    case Ease::InOutQuad: return t < 0.5f ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2.0f) / 2;
    case Ease::InCubic: return t * t * t;
    case Ease::OutCubic: return 1 - std::pow(1 - t, 3.0f);
    case Ease::InOutCubic: return t < 0.5f ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3.0f) / 2;
    case Ease::InQuint: return std::pow(t, 5.0f);
    case Ease::OutQuint: return 1 - std::pow(1 - t, 5.0f);
    case Ease::InOutQuint:
      return t < 0.5f ? 16 * std::pow(t, 5.0f) : 1 - std::pow(-2 * t + 2, 5.0f) / 2;
    case Ease::InSine: return 1 - std::cos(t * pi / 2);
    case Ease::OutSine: return std::sin(t * pi / 2);
    case Ease::InOutSine: return -(std::cos(pi * t) - 1) / 2;
    case Ease::OutBack: {
      constexpr float c1 = 1.70158f, c3 = c1 + 1;
      return 1 + c3 * std::pow(t - 1, 3.0f) + c1 * std::pow(t - 1, 2.0f);
    }
  }
  return t;
}

// A critically damped spring whose decay approximates exp(-x) by a fraction, which stays stable on
// long frames. The caller must carry velocity from one call to the next. A dt of 0 or less changes
// nothing.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
  if (dt <= 0) return current;
  // Keeps omega finite when the time is 0.
  smoothTime = std::max(0.0001f, smoothTime);
  float omega = 2.0f / smoothTime;
  float x = omega * dt;
  float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  float change = current - target;
  float temp = (velocity + omega * change) * dt;
  velocity = (velocity - omega * temp) * decay;
  float output = target + (change + temp) * decay;
  // Never overshoot the target.
  if ((target - current > 0) == (output > target)) {
    output = target;
    // Comes to 0, as output has just been set to target, so the next step starts from rest.
    velocity = (output - target) / dt;
  }
  return output;
}

namespace {
// How far an overstretched drag really moves: less and less the further it goes.
float RubberDelta(float overStretching, float viewSize) {
  // Guards the division. In a view of 100, an overstretch of 100 moves (1 - 1 / 1.55) * 100, about
  // 35, and one of 1000 about 85; the result stays below viewSize.
  if (viewSize <= 0) return 0;
  return (1 - 1 / (std::abs(overStretching) * 0.55f / viewSize + 1)) * viewSize *
         (overStretching < 0 ? -1.0f : 1.0f);
}

// Divides screen pixels into canvas units; a missing rectangle or root canvas counts as a scale of
// 1.
float CanvasScale(const RectTransform* rt) {
  Canvas* canvas = rt ? rt->RootCanvas() : nullptr;
  return canvas ? canvas->ScaleFactor() : 1.0f;
}

// Takes the unscaled step, so scrolling does not follow the world's time scale.
float FrameTime(const Component& c) {
  return c.GetWorld().time.unscaledDeltaTime;
}
}  // namespace

// --- ScrollRect ---

void ScrollRect::Describe(TypeBuilder<ScrollRect>& type) {
  type.Field("Content", &ScrollRect::Content)
      .Field("Viewport", &ScrollRect::Viewport)
      .Field("Horizontal", &ScrollRect::Horizontal)
      .Field("Vertical", &ScrollRect::Vertical)
      .Field("MovementType", &ScrollRect::MovementType)
      .Field("Elasticity", &ScrollRect::Elasticity)
      .Field("Inertia", &ScrollRect::Inertia)
      .Field("DecelerationRate", &ScrollRect::DecelerationRate)
      .Field("ScrollSensitivity", &ScrollRect::ScrollSensitivity)
      .Field("OnValueChanged", &ScrollRect::OnValueChanged);
}

// Falls back to this object's own rectangle; the result can still be null, which ComputeBounds
// checks.
RectTransform* ScrollRect::ViewRect() const {
  if (RectTransform* v = Viewport.Get()) return v;
  return gameObject().GetComponent<RectTransform>();
}

// Fills both boxes in canvas units. When either rectangle is missing it returns false and leaves
// them as they were.
bool ScrollRect::ComputeBounds(Bounds& view, Bounds& content) const {
  RectTransform* v = ViewRect();
  RectTransform* c = Content.Get();
  if (!v || !c) return false;
  float scale = CanvasScale(v);
  UiRect vr = v->ScreenRect(), cr = c->ScreenRect();
  view = {vr.Min() / scale, vr.Max() / scale};
  content = {cr.Min() / scale, cr.Max() / scale};
  // Content smaller than the viewport behaves as if it filled it, around its pivot.
  Vec2 excess = view.Size() - content.Size();
  for (int a = 0; a < 2; ++a) {
    // Content 60 high in a view of 100 with a pivot of 1 gets all 40 added below and none above,
    // so it rests against the top.
    if (excess[a] > 0) {
      content.min[a] -= excess[a] * c->Pivot[a];
      content.max[a] += excess[a] * (1 - c->Pivot[a]);
    }
  }
  return true;
}

// The further move that content shifted by delta would need to cover the view again. With a view
// of 0..100 and content at 10..210 that is -10. Testing one edge and then the other is enough
// because ComputeBounds makes the content at least as large as the view. The 0.001 margin keeps
// rounding from counting as overshoot.
Vec2 ScrollRect::CalculateOffset(Vec2 delta) const {
  Vec2 offset{0, 0};
  if (MovementType == ScrollMovement::Unrestricted) return offset;
  Bounds view, content;
  if (!ComputeBounds(view, content)) return offset;
  bool axes[2] = {Horizontal, Vertical};
  for (int a = 0; a < 2; ++a) {
    if (!axes[a]) continue;
    float min = content.min[a] + delta[a], max = content.max[a] + delta[a];
    if (min > view.min[a] + 0.001f)
      offset[a] = view.min[a] - min;
    else if (max < view.max[a] - 0.001f)
      offset[a] = view.max[a] - max;
  }
  return offset;
}

Vec2 ScrollRect::ContentCanvasPosition() const {
  RectTransform* c = Content.Get();
  if (!c) return {0, 0};
  return c->ScreenRect().Min() / CanvasScale(c);
}

// Converts two points and uses their difference, so the parent's own offset cancels out. If either
// conversion fails, the content stays where it is.
void ScrollRect::MoveContent(Vec2 canvasDelta) {
  RectTransform* c = Content.Get();
  if (!c || canvasDelta == Vec2(0, 0)) return;
  auto from = c->CanvasToParentLocal({0, 0});
  auto to = c->CanvasToParentLocal(canvasDelta);
  if (from && to) c->AnchoredPosition += *to - *from;
}

void ScrollRect::SetContentCanvasPosition(Vec2 position) {
  MoveContent(position - ContentCanvasPosition());
}

void ScrollRect::Notify() {
  Vec2 n = NormalizedPosition();
  onValueChanged.Raise(n);
  InvokeAll(OnValueChanged);
}

// 0 shows the left or lower end, 1 the right or upper end. With a view of 0..100 and content at
// -50..250, hidden is 200 and the result is 50 / 200 = 0.25. Overstretched content gives values
// outside 0..1.
Vec2 ScrollRect::NormalizedPosition() const {
  Bounds view, content;
  if (!ComputeBounds(view, content)) return {0, 0};
  Vec2 out{0, 0};
  for (int a = 0; a < 2; ++a) {
    float hidden = content.Size()[a] - view.Size()[a];
    if (hidden <= 0.001f)
      out[a] = view.min[a] > content.min[a] + 0.001f ? 1.0f : 0.0f;
    else
      out[a] = (view.min[a] - content.min[a]) / hidden;
  }
  return out;
}

void ScrollRect::SetNormalizedPosition(Vec2 value) {
  Bounds view, content;
  if (!ComputeBounds(view, content)) return;
  Vec2 delta{0, 0};
  bool axes[2] = {Horizontal, Vertical};
  for (int a = 0; a < 2; ++a) {
    if (!axes[a]) continue;
    float hidden = std::max(0.0f, content.Size()[a] - view.Size()[a]);
    // Solves the formula of NormalizedPosition for content.min. The value is not clamped, so one
    // outside 0..1 moves the content past its edge.
    float newMin = view.min[a] - value[a] * hidden;
    delta[a] = newMin - content.min[a];
  }
  MoveContent(delta);
  // Hides this jump from OnLateFrame, which would otherwise see it as movement and notify, so
  // callers that want the event raise it themselves.
  lastPosition = ContentCanvasPosition();
}

void ScrollRect::StopMovement() {
  velocity = {0, 0};
  easing = false;
}

void ScrollRect::ScrollTo(Vec2 target, float seconds, Ease ease) {
  velocity = {0, 0};
  if (seconds <= 0) {
    SetNormalizedPosition(target);
    Notify();
    return;
  }
  easing = true;
  easeFrom = NormalizedPosition();
  easeTo = target;
  easeTime = 0;
  easeDuration = seconds;
  easeKind = ease;
}

// Stores the pointer and the content as they were at the start; OnDrag works out each target from
// this pair.
void ScrollRect::OnBeginDrag(PointerEventData& e) {
  if (e.button != PointerButton::Left || !IsActiveAndEnabled()) return;
  easing = false;
  velocity = {0, 0};
  // From the press, not from where the drag threshold was crossed: the content stays under
  // the finger.
  pointerStart = e.pressPosition / CanvasScale(ViewRect());
  contentStart = ContentCanvasPosition();
  dragging = true;
}

void ScrollRect::OnDrag(PointerEventData& e) {
  if (!dragging || e.button != PointerButton::Left) return;
  Vec2 pointerDelta = e.position / CanvasScale(ViewRect()) - pointerStart;
  if (!Horizontal) pointerDelta.x = 0;
  if (!Vertical) pointerDelta.y = 0;
  // Counted from the start of the drag, not from the last event, so rounding and the rubber band
  // do not build up.
  Vec2 target = contentStart + pointerDelta;
  Vec2 current = ContentCanvasPosition();
  // Takes the move still to be made, as CalculateOffset starts from where the content is now.
  Vec2 offset = CalculateOffset(target - current);
  target += offset;
  // The target is back at the edge by now, and Elastic returns part of the overshoot: for an
  // offset of -100 in a view of 100 it goes about 35 past the edge.
  if (MovementType == ScrollMovement::Elastic) {
    Bounds view, content;
    if (ComputeBounds(view, content)) {
      for (int a = 0; a < 2; ++a)
        if (offset[a] != 0) target[a] -= RubberDelta(offset[a], view.Size()[a]);
    }
  }
  SetContentCanvasPosition(target);
}

void ScrollRect::OnEndDrag(PointerEventData& e) {
  if (e.button == PointerButton::Left) dragging = false;
}

void ScrollRect::OnScroll(PointerEventData& e) {
  if (!IsActiveAndEnabled()) return;
  easing = false;
  Vec2 delta = e.scrollDelta;
  // Wheel up shows what is above: the content moves down.
  delta.y = -delta.y;
  // A view that scrolls one way takes the stronger wheel axis, so a sideways wheel also moves a
  // vertical list.
  if (Vertical && !Horizontal) {
    if (std::abs(delta.x) > std::abs(delta.y)) delta.y = delta.x;
    delta.x = 0;
  }
  if (Horizontal && !Vertical) {
    if (std::abs(delta.y) > std::abs(delta.x)) delta.x = delta.y;
    delta.y = 0;
  }
  delta *= ScrollSensitivity;
  // Only Clamped is held at the edge here; Elastic may overshoot and is pulled back in
  // OnLateFrame.
  if (MovementType == ScrollMovement::Clamped) delta += CalculateOffset(delta);
  MoveContent(delta);
}

void ScrollRect::OnLateFrame() {
  if (!Content) return;
  float dt = FrameTime(*this);
  if (easing) {
    easeTime += dt;
    float t = easeDuration > 0 ? Clamp01(easeTime / easeDuration) : 1.0f;
    float k = EaseValue(easeKind, t);
    SetNormalizedPosition(easeFrom + (easeTo - easeFrom) * k);
    // Cleared before Notify, so that a handler can start another ScrollTo without having it
    // switched off here.
    if (t >= 1) easing = false;
    Notify();
    return;
  }
  Vec2 offset = CalculateOffset({0, 0});
  Vec2 position = ContentCanvasPosition();
  if (!dragging && dt > 0 && (offset != Vec2(0, 0) || velocity != Vec2(0, 0))) {
    Vec2 next = position;
    bool axes[2] = {Horizontal, Vertical};
    for (int a = 0; a < 2; ++a) {
      if (!axes[a]) {
        velocity[a] = 0;
      } else if (MovementType == ScrollMovement::Elastic && offset[a] != 0) {
        float speed = velocity[a];
        // The offset is the distance back to the edge, so the spring's target is the edge itself.
        next[a] = SmoothDamp(position[a], position[a] + offset[a], speed, Elasticity, dt);
        velocity[a] = std::abs(speed) < 1 ? 0 : speed;
      } else if (Inertia) {
        // The power of dt makes the loss independent of the frame rate: at a rate of 0.25, a
        // velocity of 1000 is down to 250 after one second, whatever the number of frames.
        velocity[a] *= std::pow(DecelerationRate, dt);
        if (std::abs(velocity[a]) < 1) velocity[a] = 0;
        next[a] += velocity[a] * dt;
      } else {
        velocity[a] = 0;
      }
    }
    if (MovementType == ScrollMovement::Clamped) next += CalculateOffset(next - position);
    SetContentCanvasPosition(next);
    position = ContentCanvasPosition();
  }
  if (dragging && Inertia && dt > 0) {
    Vec2 measured = (position - lastPosition) / dt;
    // Closes part of the gap each frame, 20% at a dt of 0.02, so the speed on release reflects
    // recent movement and not just the last frame.
    velocity = velocity + (measured - velocity) * std::min(1.0f, dt * 10);
  }
  if (glm::length(position - lastPosition) > 1e-4f) Notify();
  // Must stay last, as both the measured velocity and the change test compare against the previous
  // frame's value.
  lastPosition = position;
}

// --- Scroller ---

void Scroller::Describe(TypeBuilder<Scroller>& type) {
  type.Field("Direction", &Scroller::Direction)
      .Field("MovementType", &Scroller::MovementType)
      .Field("Elasticity", &Scroller::Elasticity)
      .Field("ScrollSensitivity", &Scroller::ScrollSensitivity)
      .Field("Inertia", &Scroller::Inertia)
      .Field("DecelerationRate", &Scroller::DecelerationRate)
      .Field("Draggable", &Scroller::Draggable)
      .Field("SnapEnabled", &Scroller::SnapEnabled)
      .Field("SnapVelocityThreshold", &Scroller::SnapVelocityThreshold)
      .Field("SnapDuration", &Scroller::SnapDuration)
      .Field("SnapEasing", &Scroller::SnapEasing)
      .Field("CellSpan", &Scroller::CellSpan)
      .Field("TotalCount", &Scroller::TotalCount);
}

// The length of one cell. It is used as a divisor, so a missing or empty rectangle gives 1 instead
// of 0.
float Scroller::Span() const {
  if (CellSpan > 0) return CellSpan;
  auto* rt = gameObject().GetComponent<RectTransform>();
  float span = rt ? (Direction == ScrollDirection::Horizontal ? rt->Width() : rt->Height()) : 0;
  return span > 0 ? span : 1.0f;
}

// The signs make a drag to the left or upwards raise the position: 50 units up with a span of 100
// add 0.5. A point that cannot be mapped into the rectangle counts as 0.
float Scroller::PointerCells(Vec2 screen) const {
  auto* rt = gameObject().GetComponent<RectTransform>();
  auto local = rt ? rt->ScreenToLocal(screen) : std::optional<Vec2>(screen);
  if (!local) return 0;
  return (Direction == ScrollDirection::Horizontal ? -local->x : local->y) / Span();
}

// Positions run from 0 to TotalCount - 1. With 5 cells, -0.3 gives 0.3 and 4.5 gives -0.5. Without
// a count there are no limits.
float Scroller::CalculateOffset(float value) const {
  if (MovementType == ScrollMovement::Unrestricted || TotalCount <= 0) return 0;
  if (value < 0) return -value;
  float last = float(TotalCount - 1);
  return value > last ? last - value : 0.0f;
}

// Changes the selection without moving the position. It is stored before the event, so handlers
// read the new value, and selecting the same cell again raises nothing.
void Scroller::Select(int index) {
  if (TotalCount > 0) index = std::clamp(index, 0, TotalCount - 1);
  if (index == selection) return;
  selection = index;
  onSelectionChanged.Raise(index);
}

void Scroller::Update(float value) {
  if (value == position) return;
  position = value;
  onValueChanged.Raise(position);
}

void Scroller::SetPosition(float value) {
  autoScroll = false;
  velocity = 0;
  Update(value);
}

// The selection changes at the start, while the position is still on its way. done runs at once
// for a time of 0 or less, otherwise from OnLateFrame on arrival; a scroll cut short by a drag
// does not call it.
void Scroller::ScrollTo(float target, float seconds, Ease ease, std::function<void()> done) {
  velocity = 0;
  Select(int(std::lround(target)));
  if (seconds <= 0) {
    autoScroll = false;
    Update(target);
    if (done) done();
    return;
  }
  autoScroll = true;
  autoFrom = position;
  autoTo = target;
  autoTime = 0;
  autoDuration = seconds;
  autoEase = ease;
  autoDone = std::move(done);
}

void Scroller::JumpTo(int index) {
  autoScroll = false;
  velocity = 0;
  Select(index);
  // Uses selection, not index, because Select may have clamped it: index 9 with 5 cells ends at 4.
  Update(float(selection));
}

void Scroller::OnBeginDrag(PointerEventData& e) {
  if (!Draggable || e.button != PointerButton::Left || !IsActiveAndEnabled()) return;
  autoScroll = false;
  dragging = true;
  velocity = 0;
  dragStartPointer = PointerCells(e.pressPosition);
  dragStartPosition = position;
  prevPosition = position;
}

void Scroller::OnDrag(PointerEventData& e) {
  if (!dragging || e.button != PointerButton::Left) return;
  float value =
      dragStartPosition + (PointerCells(e.position) - dragStartPointer) * ScrollSensitivity;
  float offset = CalculateOffset(value);
  value += offset;
  // The view size here is one cell, so the overstretch stays below one cell however far the
  // pointer goes.
  if (MovementType == ScrollMovement::Elastic && offset != 0) value -= RubberDelta(offset, 1);
  Update(value);
}

void Scroller::OnEndDrag(PointerEventData& e) {
  if (e.button == PointerButton::Left) dragging = false;
}

void Scroller::OnScroll(PointerEventData& e) {
  if (!IsActiveAndEnabled() || e.scrollDelta.y == 0) return;
  float target = position - e.scrollDelta.y * ScrollSensitivity;
  // Applies to Elastic as well, so the wheel does not overstretch.
  target += CalculateOffset(target);
  if (SnapEnabled)
    ScrollTo(std::round(target), SnapDuration, SnapEasing);
  else
    Update(target);
}

void Scroller::OnLateFrame() {
  float dt = FrameTime(*this);
  if (autoScroll) {
    autoTime += dt;
    float t = autoDuration > 0 ? Clamp01(autoTime / autoDuration) : 1.0f;
    Update(autoFrom + (autoTo - autoFrom) * EaseValue(autoEase, t));
    if (t >= 1) {
      autoScroll = false;
      // Moved to a local first, so a callback that calls ScrollTo can store a new autoDone without
      // replacing the function that is running.
      if (auto done = std::move(autoDone)) done();
    }
    prevPosition = position;
    return;
  }
  float offset = CalculateOffset(position);
  if (!dragging && dt > 0 && (offset != 0 || velocity != 0)) {
    float next = position;
    if (MovementType == ScrollMovement::Elastic && offset != 0) {
      float speed = velocity;
      next = SmoothDamp(position, position + offset, speed, Elasticity, dt);
      // Once slow enough, lands exactly on the edge, so the offset becomes 0 and the spring ends
      // instead of creeping closer.
      if (std::abs(speed) < 0.01f) {
        next = position + offset;
        velocity = 0;
        Select(int(std::lround(next)));
      } else {
        velocity = speed;
      }
    } else if (Inertia) {
      velocity *= std::pow(DecelerationRate, dt);
      if (std::abs(velocity) < 0.001f) velocity = 0;
      next += velocity * dt;
      // Slow inertia hands over to an eased scroll. next only picks the cell, 2.6 going to 3, and
      // the offset keeps that cell in range.
      if (SnapEnabled && std::abs(velocity) < SnapVelocityThreshold) {
        velocity = 0;
        ScrollTo(std::round(next + CalculateOffset(next)), SnapDuration, SnapEasing);
        // The early return skips the update at the end, and a stale value would distort the next
        // measured velocity.
        prevPosition = position;
        return;
      }
    } else {
      velocity = 0;
    }
    if (MovementType == ScrollMovement::Clamped) {
      float o = CalculateOffset(next);
      next += o;
      // Leftover speed would keep pushing against the edge and hold back the snap below, which
      // waits for a velocity of 0.
      if (o != 0) velocity = 0;
    }
    Update(next);
  }
  if (dragging && Inertia && dt > 0) {
    float measured = (position - prevPosition) / dt;
    velocity += (measured - velocity) * std::min(1.0f, dt * 10);
  }
  // At rest between cells: snap to the nearest one.
  if (!dragging && !autoScroll && velocity == 0 && SnapEnabled && CalculateOffset(position) == 0 &&
      std::abs(position - std::round(position)) > 1e-4f)
    ScrollTo(std::round(position), SnapDuration, SnapEasing);
  prevPosition = position;
}

}  // namespace kelto
