/*
 * Feeds synthetic keyboard, mouse, touch and text events into the input service of a world and
 * checks what game code reads back frame by frame. Injected events wait in the service until the
 * next Step() applies them, so down and up edges last one frame. The axis and button expectations
 * rest on the shipped input.json. The tests at the end read that file and a table of faulty ones
 * directly, without a world.
 */
#include "platform/input/input.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/engine/content.h"
#include "platform/engine/log.h"
#include "platform/engine/world.h"

namespace kelto {
namespace {

// A world on the simulated clock that reads the shipped content/input.json.
class InputTest : public ::testing::Test {
 protected:
  // Input::Get() takes no world, so it must run after `scope` has made this one current.
  InputTest() : world(LoadContent()), scope(world), input(Input::Get()) {}

  // A load error is noted as a test failure but does not stop the fixture, so each test here also
  // fails when the shipped content is broken.
  static std::shared_ptr<ContentLibrary> LoadContent() {
    std::vector<std::string> errors;
    auto library = ContentLibrary::Load(ContentLibrary::DefaultDirectory(), errors);
    EXPECT_THAT(errors, ::testing::IsEmpty());
    return library;
  }
  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) world.Frame(1.0f / 60);
  }

  // Members are built in this order, whatever the constructor's list says, and destroyed in
  // reverse, so the scope ends before its world does. Moving `input` up would ask for the service
  // too early.
  World world;
  World::Scope scope;
  Input& input;
};

TEST_F(InputTest, KeyIsDownHeldAndUpInTheFramesItsEventsApply) {
  input.InjectKey(Key::A, true);
  EXPECT_FALSE(input.GetKey(Key::A)) << "events wait for the next frame";
  Step();
  EXPECT_TRUE(input.GetKeyDown(Key::A));
  EXPECT_TRUE(input.GetKey(Key::A));
  Step();
  EXPECT_FALSE(input.GetKeyDown(Key::A));
  EXPECT_TRUE(input.GetKey(Key::A));
  input.InjectKey(Key::A, false);
  Step();
  EXPECT_TRUE(input.GetKeyUp(Key::A));
  EXPECT_FALSE(input.GetKey(Key::A));
  Step();
  EXPECT_FALSE(input.GetKeyUp(Key::A));

  // A tap inside one frame is seen as both edges but never as held.
  input.InjectKey(Key::Space, true);
  input.InjectKey(Key::Space, false);
  Step();
  EXPECT_TRUE(input.GetKeyDown(Key::Space));
  EXPECT_TRUE(input.GetKeyUp(Key::Space));
  EXPECT_FALSE(input.GetKey(Key::Space));
}

TEST_F(InputTest, KeyboardAxisRampsToOneAndBack) {
  // Horizontal ramps at 3 units a second both ways (content/input.json).
  input.InjectKey(Key::D, true);
  // 10 frames at 3 units a second give 10 / 60 * 3 = 0.5, while the raw value jumps straight to 1.
  Step(10);
  EXPECT_NEAR(input.GetAxis("Horizontal"), 0.5f, 1e-4f);
  EXPECT_EQ(input.GetAxisRaw("Horizontal"), 1.0f);
  // Without the limit, 30 frames in total would reach 1.5.
  Step(20);
  EXPECT_EQ(input.GetAxis("Horizontal"), 1.0f) << "never beyond 1";
  input.InjectKey(Key::D, false);
  Step(10);
  EXPECT_NEAR(input.GetAxis("Horizontal"), 0.5f, 1e-4f);
  EXPECT_EQ(input.GetAxisRaw("Horizontal"), 0.0f);

  // Reversing snaps through zero at once instead of gliding back.
  input.InjectKey(Key::D, true);
  // Brings the axis from 0.5 back to its full 1, so that the reversal below starts from the far
  // end.
  Step(30);
  input.InjectKey(Key::D, false);
  input.InjectKey(Key::LeftArrow, true);
  Step();
  // One frame of ramp from zero is 3 / 60 = 0.05. Gliding back from 1 would read 0.95 here
  // instead.
  EXPECT_NEAR(input.GetAxis("Horizontal"), -0.05f, 1e-4f);
  EXPECT_EQ(input.GetAxisRaw("Horizontal"), -1.0f);
  // Opposite keys together cancel out.
  input.InjectKey(Key::D, true);
  Step();
  EXPECT_EQ(input.GetAxisRaw("Horizontal"), 0.0f);
}

