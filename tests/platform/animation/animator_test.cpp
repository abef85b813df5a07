/*
 * Checks how an Animator moves through states, fires clip events, mixes poses and reports misuse,
 * using tiny JSON clips and controllers. A typical test registers its clips, then the controller
 * that names them, builds a rig on that controller, sets parameters or plays a state, and advances
 * the world in fixed steps. Results are read back from the animator's state, from the pitch of the
 * arm and leg, and from a recorder that notes the events it receives. The expected values follow
 * from clip times, so a frame count and its frame length must be changed together.
 */
#include <functional>

#include "animation_fixture.h"
#include "platform/engine/log.h"

namespace kelto::testing {
namespace {

// Holds the arm (and the leg) at one angle: a pose a state can play.
std::string PoseClip(float arm, float leg = 0) {
  // One key at time 0 holds for the whole second, so the angle read back does not depend on when
  // in the loop the pose is sampled.
  return Cat(R"({"duration": 1, "loop": true, "tracks": [)",
             R"({"path": "Body/Arm", "rotation": [[0, [)", arm, R"(, 0, 0]]]},)",
             R"({"path": "Body/Leg", "rotation": [[0, [)", leg, R"(, 0, 0]]]}]})");
}

class AnimatorTest : public AnimationTest {
 protected:
  // The two arm angles lie 60 degrees apart, so a mix shows its weight directly: halfway is -50.
  // The leg angles differ as well, which lets a test notice a leg that was moved by the wrong
  // clip.
  AnimatorTest() {
    AddClip("pose_a", PoseClip(-20, 10));
    AddClip("pose_b", PoseClip(-80, 50));
  }
  float ArmPitch() const { return EulerPitch(arm); }
  // Brings an angle above 180 down by a full turn, so 340 reads as -20 and can be compared with
  // the number written in the clip.
  static float EulerPitch(const GameObject* o) {
    float x = o->LocalEulerAngles().x;
    return x > 180 ? x - 360 : x;
  }
};

TEST_F(AnimatorTest, TriggerIsConsumedByTheOneTransitionItFires) {
  AddController("trigger", R"({
    "parameters": [{"name": "Fire", "type": "trigger"}, {"name": "Armed", "type": "bool"}],
    "layers": [
      {"name": "Base", "states": [
        {"name": "A", "clip": "pose_a", "transitions": [
          {"to": "B", "conditions": [{"parameter": "Fire"}, {"parameter": "Armed"}]}]},
        {"name": "B", "clip": "pose_b", "transitions": [
          {"to": "C", "conditions": [{"parameter": "Fire"}]}]},
        {"name": "C", "clip": "pose_a"}]},
      {"name": "Upper", "states": [
        {"name": "X", "clip": "pose_a", "transitions": [
          {"to": "Y", "conditions": [{"parameter": "Fire"}]}]},
        {"name": "Y", "clip": "pose_b"}]}]})");
  // Both layers start in their first state, A and X. X would accept Fire at once, so the upper
  // layer is moved to Y before the trigger is set.
  Animator* animator = MakeRig("trigger");
  // Nothing can take the trigger (A also needs Armed, Y has no transitions): it stays set.
  animator->Play("Y", 1);
  // A condition without a mode asks for the parameter to be set. A has one of its two conditions
  // met now, and a trigger must not be used up by a transition that does not happen.
  animator->SetTrigger("Fire");
  Step(3);
  EXPECT_TRUE(animator->GetCurrentState(0).IsName("A"));
  // GetBool also reads a trigger, which shows whether it is still pending without consuming it.
  EXPECT_TRUE(animator->GetBool("Fire"));

  // Now A -> B can fire; it consumes the trigger, so B -> C does not follow on it.
  animator->SetBool("Armed", true);
  // The transition has no duration, so a single frame completes the change to B.
  Step();
  EXPECT_TRUE(animator->GetCurrentState(0).IsName("B"));
  EXPECT_FALSE(animator->GetBool("Fire"));
  // B's own transition waits for Fire too. The extra frames give it the chance to follow wrongly
  // if the trigger had survived.
  Step(5);
  EXPECT_TRUE(animator->GetCurrentState(0).IsName("B"));

