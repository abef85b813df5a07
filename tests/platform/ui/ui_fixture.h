#pragma once
// A world on the simulated clock with an 800x600 screen and a root canvas, helpers to build
// widgets in code, and a pointer driven through Input's injection calls.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/content.h"
#include "platform/engine/game_object.h"
#include "platform/engine/screen.h"
#include "platform/engine/world.h"
#include "platform/input/input.h"
#include "platform/ui/events.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"

namespace kelto::testing {

class UiTest : public ::testing::Test {
 protected:
  UiTest() : world(LoadContent()), scope(world) {
    Screen::Current() = {800, 600};
    canvasObject = world.CreateObject("Canvas");
    canvasObject->AddComponent<RectTransform>();
    canvas = canvasObject->AddComponent<Canvas>();
  }

  static std::shared_ptr<ContentLibrary> LoadContent() {
    std::vector<std::string> errors;
    return ContentLibrary::Load(ContentLibrary::DefaultDirectory(), errors);
  }

  // A widget whose anchors are one point (of the parent), placed with its pivot at `position`.
  GameObject* Widget(std::string name, GameObject* parent, Vec2 position, Vec2 size,
                     Vec2 anchor = {0.5f, 0.5f}, Vec2 pivot = {0.5f, 0.5f}) {
    GameObject* o = world.CreateObject(std::move(name), parent ? parent : canvasObject);
    auto* rt = o->AddComponent<RectTransform>();
    rt->AnchorMin = rt->AnchorMax = anchor;
    rt->Pivot = pivot;
    rt->AnchoredPosition = position;
    rt->SizeDelta = size;
    return o;
  }
  // A widget with an Image that takes pointer events.
  GameObject* Panel(std::string name, GameObject* parent, Vec2 position, Vec2 size,
                    Color color = {1, 1, 1, 1}) {
    GameObject* o = Widget(std::move(name), parent, position, size);
    o->AddComponent<Image>()->Color = color;
    return o;
  }
  // The screen point at the centre of a widget.
  Vec2 CentreOf(GameObject* o) { return o->GetComponent<RectTransform>()->ScreenRect().Center(); }

  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) world.Frame(1.0f / 60);
  }
  Input& In() { return world.Local<Input>(); }
  void MoveTo(Vec2 p) {
    In().InjectMousePosition(p);
    Step();
  }
  void Press(int button = 0) {
    In().InjectMouseButton(button, true);
    Step();
  }
  void Release(int button = 0) {
    In().InjectMouseButton(button, false);
    Step();
  }
  void Click(Vec2 p, int button = 0) {
    MoveTo(p);
    Press(button);
    Release(button);
  }
  // Press at `from`, move to `to` in `steps` frames, release there.
  void DragFromTo(Vec2 from, Vec2 to, int steps = 4) {
    MoveTo(from);
    Press();
    for (int i = 1; i <= steps; ++i) MoveTo(from + (to - from) * (float(i) / float(steps)));
    Release();
  }

  World world;
  World::Scope scope;
  GameObject* canvasObject = nullptr;
  Canvas* canvas = nullptr;
};

// Screen rectangles compare to a pixel's hundredth.
inline ::testing::AssertionResult RectNear(const UiRect& actual, const UiRect& expected) {
  auto near = [](float a, float b) { return std::abs(a - b) < 0.01f; };
  if (near(actual.x, expected.x) && near(actual.y, expected.y) &&
      near(actual.width, expected.width) && near(actual.height, expected.height))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "(" << actual.x << ", " << actual.y << ", " << actual.width << " x " << actual.height
         << ") instead of (" << expected.x << ", " << expected.y << ", " << expected.width << " x "
         << expected.height << ")";
}

}  // namespace kelto::testing