TEST_F(InputTest, MouseAxesScaleThisFramesMovement) {
  input.InjectMousePosition({100, 100});
  // The starting position gets a frame of its own, so it cannot mix with the movement measured
  // next.
  Step();
  input.InjectMouseMotion({30, -10});
  Step();
  // The shipped file scales mouse movement by 0.1: 30 becomes 3 and -10 becomes -1, while the
  // pointer itself moves by the full amounts.
  EXPECT_FLOAT_EQ(input.GetAxis("Mouse X"), 3.0f);
  EXPECT_FLOAT_EQ(input.GetAxis("Mouse Y"), -1.0f);
  EXPECT_EQ(input.MousePosition(), Vec2(130, 90));
  Step();
  EXPECT_EQ(input.GetAxis("Mouse X"), 0.0f) << "movement lasts one frame";

  // A locked pointer stays put and still reports its movement.
  input.SetCursorLocked(true);
  input.InjectMouseMotion({-20, 0});
  Step();
  EXPECT_FLOAT_EQ(input.GetAxis("Mouse X"), -2.0f);
  EXPECT_EQ(input.MousePosition(), Vec2(130, 90));
}

TEST_F(InputTest, ButtonWithTwoKeysGoesDownOnceAndUpWhenBothAreReleased) {
  input.InjectMouseButton(0, true);
  Step();
  EXPECT_TRUE(input.GetButtonDown("Fire1"));
  input.InjectKey(Key::LeftControl, true);
  Step();
  EXPECT_FALSE(input.GetButtonDown("Fire1")) << "already held through the mouse";
  EXPECT_TRUE(input.GetButton("Fire1"));
  input.InjectMouseButton(0, false);
  Step();
  // Letting go of the mouse is no release of the button as long as the control key still holds it.
  EXPECT_FALSE(input.GetButtonUp("Fire1"));
  EXPECT_TRUE(input.GetButton("Fire1"));
  input.InjectKey(Key::LeftControl, false);
  Step();
  EXPECT_TRUE(input.GetButtonUp("Fire1"));
  EXPECT_FALSE(input.GetButton("Fire1"));
}

TEST_F(InputTest, VirtualAxesAndButtonsServeOnScreenControls) {
  input.SetVirtualAxis("Touch X", 0.4f);
  // A virtual axis can be read as soon as it is set, without a Step(); a virtual button, further
  // down, waits for the next frame as keys do.
  EXPECT_FLOAT_EQ(input.GetAxis("Touch X"), 0.4f);
  // The larger magnitude of device and virtual value wins.
  input.SetVirtualAxis("Horizontal", -0.25f);
  // No key is held, so the device value is 0 and the virtual -0.25 wins. After 20 frames of D the
  // device value is 1 and wins in turn, although the virtual value is still set.
  EXPECT_FLOAT_EQ(input.GetAxis("Horizontal"), -0.25f);
  input.InjectKey(Key::D, true);
  Step(20);
  EXPECT_FLOAT_EQ(input.GetAxis("Horizontal"), 1.0f);

  input.SetVirtualButton("Touch Fire1", true);
  EXPECT_FALSE(input.GetButton("Touch Fire1"));
  Step();
  EXPECT_TRUE(input.GetButtonDown("Touch Fire1"));
  Step();
  EXPECT_TRUE(input.GetButton("Touch Fire1"));
  EXPECT_FALSE(input.GetButtonDown("Touch Fire1"));
  input.SetVirtualButton("Touch Fire1", false);
  Step();
  EXPECT_TRUE(input.GetButtonUp("Touch Fire1"));
  EXPECT_FALSE(input.GetButton("Touch Fire1"));
}