  // Two layers wait for the same trigger: the first layer's transition takes it.
  animator->Play("X", 1);
  // Layer 0 waits in B and layer 1 in X. The base layer moves on to C and uses up the trigger, and
  // the remaining frames show that X does not catch up later.
  animator->SetTrigger("Fire");
  Step(3);
  EXPECT_TRUE(animator->GetCurrentState(0).IsName("C"));
  EXPECT_TRUE(animator->GetCurrentState(1).IsName("X"));
  EXPECT_FALSE(animator->GetBool("Fire"));
}

// Builds one two-state controller per case with a single condition between the states, sets the
// parameter and looks at whether one frame was enough to leave Idle.
TEST_F(AnimatorTest, ConditionsOnEveryParameterType) {
  struct Case {
    const char* type;
    const char* condition;  // JSON members after "parameter": "P"
    std::function<void(Animator&)> set;
    bool fires;
  };
  // Each mode appears once with a value that passes and once with one that fails. For greater and
  // less the failing value equals the threshold, which pins the comparison as strict: 0.5 is
  // neither greater nor less than 0.5. That value is exact in binary, so rounding plays no part.
  const Case cases[] = {
      {"float", R"("mode": "greater", "value": 0.5)", [](Animator& a) { a.SetFloat("P", 0.6f); },
       true},
      {"float", R"("mode": "greater", "value": 0.5)", [](Animator& a) { a.SetFloat("P", 0.5f); },
       false},
      {"float", R"("mode": "less", "value": 0.5)", [](Animator& a) { a.SetFloat("P", 0.4f); },
       true},
      {"float", R"("mode": "less", "value": 0.5)", [](Animator& a) { a.SetFloat("P", 0.5f); },
       false},
      {"int", R"("mode": "equals", "value": 2)", [](Animator& a) { a.SetInt("P", 2); }, true},
      {"int", R"("mode": "equals", "value": 2)", [](Animator& a) { a.SetInt("P", 3); }, false},
      {"int", R"("mode": "notEqual", "value": 2)", [](Animator& a) { a.SetInt("P", 3); }, true},
      {"int", R"("mode": "notEqual", "value": 2)", [](Animator& a) { a.SetInt("P", 2); }, false},
      {"int", R"("mode": "greater", "value": 2)", [](Animator& a) { a.SetInt("P", 3); }, true},
      {"int", R"("mode": "greater", "value": 2)", [](Animator& a) { a.SetInt("P", 2); }, false},
      {"int", R"("mode": "less", "value": 2)", [](Animator& a) { a.SetInt("P", 1); }, true},
      {"int", R"("mode": "less", "value": 2)", [](Animator& a) { a.SetInt("P", 2); }, false},
      {"bool", R"("mode": "true")", [](Animator& a) { a.SetBool("P", true); }, true},
      {"bool", R"("mode": "true")", [](Animator& a) { a.SetBool("P", false); }, false},
      {"bool", R"("mode": "false")", [](Animator& a) { a.SetBool("P", false); }, true},
      {"bool", R"("mode": "false")", [](Animator& a) { a.SetBool("P", true); }, false},
      {"trigger", R"("mode": "true")", [](Animator& a) { a.SetTrigger("P"); }, true},
      {"trigger", R"("mode": "true")", [](Animator& a) { a.ResetTrigger("P"); }, false},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(Cat("case ", index, ": ", c.type, " ", c.condition));
    // Controllers stay in the world's library from case to case, so each gets its own name. The
    // index is advanced here, after the trace text above has used it.
    std::string name = Cat("condition_", index++);
    AddController(name, Cat(R"({"parameters": [{"name": "P", "type": ")", c.type, R"("}],
      "layers": [{"states": [
        {"name": "Idle", "clip": "pose_a", "transitions": [
          {"to": "Go", "conditions": [{"parameter": "P", )",
                            c.condition, R"(}]}]},
        {"name": "Go", "clip": "pose_b"}]}]})"));
    Animator* animator = MakeRig(name);
    c.set(*animator);
    // The parameter is set before the first frame, so Idle's transition is tested against it
    // straight away.
    Step();
    EXPECT_EQ(animator->GetCurrentState(0).IsName("Go"), c.fires);
    world.Destroy(rig);
  }
}

// An exit time counts in lengths of the clip, and a transition that has one needs no conditions.
// Nineteen frames of 0.05 s reach 0.95, short of the exit time 1; the twentieth reaches it.
TEST_F(AnimatorTest, StateThatDoesNotLoopLeavesAtItsExitTime) {
  AddClip(
      "once",
      R"({"duration": 1, "tracks": [{"path": "Body/Arm", "rotation": [[0, [0, 0, 0]], [1, [-90, 0, 0]]]}]})");
  AddController("exit", R"({"layers": [{"states": [
      {"name": "Once", "clip": "once", "transitions": [{"to": "Next", "exitTime": 1}]},
      {"name": "Next", "clip": "pose_b"}]}]})");
  Animator* animator = MakeRig("exit");
  Step(19, 0.05f);
  EXPECT_TRUE(animator->GetCurrentState(0).IsName("Once"));
  EXPECT_NEAR(animator->GetCurrentState(0).normalizedTime, 0.95f, 1e-4f);
  Step(1, 0.05f);
  EXPECT_TRUE(animator->GetCurrentState(0).IsName("Next"));
}

// With an exit time below 1 a looping state gets one chance to leave per loop, and the condition
// has to hold at that moment. Being past the exit time when the condition turns true is not
// enough.
TEST_F(AnimatorTest, LoopingStateWaitsForTheNextPassOfItsExitTime) {
  AddClip(
      "cycle",
      R"({"duration": 1, "loop": true, "tracks": [{"path": "Body/Arm", "rotation": [[0, [0, 0, 0]], [1, [-90, 0, 0]]]}]})");
  AddController("exit_loop", R"({"parameters": [{"name": "Go", "type": "bool"}],
    "layers": [{"states": [
      {"name": "Loop", "clip": "cycle", "transitions": [
        {"to": "Next", "exitTime": 0.5, "conditions": [{"parameter": "Go", "mode": "true"}]}]},
      {"name": "Next", "clip": "pose_b"}]}]})");
  Animator* animator = MakeRig("exit_loop");
  Step(7, 0.1f);  // passed 0.5 with Go false
  animator->SetBool("Go", true);
  Step(7, 0.1f);  // up to 1.4: no pass of 0.5 since Go was set
  EXPECT_TRUE(animator->GetCurrentState(0).IsName("Loop"));
  Step(1, 0.1f);  // 1.5: the second loop's exit point
  EXPECT_TRUE(animator->GetCurrentState(0).IsName("Next"));
}

