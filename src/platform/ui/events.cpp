/*
 * Turns the frame's mouse or touch state into calls on widget handlers. ReadInput keeps one
 * PointerState for each finger (ids from 0) and mouse button (-1 to -3), finds the topmost graphic
 * under it, and runs Hover, then Press, Move or Release as the input asks. These stages share the
 * PointerEventData: Press records the press and drag targets, Move may cancel the press, and
 * Release clears both. The selected object is common to all pointers and gets its update call
 * last.
 */
#include "platform/ui/events.h"

#include <algorithm>

#include "platform/engine/game_object.h"
#include "platform/input/input.h"
#include "platform/ui/draw_list.h"
#include "platform/ui/graphic.h"

namespace kelto {

namespace {
// Two presses of the same object within this many seconds count as a double click.
constexpr double kMultiClickSeconds = 0.3;

std::vector<Handle<GameObject>> ChainFrom(GameObject* hit) {
  std::vector<Handle<GameObject>> chain;
  for (GameObject* o = hit; o; o = o->Parent()) chain.emplace_back(o);
  return chain;
}

bool Contains(const std::vector<Handle<GameObject>>& chain, const Handle<GameObject>& o) {
  return std::find(chain.begin(), chain.end(), o) != chain.end();
}
}  // namespace

EventSystem::EventSystem() = default;

EventSystem& EventSystem::Get() {
  return World::Current().Local<EventSystem>();
}

void EventSystem::SetSelected(GameObject* object) {
  if (selected.Get() == object) return;
  GameObject* previous = selected.Get();
  // selected changes before OnDeselect, which may itself select something; the check below then
  // drops the outdated OnSelect.
  selected = object;
  if (previous) ExecuteEvent<DeselectHandler>(previous, [](DeselectHandler& h) { h.OnDeselect(); });
  if (object && selected.Get() == object)
    ExecuteEvent<SelectHandler>(object, [](SelectHandler& h) { h.OnSelect(); });
}

GameObject* EventSystem::RaycastAt(Vec2 point) const {
  auto hits = RaycastGraphics(World::Current(), point);
  return hits.empty() ? nullptr : &hits.front()->gameObject();
}

bool EventSystem::IsPointerOverWidget(int pointerId) const {
  auto it = pointers.find(pointerId);
  return it != pointers.end() && bool(it->second.data.pointerCurrentRaycast);
}

// The result points into the pointer table; ReadInput erases entries, so don't hold it between
// frames.
const PointerEventData* EventSystem::Pointer(int pointerId) const {
  auto it = pointers.find(pointerId);
  return it == pointers.end() ? nullptr : &it->second.data;
}

void EventSystem::Hover(PointerState& state, GameObject* hit) {
  // Only the difference between the chains is notified. Moving from button A to button B in one
  // panel exits A and enters B, while the panel hears nothing.
  auto chain = ChainFrom(hit);
  auto previous = std::move(state.hovered);
  state.hovered = chain;
  state.data.pointerEnter = hit;
  for (auto& o : previous)
    if (o && !Contains(chain, o))
      ExecuteEvent<PointerExitHandler>(o.Get(),
                                       [&](PointerExitHandler& h) { h.OnPointerExit(state.data); });
  for (auto& o : chain)
    if (o && !Contains(previous, o))
      ExecuteEvent<PointerEnterHandler>(
          o.Get(), [&](PointerEnterHandler& h) { h.OnPointerEnter(state.data); });
}

void EventSystem::ExitAll(PointerState& state) {
  // Taking the chain out makes a second call harmless, which ReadInput relies on for ended
  // fingers.
  auto previous = std::move(state.hovered);
  state.hovered.clear();
  state.data.pointerEnter.Reset();
  for (auto& o : previous)
    if (o)
      ExecuteEvent<PointerExitHandler>(o.Get(),
                                       [&](PointerExitHandler& h) { h.OnPointerExit(state.data); });
}

void EventSystem::Press(PointerState& state, GameObject* hit) {
  PointerEventData& d = state.data;
  d.pressPosition = d.position;
  d.eligibleForClick = true;
  d.dragging = false;
  d.used = false;
  d.useDragThreshold = true;
  // A press whose select handler is not the selected object clears the selection, before
  // OnPointerDown so that its handler can select anew.
  if (FindEventHandler<SelectHandler>(hit) != selected.Get()) SetSelected(nullptr);

  // An object that handles only clicks still becomes the press target, or Release would never
  // click it.
  GameObject* target = FindEventHandler<PointerDownHandler>(hit);
  if (target)
    ExecuteEvent<PointerDownHandler>(target, [&](PointerDownHandler& h) { h.OnPointerDown(d); });
  else
    target = FindEventHandler<PointerClickHandler>(hit);
  // clickTime still holds the previous press. Presses on one object at 10.0, 10.2 and 10.6 count
  // 1, 2 and 1, as the last gap exceeds 0.3.
  double now = World::Current().time.unscaledTime;
  if (target && target == state.lastPress.Get() && now - d.clickTime < kMultiClickSeconds)
    ++d.clickCount;
  else
    d.clickCount = 1;
  d.clickTime = now;
  state.lastPress = target;
  d.pointerPress = target;
  d.rawPointerPress = hit;
  // The drag target may differ from the press target, as with a button in a scrolling area; Move
  // settles which wins.
  d.pointerDrag = FindEventHandler<DragHandler>(hit);
  state.pressed = true;
}

void EventSystem::Move(PointerState& state) {
  PointerEventData& d = state.data;
  GameObject* dragged = d.pointerDrag.Get();
  if (!dragged || d.delta == Vec2(0, 0)) return;
  if (!d.dragging) {
    // Distance is taken from the press position, not per frame: with a threshold of 10, an offset
    // of (6, 8) is exactly 10 and starts the drag.
    if (d.useDragThreshold && glm::length(d.position - d.pressPosition) < DragThreshold) return;
    ExecuteEvent<BeginDragHandler>(dragged, [&](BeginDragHandler& h) { h.OnBeginDrag(d); });
    d.dragging = true;
    // Dragging something else than what took the press cancels the press.
    if (d.pointerPress.Get() != dragged) {
      // The pressed object gets its OnPointerUp now; with pointerPress cleared, Release sends it
      // no second one and no click.
      ExecuteEvent<PointerUpHandler>(d.pointerPress.Get(),
                                     [&](PointerUpHandler& h) { h.OnPointerUp(d); });
      d.eligibleForClick = false;
      d.pointerPress.Reset();
      d.rawPointerPress.Reset();
    }
  }
  // Read again because OnBeginDrag may have destroyed the object.
  if (GameObject* o = d.pointerDrag.Get())
    ExecuteEvent<DragHandler>(o, [&](DragHandler& h) { h.OnDrag(d); });
}

void EventSystem::Release(PointerState& state, GameObject* hit) {
  PointerEventData& d = state.data;
  ExecuteEvent<PointerUpHandler>(d.pointerPress.Get(),
                                 [&](PointerUpHandler& h) { h.OnPointerUp(d); });
  GameObject* clickTarget = FindEventHandler<PointerClickHandler>(hit);
  // A click needs the release over the object that took the press: down on A and up on B gives
  // only A's OnPointerUp.
  if (d.pointerPress.Get() && d.pointerPress.Get() == clickTarget && d.eligibleForClick)
    ExecuteEvent<PointerClickHandler>(clickTarget,
                                      [&](PointerClickHandler& h) { h.OnPointerClick(d); });
  bool dragged = d.dragging && d.pointerDrag;
  if (dragged) {
    // The drop comes before OnEndDrag, and pointerDrag stays set until both have run.
    if (GameObject* dropTarget = FindEventHandler<DropHandler>(hit))
      ExecuteEvent<DropHandler>(dropTarget, [&](DropHandler& h) { h.OnDrop(d); });
  }
  d.eligibleForClick = false;
  d.pointerPress.Reset();
  d.rawPointerPress.Reset();
  if (dragged)
    ExecuteEvent<EndDragHandler>(d.pointerDrag.Get(), [&](EndDragHandler& h) { h.OnEndDrag(d); });
  d.pointerDrag.Reset();
  d.dragging = false;
  state.pressed = false;
}

void EventSystem::ReadInput() {
  beforeProcessing.Raise();
  Input& input = Input::Get();
  bool touchMode = input.MobileScheme() || input.TouchCount() > 0;

  if (touchMode) {
    // The mouse leaves whatever it was over; fingers take over.
    for (int id = -3; id <= -1; ++id) {
      auto it = pointers.find(id);
      if (it == pointers.end()) continue;
      // A null hit ends the press without a click or drop.
      if (it->second.pressed) Release(it->second, nullptr);
      ExitAll(it->second);
      pointers.erase(it);
    }
    for (const Touch& touch : input.Touches()) {
      PointerState& state = pointers[touch.fingerId];
      PointerEventData& d = state.data;
      d.pointerId = touch.fingerId;
      d.button = PointerButton::Left;
      d.position = touch.position;
      d.delta = touch.deltaPosition;
      GameObject* hit = RaycastAt(touch.position);
      d.pointerCurrentRaycast = hit;
      switch (touch.phase) {
        case TouchPhase::Began:
          Hover(state, hit);
          Press(state, hit);
          break;
        case TouchPhase::Ended:
        case TouchPhase::Canceled:
          // A cancelled touch still gets OnPointerUp and, if it was dragging, OnEndDrag.
          if (state.pressed) Release(state, touch.phase == TouchPhase::Canceled ? nullptr : hit);
          ExitAll(state);
          break;
        case TouchPhase::Moved:
        case TouchPhase::Stationary:
          Hover(state, hit);
          if (state.pressed) Move(state);
          break;
      }
    }
    // Forget fingers that ended or vanished.
    for (auto it = pointers.begin(); it != pointers.end();) {
      bool live = false;
      for (const Touch& t : input.Touches())
        live = live || (t.fingerId == it->first && t.phase != TouchPhase::Ended &&
                        t.phase != TouchPhase::Canceled);
      if (!live) {
        // Only fingers that vanished without an Ended or Canceled phase are still pressed here.
        if (it->second.pressed) Release(it->second, nullptr);
        ExitAll(it->second);
        it = pointers.erase(it);
      } else {
        ++it;
      }
    }
  } else {
    for (auto it = pointers.begin(); it != pointers.end();) {
      if (it->first >= 0) {
        if (it->second.pressed) Release(it->second, nullptr);
        ExitAll(it->second);
        it = pointers.erase(it);
      } else {
        ++it;
      }
    }
    bool locked = input.CursorLocked();
    Vec2 position = input.MousePosition();
    // A locked cursor hits nothing, so hovered widgets are left and held buttons released without
    // a click.
    GameObject* hit = locked ? nullptr : RaycastAt(position);
    for (int button = 0; button < 3; ++button) {
      PointerState& state = pointers[-1 - button];
      PointerEventData& d = state.data;
      d.pointerId = -1 - button;
      d.button = PointerButton(button);
      d.position = position;
      d.delta = input.MouseDelta();
      d.pointerCurrentRaycast = hit;
      // The three buttons share one position; hovering for button 0 alone avoids sending each
      // enter and exit three times.
      if (button == 0) Hover(state, hit);
      bool pressedNow = input.GetMouseButtonDown(button) && !locked;
      bool releasedNow = input.GetMouseButtonUp(button) || (locked && state.pressed);
      // Separate checks let a press and release within one frame still make a click.
      if (pressedNow && !state.pressed) Press(state, hit);
      if (releasedNow && state.pressed)
        Release(state, hit);
      else if (state.pressed)
        Move(state);
    }
    Vec2 scroll = input.MouseScrollDelta();
    if (scroll != Vec2(0, 0) && hit) {
      PointerEventData& d = pointers[-1].data;
      d.scrollDelta = scroll;
      if (GameObject* target = FindEventHandler<ScrollHandler>(hit))
        ExecuteEvent<ScrollHandler>(target, [&](ScrollHandler& h) { h.OnScroll(d); });
      d.scrollDelta = {0, 0};
    }
  }

  // Runs after the pointers, so an object selected this frame is updated in the same frame; the
  // else branch drops a handle whose object is gone.
  if (GameObject* s = selected.Get())
    ExecuteEvent<UpdateSelectedHandler>(s, [](UpdateSelectedHandler& h) { h.OnUpdateSelected(); });
  else
    selected.Reset();
}

}  // namespace kelto
