/*
 * Steps a small world frame by frame and checks when objects and components come to life, pause
 * and disappear. Recorder components write lines such as "A.OnStart" as their hooks run, and
 * Journal() hands over the lines gathered since its last call, so a bare call discards what the
 * setup produced. LoadSceneNow acts at once, while LoadScene and Destroy only take effect within a
 * later Step(), which advances frames of 1/60 s. The remaining tests cover handles, lookups by
 * type and tag, the transform hierarchy and the cap on fixed steps.
 */
#include "engine_fixture.h"
#include "platform/engine/log.h"

namespace kelto::testing {
namespace {

using ::testing::ElementsAre;

TEST_F(WorldTest, SceneLoadRunsEveryCreationHookBeforeAnyStart) {
  library->AddScene("arena", Json(R"({"objects": [
    {"name": "A", "components": [{"type": "Recorder"}]},
    {"name": "B", "components": [{"type": "Recorder"}],
     "children": [{"name": "C", "components": [{"type": "Recorder"}]}]}]})"));
  // Creation finishes inside this call, before any frame runs: each object gets OnCreate and
  // OnEnable as a pair, in file order with the child C after its parent B. The starts wait for the
  // next frame, where all three come before the first OnFrame.
  ASSERT_TRUE(world.Scenes().LoadSceneNow("arena"));
  EXPECT_THAT(Journal(), ElementsAre("A.OnCreate", "A.OnEnable", "B.OnCreate", "B.OnEnable",
                                     "C.OnCreate", "C.OnEnable"));
  Step();
  EXPECT_THAT(Journal(), ElementsAre("A.OnStart", "B.OnStart", "C.OnStart", "A.OnFrame",
                                     "B.OnFrame", "C.OnFrame"));
}

TEST_F(WorldTest, LoadingASceneReplacesAllButKeptObjects) {
  library->AddScene("menu", Json(R"({"objects": [
    {"name": "Keeper", "components": [{"type": "Recorder"}]},
    {"name": "Menu", "components": [{"type": "Recorder"}]}]})"));
  library->AddScene(
      "level", Json(R"({"objects": [{"name": "Level", "components": [{"type": "Recorder"}]}]})"));
  std::vector<std::string> loaded;
  world.Scenes().sceneLoaded.Subscribe([&](const std::string& name) { loaded.push_back(name); });
  world.Scenes().LoadSceneNow("menu");
  // Only objects marked before the next load survive it, so Keeper has to be marked while "menu"
  // is still the active scene.
  world.DontDestroyOnLoad(world.Find("Keeper"));
  Step();
  // Drops the creation, start and first frame hooks, so that the last check sees only the frame
  // that switches scenes.
  Journal();

  // A load asked for during a frame happens at its end: nothing vanishes mid-frame.
  ASSERT_TRUE(world.Scenes().LoadScene("level"));
  EXPECT_NE(world.Find("Menu"), nullptr);
  Step();
  EXPECT_EQ(world.Find("Menu"), nullptr);
  EXPECT_NE(world.Find("Keeper"), nullptr);
  EXPECT_NE(world.Find("Level"), nullptr);
  EXPECT_EQ(world.Scenes().ActiveSceneName(), "level");
  EXPECT_THAT(loaded, ElementsAre("menu", "level"));
  // Both old objects still get their OnFrame, then Menu alone is disabled and destroyed before
  // Level is created. Level has no OnStart yet because the load came after this frame's starts.
  EXPECT_THAT(Journal(), ElementsAre("Keeper.OnFrame", "Menu.OnFrame", "Menu.OnDisable",
                                     "Menu.OnDestroy", "Level.OnCreate", "Level.OnEnable"));
}

// Leaves an object behind when it is destroyed, as a projectile leaves its explosion.
class LeavesDebris : public Component {
  KELTO_COMPONENT(LeavesDebris, Component)
 public:
  void OnDestroy() override {
    GameObject* debris = GetWorld().CreateObject("Debris");
    // The world-wide counter ends the chain. Shell raises it to 1 and the first Debris to 2, so
    // both leave a Debris that carries the component; the second Debris raises it to 3 and leaves
    // a plain one. Without the limit each destruction would create another object to destroy.
    if (++GetWorld().Local<int>() < 3) debris->AddComponent<LeavesDebris>();
  }
};

TEST_F(WorldTest, WhatAnUnloadedObjectLeavesBehindGoesWithItsScene) {
  library->AddScene("menu", Json(R"({"objects": []})"));
  world.CreateObject("Shell")->AddComponent<LeavesDebris>();
  // The new scene is empty, so whatever is found afterwards was left by the old one. The load has
  // to keep clearing until the hooks it triggers leave nothing more behind.
  ASSERT_TRUE(world.Scenes().LoadSceneNow("menu"));
  EXPECT_EQ(world.Local<int>(), 3) << "three generations were destroyed";
  EXPECT_EQ(world.Find("Debris"), nullptr);
  EXPECT_TRUE(world.AllObjects().empty());

  // The world's own end frees such objects too (the sanitizer build reports a leak otherwise).
  world.CreateObject("Shell")->AddComponent<LeavesDebris>();
}