// Three seconds are played at each frame rate, so the event at 0.5 s is due at 0.5, 1.5 and 2.5 s
// whatever the length of a frame.
TEST_F(AnimatorTest, EventFiresOncePerLoopAtAnyFrameRate) {
  AddClip("tick", R"({"duration": 1, "loop": true,
    "tracks": [{"path": "Body/Arm", "rotation": [[0, [0, 0, 0]], [1, [-90, 0, 0]]]}],
    "events": [{"time": 0.5, "function": "OnAction"}]})");
  AddController("tick", R"({"layers": [{"states": [{"name": "Tick", "clip": "tick"}]}]})");
  for (int fps : {10, 200, 7}) {
    SCOPED_TRACE(Cat(fps, " frames a second"));
    // The world's clock runs on from one rate to the next, so times are measured from the moment
    // this rig is made.
    double start = world.time.time;
    MakeRig("tick");
    Step(3 * fps, 1.0f / float(fps));
    // This has to stop the test on failure, because the loop below indexes three recorded times.
    ASSERT_EQ(recorder->actions, 3);
    for (int k = 0; k < 3; ++k) {
      double passedAt = recorder->actionTimes[k] - start;
      // An event arrives in the frame that reaches its time, so never early and less than one
      // frame late. At 7 frames a second 0.5 s falls at frame 3.5, and the event comes with frame
      // 4, at about 0.571 s, below the limit of 0.643 s. The 1e-4 absorbs rounding.
      EXPECT_GE(passedAt, k + 0.5 - 1e-4);
      EXPECT_LT(passedAt, k + 0.5 + 1.0 / fps + 1e-4);
    }
    world.Destroy(rig);
  }
}

