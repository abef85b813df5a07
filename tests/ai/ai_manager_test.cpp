/*
 * Checks AIManager's per-tag target cache: the request that creates a collector, the timed refresh
 * and the distance query. Each test starts from the fixture's fresh world and manager, and time
 * passes only through Step.
 */
#include "ai/ai_manager.h"

#include <gtest/gtest.h>

#include "platform/engine/world.h"

namespace kelto {
namespace {

class AIManagerTest : public ::testing::Test {
 protected:
  AIManagerTest() : scope(world) { manager = world.CreateObject("AI")->AddComponent<AIManager>(); }
  GameObject* Tagged(const char* name, const char* tag, Vec3 at = {}) {
    GameObject* o = world.CreateObject(name);
    o->tag = tag;
    o->SetPosition(at);
    return o;
  }
  void Step(int frames = 1) {
    // Seven frames in all make 7/60 s, about 0.117 s, just past the 0.1 s interval.
    for (int i = 0; i < frames; ++i) world.Frame(1.0f / 60);
  }
  // Declared before scope, which is built from it and must be destroyed first.
  World world;
  World::Scope scope;
  AIManager* manager;
};

TEST_F(AIManagerTest, FirstRequestCreatesTheCollectorAndLaterOnesReturnIt) {
  Tagged("P1", "Player");
  EXPECT_EQ(manager->FindTargetTag("Player"), nullptr);
  // No frame has run since the first request, so P1 was collected without a timed refresh.
  TargetCollector* players = manager->FindTargetTag("Player");
  ASSERT_NE(players, nullptr);
  EXPECT_EQ(players->Targets.size(), 1u);
  EXPECT_TRUE(players->IsActive);
}

TEST_F(AIManagerTest, RefreshesOnlyRequestedCollectorsAtMostEveryInterval) {
  manager->FindTargetTag("Player");
  manager->FindTargetTag("Item");
  TargetCollector* players = manager->FindTargetTag("Player");  // Item is not asked for again
  Tagged("P1", "Player");
  Tagged("I1", "Item");
  Step();  // 0.017 s: too soon
  EXPECT_TRUE(players->Targets.empty());
  Step(6);  // past 0.1 s
  EXPECT_EQ(players->Targets.size(), 1u);
  // The refresh uses up the request: another one needs a new FindTargetTag.
  EXPECT_FALSE(players->IsActive);
  EXPECT_EQ(manager->TargetTypeCount, 1);
  EXPECT_TRUE(manager->FindTargetTag("Item")->Targets.empty()) << "Item kept its old list";
}

TEST_F(AIManagerTest, PlayerAroundIgnoresTheAskersOwnRoot) {
  GameObject* me = Tagged("Me", "Player", {0, 0, 0});
  GameObject* hand = world.CreateObject("Hand", me);
  Tagged("Other", "Player", {5, 0, 0});
  manager->FindTargetTag("Player");
  EXPECT_TRUE(manager->IsPlayerAround(*hand, 10));
  // Other stands 5 units away, outside 4; Me, at the origin, would make this true if it counted.
  EXPECT_FALSE(manager->IsPlayerAround(*hand, 4));
  manager->Clear();
  EXPECT_EQ(manager->FindTargetTag("Player"), nullptr) << "a cleared cache starts afresh";
}

}  // namespace
}  // namespace kelto
