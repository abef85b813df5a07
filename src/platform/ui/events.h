#pragma once
// Pointer events of the widget layer. Each frame (in the world's input step, right after
// Input) the event system finds the topmost raycast target under each pointer — the mouse, or
// each finger — and delivers:
//
//   enter / exit   to the objects (and their ancestors) the pointer moves onto or off
//   down           on a press, to the first object upwards from the hit that handles it
//   begin drag     once the pointer has moved DragThreshold pixels while pressed, to the first
//                  drag handler upwards from the pressed hit (the "dragged object")
//   drag           every frame the pointer moves while dragging
//   up, click      on release, to the object that took the press; click only when released
//                  over the same handler and no other object took the drag
//   drop           on release after a drag, to the first drop handler upwards from the hit;
//                  the event's pointerDrag is the dragged object
//   end drag       after the drop, to the dragged object
//   scroll         the wheel, to the first scroll handler upwards from the hit
//
// A component takes an event by deriving from the matching handler interface below (besides
// Component). The selected object (a focused text field) gets UpdateSelected every frame;
// pressing elsewhere deselects it. While the pointer is locked the mouse takes no events.
#include <map>
#include <vector>

#include "platform/engine/event.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/engine/world.h"

namespace kelto {

class GameObject;

enum class PointerButton { Left = 0, Right = 1, Middle = 2 };

struct PointerEventData {
  int pointerId = -1;  // -1 -2 -3: the mouse buttons left, right, middle; 0 and up: fingers
  PointerButton button = PointerButton::Left;
  Vec2 position{0, 0};  // screen pixels, bottom-left origin
  Vec2 delta{0, 0};     // movement since the last frame
  Vec2 pressPosition{0, 0};
  Vec2 scrollDelta{0, 0};
  Handle<GameObject> pointerCurrentRaycast;  // the object hit now
  Handle<GameObject> pointerEnter;           // the object the pointer is over
  Handle<GameObject> pointerPress;           // the object that took the press
  Handle<GameObject> rawPointerPress;        // the object hit at the press
  Handle<GameObject> pointerDrag;            // the object being dragged
  bool dragging = false;
  bool eligibleForClick = false;
  bool useDragThreshold = true;  // a down handler may clear it to drag from the first pixel
  int clickCount = 0;
  double clickTime = 0;
  bool used = false;
  void Use() { used = true; }
};

struct PointerEnterHandler {
  virtual ~PointerEnterHandler() = default;
  virtual void OnPointerEnter(PointerEventData& e) = 0;
};
struct PointerExitHandler {
  virtual ~PointerExitHandler() = default;
  virtual void OnPointerExit(PointerEventData& e) = 0;
};
struct PointerDownHandler {
  virtual ~PointerDownHandler() = default;
  virtual void OnPointerDown(PointerEventData& e) = 0;
};
struct PointerUpHandler {
  virtual ~PointerUpHandler() = default;
  virtual void OnPointerUp(PointerEventData& e) = 0;
};
struct PointerClickHandler {
  virtual ~PointerClickHandler() = default;
  virtual void OnPointerClick(PointerEventData& e) = 0;
};
struct BeginDragHandler {
  virtual ~BeginDragHandler() = default;
  virtual void OnBeginDrag(PointerEventData& e) = 0;
};
struct DragHandler {
  virtual ~DragHandler() = default;
  virtual void OnDrag(PointerEventData& e) = 0;
};
struct EndDragHandler {
  virtual ~EndDragHandler() = default;
  virtual void OnEndDrag(PointerEventData& e) = 0;
};
struct DropHandler {
  virtual ~DropHandler() = default;
  virtual void OnDrop(PointerEventData& e) = 0;
};
struct ScrollHandler {
  virtual ~ScrollHandler() = default;
  virtual void OnScroll(PointerEventData& e) = 0;
};
struct SelectHandler {
  virtual ~SelectHandler() = default;
  virtual void OnSelect() = 0;
};
struct DeselectHandler {
  virtual ~DeselectHandler() = default;
  virtual void OnDeselect() = 0;
};
struct UpdateSelectedHandler {
  virtual ~UpdateSelectedHandler() = default;
  virtual void OnUpdateSelected() = 0;
};

class EventSystem : public WorldService {
 public:
  static constexpr ServicePhase kPhase = ServicePhase::UiEvents;  // after Input settles
  EventSystem();
  static EventSystem& Get();  // of the current world

  float DragThreshold = 10;  // pixels
  // Raised before pointers are processed each frame (controls that publish per-frame deltas
  // reset them here).
  Event<> beforeProcessing;

  GameObject* Selected() const { return selected.Get(); }
  void SetSelected(GameObject* object);
  // The topmost raycast target under a screen point, or null.
  GameObject* RaycastAt(Vec2 screenPoint) const;
  // True while the pointer (mouse, or any finger with id -1) is over a raycast target.
  bool IsPointerOverWidget(int pointerId = -1) const;
  // The state of a pointer being tracked (mouse: -1, -2, -3; fingers by id), or null.
  const PointerEventData* Pointer(int pointerId) const;

  void ReadInput() override;

 private:
  struct PointerState {
    PointerEventData data;
    bool pressed = false;
    std::vector<Handle<GameObject>> hovered;  // the objects (hit and ancestors) entered
    Handle<GameObject> lastPress;             // for counting double clicks
  };
  void Hover(PointerState& state, GameObject* hit);
  void Press(PointerState& state, GameObject* hit);
  void Release(PointerState& state, GameObject* hit);
  void Move(PointerState& state);
  void ExitAll(PointerState& state);

  std::map<int, PointerState> pointers;
  Handle<GameObject> selected;
};

// Delivers a handler call to every enabled component of `object` implementing H; true when at
// least one did.
template <class H, class F>
bool ExecuteEvent(GameObject* object, F&& call);
// The first object from `start` upwards with an enabled H component, or null.
template <class H>
GameObject* FindEventHandler(GameObject* start);

}  // namespace kelto

#include "platform/ui/events_impl.h"