TEST_F(AnimatorTest, LoopingEventsAtTheClipsEndsFireWhereTheirPassReachesThem) {
  // The start of a pass is also the end of the one before, which never played: an event at the
  // clip's end fires as each pass ends (1 s, 2 s), one at its start as each pass starts (0, 1 s,
  // 2 s). Played backwards a pass runs from the clip's end to its start, so they swap roles.
  AddClip("cycle", R"({"duration": 1, "loop": true, "tracks": [],
    "events": [{"time": 1, "function": "OnAction"}, {"time": 0, "function": "Step", "int": 0}]})");
  AddController("cycle", R"({"layers": [{"states": [{"name": "Cycle", "clip": "cycle"}]}]})");
  for (float speed : {1.0f, -1.0f}) {
    SCOPED_TRACE(Cat("speed ", speed));
    double start = world.time.time;
    // The speed is set before the first frame, so the backward run goes backwards from its very
    // first pass.
    MakeRig("cycle")->speed = speed;
    std::vector<double> endEvents, startEvents;  // seconds since the state started
    for (int frame = 0; frame < 130; ++frame) {  // 60 frames a second, up to 2.17 s
      // The counts are taken before the frame, so a change after it means that the event arrived
      // in this very frame.
      std::size_t steps = recorder->steps.size();
      int actions = recorder->actions;
      Step();
      double now = world.time.time - start;
      // OnAction sits at time 1 and the Step event at time 0. Forwards, OnAction closes a pass;
      // backwards, the pass begins at time 1, so the same event is filed under the starts.
      if (recorder->actions > actions) (speed > 0 ? endEvents : startEvents).push_back(now);
      if (recorder->steps.size() > steps) (speed > 0 ? startEvents : endEvents).push_back(now);
    }
    // Just over two seconds hold two finished passes and three begun ones. A boundary event
    // counted for both neighbouring passes, or for neither, would change these sizes.
    ASSERT_EQ(endEvents.size(), 2u);
    ASSERT_EQ(startEvents.size(), 3u);
    for (int k = 0; k < 2; ++k) EXPECT_NEAR(endEvents[k], k + 1.0, 1.0 / 60 + 1e-4);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(startEvents[k], k, 1.0 / 60 + 1e-4);
    world.Destroy(rig);
    Step();
  }
}

// One evaluation can span several loops, and each event has to fire once for every time it was
// passed, not once per call.
TEST_F(AnimatorTest, LongFrameFiresTheEventForEveryPass) {
  AddClip("tick", R"({"duration": 1, "loop": true, "tracks": [],
    "events": [{"time": 0.5, "function": "OnAction"}, {"time": 0, "function": "Step", "int": 7}]})");
  AddController("tick", R"({"layers": [{"states": [{"name": "Tick", "clip": "tick"}]}]})");
  Animator* animator = MakeRig("tick");
  // Evaluate advances the animator by itself, without a world frame. The span passes 0.5, 1.5 and
  // 2.5 for OnAction and 0, 1 and 2 for Step.
  animator->Evaluate(2.75f);  // from 0 (counted: the state just started) to 2.75
  EXPECT_EQ(recorder->actions, 3);
  EXPECT_EQ(recorder->steps, (std::vector<int>{7, 7, 7}));
  // Both spans are exact in binary, so the sum is precisely 3.0. This shows that landing on an
  // event's time counts as reaching it.
  animator->Evaluate(0.25f);  // reaches 3.0: the fourth loop's start
  EXPECT_EQ(recorder->steps.size(), 4u);
  EXPECT_EQ(recorder->actions, 3);
}