TEST_F(InputTest, TouchesReportPhasesAndLeaveAfterTheirEnd) {
  input.InjectTouch(3, TouchPhase::Began, {10, 10});
  input.InjectTouch(4, TouchPhase::Began, {500, 20});
  Step();
  ASSERT_EQ(input.TouchCount(), 2);
  // Touches are indexed by their place in the list, not by finger: index 0 is finger 3 and index 1
  // is finger 4.
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Began);
  input.InjectTouch(3, TouchPhase::Moved, {14, 13});
  Step();
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Moved);
  // The movement since the previous frame: (14 - 10, 13 - 10).
  EXPECT_EQ(input.GetTouch(0).deltaPosition, Vec2(4, 3));
  // Finger 4 had no event in this frame, so its phase changes from Began to Stationary by itself.
  EXPECT_EQ(input.GetTouch(1).phase, TouchPhase::Stationary);
  input.InjectTouch(4, TouchPhase::Ended, {500, 20});
  Step();
  // An ended touch stays readable for this one frame and leaves the list in the next, which leaves
  // finger 3 alone.
  EXPECT_EQ(input.GetTouch(1).phase, TouchPhase::Ended);
  Step();
  ASSERT_EQ(input.TouchCount(), 1);
  EXPECT_EQ(input.GetTouch(0).fingerId, 3);
  // A finger that never went down is ignored.
  input.InjectTouch(9, TouchPhase::Moved, {1, 1});
  Step();
  EXPECT_EQ(input.TouchCount(), 1);
}

TEST_F(InputTest, MobileSchemeTurnsTheMouseIntoFingerZero) {
  input.SetMobileScheme(true);
  input.InjectMousePosition({200, 300});
  // The button press starts the touch, and the pointer's position supplies where. Pointer movement
  // while it is held then reads as Moved.
  input.InjectMouseButton(0, true);
  Step();
  ASSERT_EQ(input.TouchCount(), 1);
  EXPECT_EQ(input.GetTouch(0).fingerId, 0);
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Began);
  EXPECT_EQ(input.GetTouch(0).position, Vec2(200, 300));
  input.InjectMousePosition({210, 300});
  Step();
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Moved);
  EXPECT_EQ(input.GetTouch(0).deltaPosition, Vec2(10, 0));
  input.InjectMouseButton(0, false);
  Step();
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Ended);
  Step();
  EXPECT_EQ(input.TouchCount(), 0);
}

TEST_F(InputTest, TypedTextLastsOneFrame) {
  input.InjectText("ab");
  input.InjectText("é");
  Step();
  // Texts injected before the same frame are joined in the order they came.
  EXPECT_EQ(input.InputString(), "abé");
  Step();
  EXPECT_EQ(input.InputString(), "");
}

TEST_F(InputTest, LosingFocusReleasesEverything) {
  input.InjectKey(Key::W, true);
  input.InjectTouch(1, TouchPhase::Began, {5, 5});
  Step();
  input.InjectFocusLost();
  Step();
  EXPECT_TRUE(input.GetKeyUp(Key::W));
  EXPECT_FALSE(input.AnyKey());
  // The touch is reported as Canceled rather than Ended, so game code can tell a lost focus from a
  // lifted finger. The key gets an ordinary up edge.
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Canceled);
}

TEST_F(InputTest, UnknownNamesReadZeroAndAreReportedOnce) {
  LogCapture log;
  EXPECT_EQ(input.GetAxis("Strafe"), 0.0f);
  EXPECT_FALSE(input.GetButton("Strafe"));
  EXPECT_EQ(input.GetAxis("Strafe"), 0.0f);
  // Three reads give two warnings: the repeated axis read is silent, while axis and button are
  // reported separately even under the same name.
  ASSERT_EQ(log.Messages().size(), 2u);
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "No axis named \"Strafe\""));
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "No button named \"Strafe\""));
}

