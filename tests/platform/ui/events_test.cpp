/*
 * Drives simulated mouse and finger input through the UI event system and checks which objects
 * react, and in what order. Probe components write to one journal kept by the world, so a single
 * list shows how events on different objects interleave. Tests place widgets around the screen
 * centre (400, 300) with y up, inject input and step frames before checking. Reading the journal
 * empties it, so an expectation covers only what happened since the previous read.
 */
#include "platform/ui/on_screen_controls.h"
#include "ui_fixture.h"

namespace kelto::testing {

// Records the pointer events its object gets, as "Object.Event", in one journal per world.
struct EventJournal {
  std::vector<std::string> entries;
  // std::exchange hands over the entries and leaves an empty vector behind, so a later read never
  // sees an event twice.
  std::vector<std::string> Take() { return std::exchange(entries, {}); }
};

class Probe : public Component,
              public PointerEnterHandler,
              public PointerExitHandler,
              public PointerDownHandler,
              public PointerUpHandler,
              public PointerClickHandler {
  KELTO_COMPONENT(Probe, Component)
 public:
  void OnPointerEnter(PointerEventData&) override { Note("Enter"); }
  void OnPointerExit(PointerEventData&) override { Note("Exit"); }
  void OnPointerDown(PointerEventData&) override { Note("Down"); }
  void OnPointerUp(PointerEventData&) override { Note("Up"); }
  void OnPointerClick(PointerEventData& e) override {
    Note(e.button == PointerButton::Right ? "RightClick" : "Click");
  }

 protected:
  // Name() belongs to the object that holds the component, so an event that hits a child appears
  // under the parent that handled it.
  void Note(const char* what) {
    GetWorld().Local<EventJournal>().entries.push_back(Name() + "." + what);
  }
};

// A draggable item like an inventory slot view: it remembers where it started.
class DragSource : public Probe,
                   public BeginDragHandler,
                   public DragHandler,
                   public EndDragHandler {
  KELTO_COMPONENT(DragSource, Probe)
 public:
  void OnBeginDrag(PointerEventData&) override { Note("BeginDrag"); }
  // Drags are counted, not noted, so the expected journals don't depend on how many frames a drag
  // takes.
  void OnDrag(PointerEventData&) override { ++drags; }
  void OnEndDrag(PointerEventData&) override { Note("EndDrag"); }
  int drags = 0;
};

// A drop zone that takes what is dragged onto it, like a quick slot.
class DropTarget : public Probe, public DropHandler {
  KELTO_COMPONENT(DropTarget, Probe)
 public:
  void OnDrop(PointerEventData& e) override {
    Note("Drop");
    received = e.pointerDrag;
  }
  Handle<GameObject> received;
};

namespace {

class EventsTest : public UiTest {
 protected:
  std::vector<std::string> Journal() { return world.Local<EventJournal>().Take(); }
};

using ::testing::ElementsAre;

TEST_F(EventsTest, DropDeliversTheDraggedObjectToTheTarget) {
  GameObject* slot = Panel("Slot", nullptr, {-200, 0}, {80, 80});
  auto* source = slot->AddComponent<DragSource>();
  GameObject* icon = Panel("Icon", slot, {0, 0}, {60, 60});  // the hit lands on the child
  GameObject* zone = Panel("Zone", nullptr, {200, 0}, {120, 120});
  auto* target = zone->AddComponent<DropTarget>();

  // Four steps take the pointer from x 200 to 300, 400, 500 and 600. The slot spans 160 to 240, so
  // the first step leaves it and begins the drag; the zone spans 540 to 660, so only the last step
  // enters it, just before the release.
  DragFromTo(CentreOf(icon), CentreOf(zone));
  EXPECT_EQ(target->received.Get(), slot) << "the dragged object is the drag handler, not the hit";
  EXPECT_GT(source->drags, 0);
  EXPECT_THAT(Journal(), ElementsAre("Slot.Enter", "Slot.Down", "Slot.Exit", "Slot.BeginDrag",
                                     "Zone.Enter", "Slot.Up", "Zone.Drop", "Slot.EndDrag"))
      << "no click: the press was released elsewhere";

  // Released over nothing, a drag ends without a drop.
  target->received.Reset();
  DragFromTo(CentreOf(slot), {400, 560});
  EXPECT_FALSE(target->received);
  // Taken once into a variable: a second Journal() call would return an empty list, and the Not
  // check would then pass for nothing.
  auto journal = Journal();
  EXPECT_THAT(journal, ::testing::Contains("Slot.EndDrag"));
  EXPECT_THAT(journal, ::testing::Not(::testing::Contains("Zone.Drop")));
}

TEST_F(EventsTest, ClickNeedsPressAndReleaseOnTheSameHandler) {
  GameObject* a = Panel("A", nullptr, {-100, 0}, {100, 100});
  a->AddComponent<Probe>();
  GameObject* b = Panel("B", nullptr, {100, 0}, {100, 100});
  b->AddComponent<Probe>();

  Click(CentreOf(a));
  EXPECT_THAT(Journal(), ElementsAre("A.Enter", "A.Down", "A.Up", "A.Click"));
  // The pointer still rests on A, so no second Enter comes.
  Click(CentreOf(a), 1);
  EXPECT_THAT(Journal(), ElementsAre("A.Down", "A.Up", "A.RightClick"));

  // Pressed on A, released on B: A gets its release, nobody a click.
  MoveTo(CentreOf(a));
  Press();
  MoveTo(CentreOf(b));
  Release();
  EXPECT_THAT(Journal(), ElementsAre("A.Down", "A.Exit", "B.Enter", "A.Up"));

  // A press and release within one frame is a click.
  MoveTo(CentreOf(a));
  // Both edges are queued before a single Step, so the press must not be lost to the release that
  // follows it.
  In().InjectMouseButton(0, true);
  In().InjectMouseButton(0, false);
  Step();
  EXPECT_THAT(Journal(), ElementsAre("B.Exit", "A.Enter", "A.Down", "A.Up", "A.Click"));
}

TEST_F(EventsTest, TopmostTargetTakesTheEventAndMasksClip) {
  GameObject* back = Panel("Back", nullptr, {0, 0}, {300, 300});
  back->AddComponent<Probe>();
  GameObject* front = Panel("Front", nullptr, {0, 0}, {100, 100});  // later sibling: on top
  front->AddComponent<Probe>();
  Click({400, 300});
  EXPECT_THAT(Journal(), ElementsAre("Front.Enter", "Front.Down", "Front.Up", "Front.Click"));
  // A transparent image still catches the pointer; one that is not a raycast target does not.
  front->GetComponent<Image>()->RaycastTarget = false;
  Click({401, 300});
  EXPECT_THAT(Journal(),
              ElementsAre("Front.Exit", "Back.Enter", "Back.Down", "Back.Up", "Back.Click"));

  // Inside a mask, only the part within the mask is hit.
  GameObject* viewport = Widget("Viewport", nullptr, {0, -200}, {100, 50});
  viewport->AddComponent<RectMask>();
  GameObject* row = Panel("Row", viewport, {0, 0}, {300, 50});
  row->AddComponent<Probe>();
  // The viewport spans x 350 to 450, the row 250 to 550. The point at x 520 is therefore inside
  // the row but outside the mask, and Back ends at y 150, above it, so nothing else can be hit
  // there.
  EXPECT_EQ(EventSystem::Get().RaycastAt({400, 100}), row);
  EXPECT_EQ(EventSystem::Get().RaycastAt({520, 100}), nullptr) << "clipped away";
}

TEST_F(EventsTest, FingersDriveStickAndButtonAtOnce) {
  GameObject* stick = Panel("Stick", nullptr, {-250, -150}, {200, 200});
  auto* control = stick->AddComponent<OnScreenStick>();
  control->MovementRange = 50;
  GameObject* knob = Panel("Knob", stick, {0, 0}, {40, 40});
  control->Knob = knob->GetComponent<RectTransform>();
  GameObject* jump = Panel("Jump", nullptr, {250, -150}, {100, 100});
  jump->AddComponent<OnScreenButton>()->ButtonName = "Jump";

  Vec2 centre = CentreOf(stick);
  In().InjectTouch(1, TouchPhase::Began, centre);
  In().InjectTouch(2, TouchPhase::Began, CentreOf(jump));
  Step();
  In().InjectTouch(1, TouchPhase::Moved, centre + Vec2(25, 0));
  Step();
  // 25 of the 50-unit range gives 0.5.
  EXPECT_FLOAT_EQ(In().GetAxis("Horizontal"), 0.5f);
  EXPECT_TRUE(In().GetButton("Jump"));
  // Beyond the range the stick saturates and the knob stops at the rim.
  In().InjectTouch(1, TouchPhase::Moved, centre + Vec2(0, -300));
  // The offset is the whole way from the centre, not added to the last one: straight down gives
  // horizontal 0, and 300 units clamp to 50, so -1. The finger has left the stick's rectangle but
  // still steers it.
  Step();
  EXPECT_FLOAT_EQ(In().GetAxis("Vertical"), -1.0f);
  EXPECT_FLOAT_EQ(In().GetAxis("Horizontal"), 0.0f);
  EXPECT_EQ(knob->GetComponent<RectTransform>()->AnchoredPosition, Vec2(0, -50));
  In().InjectTouch(1, TouchPhase::Ended, centre + Vec2(0, -300));
  In().InjectTouch(2, TouchPhase::Ended, CentreOf(jump));
  Step(2);
  EXPECT_EQ(In().GetAxis("Vertical"), 0.0f);
  EXPECT_FALSE(In().GetButton("Jump"));
  EXPECT_EQ(knob->GetComponent<RectTransform>()->AnchoredPosition, Vec2(0, 0));
}

TEST_F(EventsTest, TouchLookAreaReportsMovementOnlyInFramesWithMovement) {
  GameObject* area = Panel("Look", nullptr, {0, 0}, {400, 300});
  area->AddComponent<TouchLookArea>()->Sensitivity = 0.5f;
  In().InjectTouch(0, TouchPhase::Began, {400, 300});
  Step();
  In().InjectTouch(0, TouchPhase::Moved, {420, 290});
  Step();
  // The move of (20, -10) times the sensitivity 0.5 gives (10, -5).
  EXPECT_FLOAT_EQ(In().GetAxis("Touch X"), 10);
  EXPECT_FLOAT_EQ(In().GetAxis("Touch Y"), -5);
  // The finger is still down but did not move in this frame, so the axis falls back to 0 instead
  // of repeating the last movement.
  Step();
  EXPECT_EQ(In().GetAxis("Touch X"), 0.0f);
}

}  // namespace
}  // namespace kelto::testing