TEST_F(AnimatorTest, EventAtTheEndOfAClipThatDoesNotLoopFiresOnce) {
  AddClip("reload", R"({"duration": 1, "tracks": [],
    "events": [{"time": 0.5, "function": "Step", "int": 3},
               {"time": 1, "function": "ReloadComplete"}]})");
  AddController("reload", R"({"layers": [{"states": [{"name": "Reload", "clip": "reload"}]}]})");
  MakeRig("reload");
  // Three seconds run two seconds past the clip's end. A state that rests at its end must not send
  // the end event again in each later frame.
  Step(180);
  EXPECT_EQ(recorder->reloads, 1);
  EXPECT_EQ(recorder->steps, std::vector<int>{3});
}

// Uses an animator as a pose selector: the state is placed at a fraction of its clip and speed 0
// keeps it there.
TEST_F(AnimatorTest, StatePlayedAtNormalisedTimeWithSpeedZeroHoldsItsPose) {
  AddClip(
      "scroll",
      R"({"duration": 2, "tracks": [{"path": "Body/Arm", "rotation": [[0, [0, 0, 0]], [2, [-100, 0, 0]]]}],
    "events": [{"time": 1, "function": "OnAction"}]})");
  AddController("cell", R"({"layers": [{"states": [
      {"name": "Idle", "clip": "pose_a"}, {"name": "scroll", "clip": "scroll"}]}]})");
  Animator* animator = MakeRig("cell");
  animator->speed = 0;
  // The last argument is a fraction of the clip, not seconds: 0.25 of 2 s is 0.5 s, where the arm
  // has turned a quarter of -100. Taken as seconds it would give -12.5.
  ASSERT_TRUE(animator->Play("scroll", 0, 0.25f));
  Step(60);
  EXPECT_NEAR(ArmPitch(), -25, 0.01f);
  EXPECT_FLOAT_EQ(animator->GetCurrentState(0).normalizedTime, 0.25f);
  // The event at 1 s lies between the two positions, 0.5 s and 1.5 s. The frame that follows
  // applies the new pose even though no time passes in the clip.
  animator->Play("scroll", 0, 0.75f);  // jumping over the event's time does not pass it
  Step();
  EXPECT_NEAR(ArmPitch(), -75, 0.01f);
  EXPECT_EQ(recorder->actions, 0);
}

TEST_F(AnimatorTest, LayerWeightBlendsTwoPosesWithinItsMask) {
  AddController("layers", R"({"layers": [
      {"name": "Base", "states": [{"name": "A", "clip": "pose_a"}]},
      {"name": "Upper", "weight": 0.5, "mask": ["Body/Arm"], "states": [{"name": "B", "clip": "pose_b"}]}]})");
  Animator* animator = MakeRig("layers");
  // The arm goes from the base pose towards the upper one by the weight: -20 + 0.5 * -60 = -50.
  // The first entry spells out std::pair, which settles the element type for the braced entries
  // after it.
  for (auto [weight, armPitch] : {std::pair{0.5f, -50.0f}, {0.0f, -20.0f}, {1.0f, -80.0f}}) {
    SCOPED_TRACE(Cat("weight ", weight));
    animator->SetLayerWeight(1, weight);
    Step();
    EXPECT_NEAR(ArmPitch(), armPitch, 0.05f);
    // Without the mask the leg would follow pose_b too and stand at 30 at half weight.
    EXPECT_NEAR(EulerPitch(leg), 10, 0.05f);  // outside the upper layer's mask
  }
}