TEST(InputConfigTest, ShippedFileDefinesTheGamesAxesAndButtons) {
  std::vector<std::string> errors;
  InputConfig config = LoadInputConfig(ContentLibrary::DefaultDirectory(), errors);
  EXPECT_THAT(errors, ::testing::IsEmpty());
  std::vector<std::string> axes, buttons;
  for (auto& a : config.axes) axes.push_back(a.name);
  for (auto& b : config.buttons) buttons.push_back(b.name);
  // A superset check lets the shipped file gain further axes without breaking the test, but not
  // lose or rename one of these.
  EXPECT_THAT(axes, ::testing::IsSupersetOf(
                        {"Horizontal", "Vertical", "Mouse X", "Mouse Y", "Touch X", "Touch Y"}));
  EXPECT_THAT(buttons, ::testing::IsSupersetOf({"Fire1", "Fire2", "Jump", "Touch Fire1"}));
}

// Each case pairs a faulty document with the start of the message it must give. The path in the
// message leads to the offending value: in "/axes/0/negative/1" it is the second key of the first
// axis. A fault in the root itself has an empty path, hence the two colons in the last case.
TEST(InputConfigTest, BadEntriesAreReportedWithTheirPathAndLeftOut) {
  struct Case {
    const char* json;
    const char* error;
  };
  const Case cases[] = {
      {R"({"axes": [{"name": "H", "positive": "Dee"}]})",
       "input.json:/axes/0/positive: unknown key \"Dee\""},
      {R"({"axes": [{"name": "H", "negative": ["A", 3]}]})",
       "input.json:/axes/0/negative/1: expected a key name"},
      {R"({"axes": [{"name": "H"}]})", "input.json:/axes/0: a key axis needs"},
      {R"({"axes": [{"positive": "D"}]})", "input.json:/axes/0/name: every entry needs"},
      {R"({"axes": [{"name": "H", "source": "joystick"}]})",
       "input.json:/axes/0/source: unknown source \"joystick\""},
      {R"({"axes": [{"name": "H", "source": "mouseX", "positive": "D"}]})",
       "input.json:/axes/0: a mouseX axis takes no keys"},
      {R"({"axes": [{"name": "H", "positive": "D", "gravity": -1}]})",
       "input.json:/axes/0/gravity: expected a number of at least 0"},
      {R"({"axes": [{"name": "H", "positive": "D", "snap": 1}]})",
       "input.json:/axes/0/snap: expected true or false"},
      {R"({"axes": [{"name": "H", "positive": "D", "speed": 1}]})",
       "input.json:/axes/0/speed: unknown member"},
      {R"({"buttons": [{"name": "B", "keys": ["Q"]}, {"name": "B", "keys": ["E"]}]})",
       "input.json:/buttons/1/name: \"B\" is defined twice"},
      {R"({"buttons": [{"name": "B"}]})", "input.json:/buttons/0: a key button needs \"keys\""},
      {R"({"buttons": [{"name": "B", "source": "virtual", "keys": "Q"}]})",
       "input.json:/buttons/0/keys: a virtual button takes no keys"},
      {R"({"buttons": {}})", "input.json:/buttons: expected an array"},
      {R"({"axis": []})", "input.json:/axis: unknown member"},
      {R"([])", "input.json:: expected an object"},
  };
  for (const Case& c : cases) {
    // Adds the document to any failure message, since the assertions are the same for all cases.
    SCOPED_TRACE(c.json);
    Value root;
    std::string parseError;
    // All cases are well-formed JSON with wrong content, so a parse failure would mean a mistake
    // in the table and ends the test.
    ASSERT_TRUE(ParseJson(c.json, root, parseError)) << parseError;
    std::vector<std::string> errors;
    InputConfig config = ReadInputConfig(root, "input.json", errors);
    // It is enough that one of the errors contains the text, so a document may give further
    // messages too.
    EXPECT_THAT(errors, ::testing::Contains(::testing::HasSubstr(c.error)));
    // The faulty entry is left out; with two entries the good one stays.
    EXPECT_LE(config.axes.size() + config.buttons.size(), 1u);
  }
}

}  // namespace
}  // namespace kelto