TEST_F(WorldTest, AsyncLoadReportsProgressBeforeItActivates) {
  library->AddScene("level", Json(R"({"objects": [{"name": "Level"}]})"));
  auto load = world.Scenes().LoadSceneAsync("level");
  ASSERT_NE(load, nullptr);
  // The first frame only moves the progress above zero; the objects appear in the second, together
  // with IsDone().
  Step();
  EXPECT_FALSE(load->IsDone());
  EXPECT_GT(load->Progress(), 0.0f);
  EXPECT_EQ(world.Find("Level"), nullptr);
  Step();
  EXPECT_TRUE(load->IsDone());
  EXPECT_NE(world.Find("Level"), nullptr);
  // An unknown scene name gives null instead of a load that never finishes, so callers must check
  // the result.
  EXPECT_EQ(world.Scenes().LoadSceneAsync("nowhere"), nullptr);
}

TEST_F(WorldTest, DestructionWaitsForTheEndOfTheFrameOrItsDelay) {
  GameObject* now = world.CreateObject("Now");
  now->AddComponent<Recorder>();
  GameObject* later = world.CreateObject("Later");
  later->AddComponent<Recorder>();
  Step();
  Journal();

  world.Destroy(now);
  // The delay counts from this call, so the Step() below is part of it: 1 + 25 frames are 0.433 s,
  // and 6 more make 0.533 s.
  world.Destroy(later, 0.5f);
  EXPECT_NE(world.Find("Now"), nullptr) << "still there until the frame ends";
  Step();
  EXPECT_EQ(world.Find("Now"), nullptr);
  // An object marked for destruction still runs its OnFrame in that last frame.
  EXPECT_THAT(Journal(),
              ElementsAre("Now.OnFrame", "Later.OnFrame", "Now.OnDisable", "Now.OnDestroy"));

  Step(25);  // 0.43 s
  EXPECT_NE(world.Find("Later"), nullptr);
  Step(6);  // past 0.5 s
  EXPECT_EQ(world.Find("Later"), nullptr);
}

TEST_F(WorldTest, DestroyedObjectReadsAsEmptyThroughEveryHandle) {
  GameObject* target = world.CreateObject("Target");
  GameObject* child = world.CreateObject("Child", target);
  auto* recorder = child->AddComponent<Recorder>();
  Handle<GameObject> toTarget = target, toChild = child;
  Handle<Recorder> toRecorder = recorder;
  // Handles convert to a handle of a base type, and the copy must notice the destruction just as
  // the original does.
  Handle<Component> asBase = toRecorder;
  Handle<Object> asObject = target;
  ASSERT_TRUE(toTarget && toChild && toRecorder && asBase && asObject);

  // Only the parent is destroyed by name. Its child and the child's component go with it, which is
  // why all five handles read as empty after one frame.
  world.Destroy(target);
  Step();
  EXPECT_FALSE(toTarget);
  EXPECT_FALSE(toChild);
  EXPECT_FALSE(toRecorder);
  EXPECT_FALSE(asBase);
  EXPECT_FALSE(asObject);
  EXPECT_EQ(toRecorder.Get(), nullptr);

  // A new object may reuse the slot; old handles still read as empty.
  for (int i = 0; i < 8; ++i) world.CreateObject("Reuse");
  EXPECT_FALSE(toTarget);
  EXPECT_FALSE(toRecorder);
}

TEST_F(WorldTest, InactiveObjectsWaitForActivationBeforeCreation) {
  GameObject* parent = world.CreateObject("Parent");
  // The parent is switched off before the child exists, so the child is inactive from its first
  // moment and even its OnCreate is held back.
  parent->SetActive(false);
  GameObject* child = world.CreateObject("Child", parent);
  child->AddComponent<Recorder>();
  Step();
  EXPECT_TRUE(Journal().empty());
  parent->SetActive(true);
  Step();
  EXPECT_THAT(Journal(),
              ElementsAre("Child.OnCreate", "Child.OnEnable", "Child.OnStart", "Child.OnFrame"));
  parent->SetActive(false);
  // There is no Step() in between: deactivating a parent calls OnDisable on the child's component
  // immediately.
  EXPECT_THAT(Journal(), ElementsAre("Child.OnDisable"));
}

TEST_F(WorldTest, DisabledComponentSkipsItsFramesButStartsWhenEnabled) {
  GameObject* o = world.CreateObject("O");
  auto* r = o->AddComponent<Recorder>();
  // Disabling comes after OnCreate and OnEnable have run but before the first frame. The pending
  // OnStart is not lost; it runs once, after the second OnEnable and ahead of the first OnFrame.
  r->SetEnabled(false);
  Step();
  EXPECT_THAT(Journal(), ElementsAre("O.OnCreate", "O.OnEnable", "O.OnDisable"));
  r->SetEnabled(true);
  Step();
  EXPECT_THAT(Journal(), ElementsAre("O.OnEnable", "O.OnStart", "O.OnFrame"));
}