TEST_F(AnimatorTest, CrossFadeMovesFromOnePoseToTheNext) {
  AddController("fade", R"({"parameters": [{"name": "Go", "type": "trigger"}],
    "layers": [{"states": [
      {"name": "A", "clip": "pose_a", "transitions": [{"to": "B", "duration": 0.5, "conditions": [{"parameter": "Go"}]}]},
      {"name": "B", "clip": "pose_b"}]}]})");
  Animator* animator = MakeRig("fade");
  animator->SetTrigger("Go");
  // This frame starts the fade without advancing it. Counting it would put the arm near -56 after
  // the next five frames, outside the tolerance.
  Step(1, 0.05f);
  EXPECT_TRUE(animator->IsInTransition(0));
  // While a fade runs, the state being entered is the next state; it becomes the current one when
  // the fade ends.
  EXPECT_TRUE(animator->GetNextState(0).IsName("B"));
  Step(5, 0.05f);  // half of the fade
  EXPECT_NEAR(ArmPitch(), -50, 0.5f);
  Step(5, 0.05f);
  EXPECT_FALSE(animator->IsInTransition(0));
  EXPECT_TRUE(animator->GetCurrentState(0).IsName("B"));
  EXPECT_NEAR(ArmPitch(), -80, 0.05f);
}

TEST_F(AnimatorTest, BlendFollowsItsParameter) {
  AddController("blend", R"({"parameters": [{"name": "Velocity", "type": "float"}],
    "layers": [{"states": [{"name": "Move", "blend": {"parameter": "Velocity",
      "motions": [{"clip": "pose_a", "threshold": 0}, {"clip": "pose_b", "threshold": 2}]}}]}]})");
  Animator* animator = MakeRig("blend");
  // Velocity 1 lies halfway between the thresholds 0 and 2, so both clips count half. Velocity 5
  // is past the last threshold and holds at pose_b instead of extrapolating.
  for (auto [velocity, armPitch] : {std::pair{1.0f, -50.0f}, {0.0f, -20.0f}, {5.0f, -80.0f}}) {
    SCOPED_TRACE(Cat("velocity ", velocity));
    animator->SetFloat("Velocity", velocity);
    Step();
    EXPECT_NEAR(ArmPitch(), armPitch, 0.5f);
  }
}

// Turns the chest each frame, in the per-frame hook or in the inverse-kinematics pass.
class Aimer : public Component {
  KELTO_COMPONENT(Aimer, Component)
 public:
  static void Describe(TypeBuilder<Aimer>& type) {
    // Registers the handler under the message name that the animator sends during its
    // inverse-kinematics pass.
    type.Message("OnAnimatorIK", &Aimer::OnAnimatorIK);
  }
  // Not owned. It must be set before the component's first frame, since both hooks use it without
  // a null check.
  Animator* animator = nullptr;
  bool inIkPass = false;
  Quat rotation = Euler(0, 0, 30);
  // The flag lets exactly one of the two hooks set the rotation, so a test knows which route
  // produced the result.
  void OnFrame() override {
    if (!inIkPass) animator->SetBoneLocalRotation(HumanBone::UpperChest, rotation);
  }
  void OnAnimatorIK(int) {
    if (inIkPass) animator->SetBoneLocalRotation(HumanBone::UpperChest, rotation);
  }
};

