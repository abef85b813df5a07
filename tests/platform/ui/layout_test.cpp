/*
 * Checks where widgets land on screen, comparing ScreenRect with rectangles worked out by hand.
 * Screen coordinates start at the bottom-left with y up, and a rectangle is given as x, y, width,
 * height. Results are read straight after the fields are set, with no frame stepped in between, so
 * the layout has to follow the fields at once.
 */
#include "ui_fixture.h"

namespace kelto::testing {
namespace {

class LayoutTest : public UiTest {};

TEST_F(LayoutTest, AnchorsPivotAndSizePlaceTheRectangle) {
  // The canvas covers the 800x600 screen. Each case places a child of a 400x200 panel whose
  // bottom-left corner sits at (100, 150) on screen.
  GameObject* panel = Widget("Panel", nullptr, {0, 0}, {400, 200}, {0, 0}, {0, 0});
  panel->GetComponent<RectTransform>()->AnchoredPosition = {100, 150};
  struct Case {
    const char* name;
    // Anchors are fractions of the parent. The size is the anchor span times the parent's size,
    // plus sizeDelta; position offsets the pivot from the anchors. In the top-left case, corner
    // (100, 350) plus (10, -20) puts the pivot at (110, 330), and 30 of height below it gives y
    // 300.
    Vec2 anchorMin, anchorMax, pivot, position, sizeDelta;
    UiRect screen;
  };
  const Case cases[] = {
      {"centred point",
       {0.5f, 0.5f},
       {0.5f, 0.5f},
       {0.5f, 0.5f},
       {0, 0},
       {100, 50},
       {250, 225, 100, 50}},
      {"top-left corner, pivot top-left",
       {0, 1},
       {0, 1},
       {0, 1},
       {10, -20},
       {60, 30},
       {110, 300, 60, 30}},
      {"bottom-right, offset inwards",
       {1, 0},
       {1, 0},
       {1, 0},
       {-5, 5},
       {40, 40},
       {455, 155, 40, 40}},
      {"stretched with 10 margins",
       {0, 0},
       {1, 1},
       {0.5f, 0.5f},
       {0, 0},
       {-20, -20},
       {110, 160, 380, 180}},
      {"stretched across the top 50",
       {0, 1},
       {1, 1},
       {0.5f, 1},
       {0, 0},
       {0, 50},
       {100, 300, 400, 50}},
      {"half width column on the right",
       {0.5f, 0},
       {1, 1},
       {0, 0},
       {0, 0},
       {0, 0},
       {300, 150, 200, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameObject* o = Widget(c.name, panel, c.position, c.sizeDelta);
    auto* rt = o->GetComponent<RectTransform>();
    // Widget() left a centred point anchor and pivot; position and sizeDelta stay as they are and
    // are now read against the new ones.
    rt->AnchorMin = c.anchorMin;
    rt->AnchorMax = c.anchorMax;
    rt->Pivot = c.pivot;
    EXPECT_TRUE(RectNear(rt->ScreenRect(), c.screen));
  }
}

TEST_F(LayoutTest, ParentScaleAndTurnCarryToChildren) {
  GameObject* parent = Widget("Parent", nullptr, {0, 0}, {200, 200});
  parent->SetLocalScale({2, 2, 1});
  GameObject* child = Widget("Child", parent, {50, 0}, {20, 10});
  // The parent doubles about the screen centre (400, 300): the child's centre moves to x 500.
  EXPECT_TRUE(RectNear(child->GetComponent<RectTransform>()->ScreenRect(), {480, 290, 40, 20}));

  // A quarter turn of the parent carries the child above the centre.
  parent->SetLocalScale({1, 1, 1});
  // The offset (50, 0) turns into (0, 50), so the centre is at (400, 350) and the 20 x 10 box
  // becomes 10 x 20. The point at y 358 is inside only because of the turn: an unturned box would
  // end at 355.
  parent->SetLocalEulerAngles({0, 0, 90});
  auto* rt = child->GetComponent<RectTransform>();
  EXPECT_TRUE(RectNear(rt->ScreenRect(), {395, 340, 10, 20}));
  EXPECT_TRUE(rt->ContainsScreenPoint({400, 358}));
  EXPECT_FALSE(rt->ContainsScreenPoint({415, 350})) << "outside the turned rectangle";
}

TEST_F(LayoutTest, CanvasScalerFollowsTheScreen) {
  auto* scaler = canvasObject->AddComponent<CanvasScaler>();
  scaler->ScaleMode = UiScaleMode::ScaleWithScreenSize;
  scaler->ReferenceResolution = {400, 300};
  struct Case {
    Vec2 screen;
    ScreenMatchMode mode;
    float match;
    float scale;
  };
  // Against the 400x300 reference, an 800x300 screen gives the ratios 2 for width and 1 for
  // height. Match 0 takes the width, 1 the height, and 0.5 their geometric mean, the root of 2 and
  // not 1.5. Expand takes the smaller ratio, Shrink the larger.
  const Case cases[] = {
      {{800, 600}, ScreenMatchMode::MatchWidthOrHeight, 0, 2},
      {{800, 300}, ScreenMatchMode::MatchWidthOrHeight, 0, 2},
      {{800, 300}, ScreenMatchMode::MatchWidthOrHeight, 1, 1},
      {{800, 300}, ScreenMatchMode::MatchWidthOrHeight, 0.5f, 1.41421f},
      {{800, 300}, ScreenMatchMode::Expand, 0, 1},
      {{800, 300}, ScreenMatchMode::Shrink, 0, 2},
  };
  for (const Case& c : cases) {
    Screen::Current() = {int(c.screen.x), int(c.screen.y)};
    scaler->MatchMode = c.mode;
    scaler->MatchWidthOrHeight = c.match;
    EXPECT_NEAR(canvas->ScaleFactor(), c.scale, 1e-4f) << c.screen.x << "x" << c.screen.y;
  }
  // At scale 2 a 50-unit widget in the top-right corner covers 100 pixels.
  Screen::Current() = {800, 600};
  scaler->MatchMode = ScreenMatchMode::MatchWidthOrHeight;
  scaler->MatchWidthOrHeight = 0;
  GameObject* corner = Widget("Corner", nullptr, {0, 0}, {50, 50}, {1, 1}, {1, 1});
  // The canvas measures itself in its own units: 800x600 divided by the scale of 2.
  EXPECT_EQ(canvas->Size(), Vec2(400, 300));
  EXPECT_TRUE(RectNear(corner->GetComponent<RectTransform>()->ScreenRect(), {700, 500, 100, 100}));
}

TEST_F(LayoutTest, SizeCanBeSetWhateverTheAnchors) {
  GameObject* bar = Widget("Bar", nullptr, {0, 0}, {0, 20});
  auto* rt = bar->GetComponent<RectTransform>();
  rt->AnchorMin = {0.25f, 0.5f};
  rt->AnchorMax = {0.75f, 0.5f};
  EXPECT_FLOAT_EQ(rt->Width(), 400);
  // The anchors span half of 800, so SizeDelta has to become 100 - 400 = -300 for a width of 100.
  rt->SetSizeWithCurrentAnchors(RectAxis::Horizontal, 100);
  EXPECT_FLOAT_EQ(rt->Width(), 100);
  EXPECT_FLOAT_EQ(rt->SizeDelta.x, -300);
}

}  // namespace
}  // namespace kelto::testing