TEST_F(WorldTest, FindsComponentsOfDerivedTypesAndTags) {
  struct Derived : Recorder {
    KELTO_COMPONENT(Derived, Recorder)
  };
  GameObject* a = world.CreateObject("A");
  a->AddComponent<Derived>();
  a->tag = "Player";
  GameObject* b = world.CreateObject("B");
  b->AddComponent<Recorder>();
  // A search by type also matches derived types, so the Derived on A counts as a Recorder, but not
  // the other way round.
  EXPECT_EQ(world.FindObjectsOfType<Recorder>().size(), 2u);
  EXPECT_EQ(world.FindObjectsOfType<Derived>().size(), 1u);
  EXPECT_EQ(world.FindWithTag("Player"), a);
  b->SetActive(false);
  EXPECT_EQ(world.FindObjectsOfType<Recorder>().size(), 1u);
  // Passing true includes components on inactive objects, which the default leaves out.
  EXPECT_EQ(world.FindObjectsOfType<Recorder>(true).size(), 2u);
}

// Tag lookups follow retagging, activity and destruction, and list objects in creation order
// whatever order they were tagged in.
TEST_F(WorldTest, TagLookupsFollowRetaggingAndDestruction) {
  GameObject* a = world.CreateObject("A");
  GameObject* b = world.CreateObject("B");
  GameObject* c = world.CreateObject("C");
  // Tagged in the order c, b, a, the reverse of their creation, so a list kept in tagging order
  // would fail the check below.
  c->tag = "Enemy";
  b->tag = "Enemy";
  a->tag = "Enemy";
  EXPECT_THAT(world.FindGameObjectsWithTag("Enemy"), ElementsAre(a, b, c));
  b->tag = "Player";
  EXPECT_THAT(world.FindGameObjectsWithTag("Enemy"), ElementsAre(a, c));
  EXPECT_EQ(world.FindWithTag("Player"), b);
  a->SetActive(false);
  // A still carries the tag but is inactive, so the lookup passes over it and returns C.
  EXPECT_EQ(world.FindWithTag("Enemy"), c);
  world.Destroy(c);
  Step();
  // Empty for two different reasons: C is destroyed, while A is merely inactive and would be found
  // again once active.
  EXPECT_TRUE(world.FindGameObjectsWithTag("Enemy").empty());
  a->SetActive(true);
  a->tag = "Untagged";
  EXPECT_TRUE(world.FindGameObjectsWithTag("Enemy").empty());
  EXPECT_EQ(world.FindWithTag("Untagged"), a);
}

TEST_F(WorldTest, TransformsComposeThroughTheHierarchy) {
  GameObject* parent = world.CreateObject("Parent");
  parent->SetPosition({10, 0, 0});
  parent->SetRotation(Euler(0, 90, 0));
  GameObject* child = world.CreateObject("Child", parent);
  // The parent's yaw of 90 degrees turns local +Z into world +X, so the child lands at x = 10 + 1
  // = 11 and z = 0.
  child->SetLocalPosition({0, 0, 1});  // one unit ahead of the parent
  Vec3 p = child->Position();
  EXPECT_NEAR(p.x, 11, 1e-5);
  EXPECT_NEAR(p.z, 0, 1e-5);
  EXPECT_NEAR(child->Forward().x, 1, 1e-5);

  child->SetParent(nullptr);  // keeps its place in the world
  EXPECT_NEAR(child->Position().x, 11, 1e-5);
  EXPECT_NEAR(child->EulerAngles().y, 90, 1e-3);
}

class FixedStepCounter : public Component {
  KELTO_COMPONENT(FixedStepCounter, Component)
 public:
  static void Describe(TypeBuilder<FixedStepCounter>&) {}
  void OnFixedStep() override { ++steps; }
  int steps = 0;
};

TEST_F(WorldTest, AFrameRunsAtMostItsCapOfFixedStepsAndSaysOnceThatItFallsBehind) {
  auto* counter = world.CreateObject("Counter")->AddComponent<FixedStepCounter>();
  LogCapture log;
  // Counts over everything captured so far, so the result grows from one episode to the next: 1
  // after the first, 2 after the second.
  auto warnings = [&] {
    int n = 0;
    for (auto& m : log.Messages()) n += m.text.find("falls behind") != std::string::npos;
    return n;
  };
  // A step this small would need 16.7 million steps for one frame of 1/60 s.
  world.time.fixedDeltaTime = 1e-9f;
  Step(3);
  // Each of the three frames stops at the cap, yet together they are one episode and give one
  // warning.
  EXPECT_EQ(counter->steps, 3 * world.time.maximumFixedSteps);
  EXPECT_EQ(warnings(), 1);

  // Once it keeps up again, a later fall is a new episode with its own warning.
  world.time.fixedDeltaTime = 0.02f;
  counter->steps = 0;
  Step(6);
  // Six frames of 1/60 s make 0.1 s, which is five steps of 0.02 s. Any backlog carried over from
  // the capped frames would add to that.
  EXPECT_EQ(counter->steps, 5) << "the dropped time is not made up later";
  world.time.fixedDeltaTime = 1e-9f;
  Step(2);
  EXPECT_EQ(warnings(), 2);
}

}  // namespace
}  // namespace kelto::testing