TEST_F(AnimatorTest, BoneOverrideIsAppliedAfterThePose) {
  AddClip(
      "lean",
      R"({"duration": 1, "loop": true, "tracks": [{"path": "Body", "rotation": [[0, [10, 0, 0]]]}]})");
  // The layer has to ask for the inverse-kinematics pass, as the second round of the test sets its
  // rotation there.
  AddController("aim",
                R"({"layers": [{"ikPass": true, "states": [{"name": "Lean", "clip": "lean"}]}]})");
  rig = world.CreateObject("Rig");
  body = world.CreateObject("Body", rig);
  auto* animator = rig->AddComponent<Animator>();
  // The bone map is filled in before Rebind and the controller, so that the bone resolves to the
  // Body object when it is looked up below.
  animator->Bones = {{HumanBone::UpperChest, "Body"}};
  animator->Rebind();
  ASSERT_TRUE(animator->SetController("aim"));
  EXPECT_EQ(animator->GetBoneTransform(HumanBone::UpperChest), body);
  auto* aimer = rig->AddComponent<Aimer>();
  aimer->animator = animator;

  for (bool inIkPass : {false, true}) {
    SCOPED_TRACE(inIkPass ? "set in the inverse-kinematics pass" : "set in the frame");
    aimer->inIkPass = inIkPass;
    aimer->SetEnabled(true);
    Step();
    // The override replaces the clip's rotation rather than adding to it: the 10 degree lean about
    // x is gone.
    EXPECT_LT(DegreesFrom(body->LocalRotation(), {0, 0, 30}), 0.01f);
    // Overrides last one evaluation: without one the clip's pose is back.
    aimer->SetEnabled(false);
    // Disabling stops OnFrame, and the cleared flag keeps OnAnimatorIK from setting anything, so
    // this frame runs with no override from either route.
    aimer->inIkPass = false;
    Step();
    EXPECT_LT(DegreesFrom(body->LocalRotation(), {10, 0, 0}), 0.01f);
  }
}

TEST_F(AnimatorTest, SkippedPosesStillRunTransitionsAndEvents) {
  AddClip("shot",
          R"({"duration": 0.5, "tracks": [{"path": "Body/Arm", "rotation": [[0, [-60, 0, 0]]]}],
    "events": [{"time": 0.1, "function": "OnAction"}]})");
  AddController("gun", R"({"parameters": [{"name": "shoot", "type": "trigger"}],
    "layers": [{"ikPass": true, "states": [
      {"name": "Idle", "clip": "pose_a"},
      {"name": "Fire", "clip": "shot", "transitions": [{"to": "Idle", "exitTime": 1}]}],
      "anyState": [{"to": "Fire", "canTransitionToSelf": true, "conditions": [{"parameter": "shoot"}]}]}]})");
  // This setting belongs to the world, and is turned off before the rig exists so that no early
  // frame writes a pose.
  world.Local<AnimationSettings>().writePoses = false;
  Animator* animator = MakeRig("gun");
  animator->SetTrigger("shoot");
  // Twelve frames are 0.2 s: past the event at 0.1 s but before the shot ends at 0.5 s, so the
  // state must still be Fire.
  Step(12);
  EXPECT_TRUE(animator->GetCurrentState(0).IsName("Fire"));
  EXPECT_EQ(recorder->actions, 1);
  EXPECT_EQ(arm->LocalRotation(), QuatIdentity);  // nobody sees it: no pose was written
  // The inverse-kinematics pass works on a written pose, so it is skipped along with it.
  EXPECT_TRUE(recorder->ikLayers.empty());
  // Overrides the world's setting for this one animator. The next frame writes the pose of the
  // state reached meanwhile, without replaying anything.
  animator->AlwaysWritePose = true;
  Step();
  EXPECT_NEAR(ArmPitch(), -60, 0.05f);
  EXPECT_FALSE(recorder->ikLayers.empty());
  // That makes 43 frames since the trigger, about 0.72 s, which is past the exit time at the end
  // of the half-second clip.
  Step(30);
  EXPECT_TRUE(animator->GetCurrentState(0).IsName("Idle"));
}

// The track with an empty path moves the rig itself. With root motion off, that movement must not
// reach the object at all.
TEST_F(AnimatorTest, RootMotionMovesTheObjectOnlyWhenOn) {
  AddClip(
      "stride",
      R"({"duration": 1, "loop": true, "tracks": [{"path": "", "position": [[0, [0, 0, 0]], [1, [0, 0, 1]]]}]})");
  AddController("stride", R"({"layers": [{"states": [{"name": "Walk", "clip": "stride"}]}]})");
  for (bool on : {true, false}) {
    SCOPED_TRACE(on ? "root motion on" : "root motion off");
    Animator* animator = MakeRig("stride");
    animator->applyRootMotion = on;
    rig->SetLocalEulerAngles({0, 90, 0});  // facing +x
    // Two and a half loops of one unit each add up to 2.5. The clip's position jumps back to 0 at
    // each loop's end, and the object must not jump with it.
    Step(25, 0.1f);
    EXPECT_NEAR(rig->LocalPosition().x, on ? 2.5f : 0.0f, 1e-3f);
    EXPECT_NEAR(rig->LocalPosition().z, 0, 1e-3f);
    world.Destroy(rig);
  }
}

