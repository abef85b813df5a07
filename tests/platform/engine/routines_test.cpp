/*
 * Runs coroutines and timers on a component and checks in which frame each one resumes. A routine
 * runs at once up to its first wait, and later parts run inside Step(), so the recorded steps and
 * frame numbers show the timing. Routines and timers end with their object.
 */
#include "engine_fixture.h"

namespace kelto::testing {
namespace {

// A component whose routines write what they reached into `steps`.
class Scripted : public Component {
  KELTO_COMPONENT(Scripted, Component)
 public:
  std::vector<std::string> steps;
  bool ready = false;

  Routine WaitAndNote() {
    steps.push_back("start");
    co_await NextFrame{};
    steps.push_back(Cat("frame ", Clock().frameCount));
    co_await WaitSeconds(1.0);
    steps.push_back(Cat("second ", Clock().frameCount));
    // The condition is looked at again in later frames, so setting `ready` between two frames
    // resumes the routine in the next one.
    co_await WaitUntil([this] { return ready; });
    steps.push_back(Cat("ready ", Clock().frameCount));
  }

  Routine Child() {
    steps.push_back("child start");
    co_await NextFrame{};
    steps.push_back("child end");
  }
  Routine Parent() {
    steps.push_back("parent start");
    co_await Child();
    steps.push_back("parent end");
  }
};

class RoutineTest : public WorldTest {
 protected:
  // Creates the component without stepping, so the frame count is still 0 when a test starts its
  // first routine.
  RoutineTest() {
    object = world.CreateObject("Scripted");
    scripted = object->AddComponent<Scripted>();
  }
  GameObject* object;
  Scripted* scripted;
};

TEST_F(RoutineTest, WaitsFollowTheSimulatedClock) {
  scripted->StartRoutine(scripted->WaitAndNote());
  EXPECT_EQ(scripted->steps, std::vector<std::string>{"start"}) << "runs at once to its first wait";
  Step();
  EXPECT_EQ(scripted->steps.back(), "frame 1");
  // At 60 frames a second, one second after frame 1 is frame 61.
  Step(59);
  EXPECT_EQ(scripted->steps.back(), "frame 1");
  Step();
  EXPECT_EQ(scripted->steps.back(), "second 61");
  // These frames, 62 to 66, pass with the condition false; the next one, 67, sees it true.
  Step(5);
  scripted->ready = true;
  Step();
  EXPECT_EQ(scripted->steps.back(), "ready 67");
}

TEST_F(RoutineTest, AwaitedRoutineRunsAsAChildAndResumesItsParent) {
  scripted->StartRoutine(scripted->Parent());
  EXPECT_EQ(scripted->steps, (std::vector<std::string>{"parent start", "child start"}));
  Step();
  // The parent resumes in the same frame in which its child ends, without a frame's delay.
  EXPECT_EQ(scripted->steps,
            (std::vector<std::string>{"parent start", "child start", "child end", "parent end"}));
}

TEST_F(RoutineTest, StopsWithItsObjectButNotWhenTheComponentIsDisabled) {
  scripted->StartRoutine(scripted->WaitAndNote());
  scripted->SetEnabled(false);
  Step();
  EXPECT_EQ(scripted->steps.back(), "frame 1");
  object->SetActive(false);
  // 120 frames are 2 s, well past the one-second wait, so a routine that was still alive would
  // have written its next step.
  Step(120);
  EXPECT_EQ(scripted->steps.back(), "frame 1");
  object->SetActive(true);
  Step(120);
  EXPECT_EQ(scripted->steps.back(), "frame 1") << "a stopped routine never comes back";
}

TEST_F(RoutineTest, StopRoutineEndsOnlyThatRoutine) {
  RoutineId first = scripted->StartRoutine(scripted->WaitAndNote());
  scripted->StartRoutine(scripted->Parent());
  scripted->StopRoutine(first);
  Step();
  EXPECT_EQ(scripted->steps.back(), "parent end");
  // The stopped routine had already written "start", so only the missing "frame 1" proves that it
  // did not resume.
  EXPECT_EQ(std::count(scripted->steps.begin(), scripted->steps.end(), "frame 1"), 0);
}

TEST(Routines, AWorldEndsCleanlyRightAfterARoutineWasStopped) {
  World world;
  World::Scope scope(world);
  auto* scripted = world.CreateObject("Scripted")->AddComponent<Scripted>();
  // Leaves a stopped routine that no frame has followed, next to a parent suspended inside its
  // child, for the world to clean up.
  scripted->StopRoutine(scripted->StartRoutine(scripted->WaitAndNote()));
  scripted->StartRoutine(scripted->Parent());  // still suspended when the world goes
}

TEST_F(RoutineTest, RepeatingTimersFireOnGameTime) {
  int fired = 0;
  // The first number is the delay before the first call and the second the time between calls: 30
  // frames, then 15 more for each repeat.
  int timer = scripted->InvokeRepeating([&] { ++fired; }, 0.5f, 0.25f);
  Step(29);  // 0.483 s
  EXPECT_EQ(fired, 0);
  Step();  // 0.5 s
  EXPECT_EQ(fired, 1);
  Step(15);  // 0.75 s
  EXPECT_EQ(fired, 2);
  scripted->CancelInvoke(timer);
  Step(60);
  EXPECT_EQ(fired, 2);

  int once = 0;
  scripted->Invoke([&] { ++once; }, 0.1f);
  world.Destroy(object);
  // 30 frames are 0.5 s, five times the delay of the cancelled call.
  Step(30);
  EXPECT_EQ(once, 0) << "timers die with their component";
}

TEST_F(RoutineTest, TimeScaleSlowsGameTimeButNotUnscaledTime) {
  world.time.timeScale = 0.5f;
  Step(60);
  // 60 frames of 1/60 s at half speed give 0.5 s of game time; the frame count is not scaled.
  EXPECT_NEAR(world.time.time, 0.5, 1e-4);
  EXPECT_NEAR(world.time.unscaledTime, 1.0, 1e-4);
  EXPECT_EQ(world.time.frameCount, 60);
}

}  // namespace
}  // namespace kelto::testing