TEST_F(AnimatorTest, DisabledAnimatorHoldsItsStateAndPose) {
  AddClip(
      "tick",
      R"({"duration": 1, "loop": true, "tracks": [{"path": "Body/Arm", "rotation": [[0, [0, 0, 0]], [1, [-90, 0, 0]]]}],
    "events": [{"time": 0.5, "function": "OnAction"}]})");
  AddController("tick", R"({"layers": [{"states": [{"name": "Tick", "clip": "tick"}]}]})");
  Animator* animator = MakeRig("tick");
  // Stops at 0.3 s, before the event at 0.5 s, so the disabled stretch of two seconds would fire
  // it twice if time still ran.
  Step(3, 0.1f);
  float pitch = ArmPitch();
  animator->SetEnabled(false);
  Step(20, 0.1f);
  EXPECT_EQ(recorder->actions, 0);
  EXPECT_FLOAT_EQ(ArmPitch(), pitch);
  animator->SetEnabled(true);
  Step(3, 0.1f);  // 0.3 -> 0.6 passes the event
  EXPECT_EQ(recorder->actions, 1);
  // Deactivating the object stops the routine; activating it again starts it anew.
  rig->SetActive(false);
  Step(20, 0.1f);
  rig->SetActive(true);
  // Ten frames of 0.1 s make one full loop, so the event is passed exactly once more.
  Step(10, 0.1f);
  EXPECT_EQ(recorder->actions, 2);
}

// Wrong calls are logged and otherwise ignored, so game code with a misspelt name keeps running.
TEST_F(AnimatorTest, MisuseIsReportedOnceAndChangesNothing) {
  AddController("plain", R"({"parameters": [{"name": "Speed", "type": "float", "default": 1.5}],
    "layers": [{"states": [{"name": "A", "clip": "pose_a"}]}]})");
  Animator* animator = MakeRig("plain");
  LogCapture log;
  for (int i = 0; i < 3; ++i) {
    animator->SetFloat("Sped", 2);  // misspelt
    animator->SetInt("Speed", 2);   // wrong type
  }
  // Six wrong calls leave two messages: each distinct mistake is reported the first time and stays
  // quiet afterwards, so a call made every frame cannot flood the log.
  EXPECT_EQ(log.Messages().size(), 2u);
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "no parameter \"Sped\""));
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "\"Speed\" is a float, not a int"));
  EXPECT_FLOAT_EQ(animator->GetFloat("Speed"), 1.5f);
  EXPECT_FALSE(animator->Play("Nowhere"));
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "no state \"Nowhere\""));
  animator->SetLayerWeight(4, 1);
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "no layer 4"));

  // A failed change does not keep the old controller: the animator is left empty, and the calls
  // below must cope with that.
  EXPECT_FALSE(animator->SetController("missing"));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "no animator controller \"missing\""));
  EXPECT_FALSE(animator->HasController());
  animator->SetTrigger("Fire");
  EXPECT_EQ(animator->GetCurrentState(0).name, "");
  Step(3);  // an empty animator evaluates to nothing

  // An animator made at run time picks up a controller named in its field.
  auto* late = world.CreateObject("Late")->AddComponent<Animator>();
  // Setting the field alone is enough; the controller is looked up by the time the next frame has
  // run.
  late->controller = "plain";
  Step();
  EXPECT_TRUE(late->GetCurrentState(0).IsName("A"));
}

}  // namespace
}  // namespace kelto::testing
