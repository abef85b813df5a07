/*
 * Runs NavMeshAgent through simulated frames and judges it by where its game object ends up. Tests
 * lay out geometry, bake, create an agent, give it a destination and step the world. One test
 * turns the order round and lets a NavMeshSurface bake after the agent exists. The later tests
 * disturb an agent already on its way, by disabling, moving or warping it, and check what survives
 * of its destination and path.
 */
#include "nav_fixture.h"
#include "platform/engine/log.h"

namespace kelto::testing {
namespace {

class AgentTest : public NavTest {
 protected:
  // The position is set before the component is added, because tests ask IsOnNavMesh right after
  // this call with no frame in between.
  NavMeshAgent* Agent(const std::string& name, const Vec3& at) {
    GameObject* o = world.CreateObject(name);
    o->SetPosition(at);
    auto* agent = o->AddComponent<NavMeshAgent>();
    agent->Speed = 4;
    agent->Radius = 0.4f;
    return agent;
  }
};

TEST_F(AgentTest, WalksAroundAnObstacleToItsDestination) {
  Ground();
  Box("Wall", {0, 1, 0}, {2, 2, 20}, false);
  ASSERT_TRUE(Nav().Bake(settings).ok);
  NavMeshAgent* agent = Agent("Bot", {-8, 0, 0});
  agent->StoppingDistance = 0.2f;
  ASSERT_TRUE(agent->IsOnNavMesh());
  ASSERT_TRUE(agent->SetDestination({8, 0, 0}));
  EXPECT_NEAR(agent->Destination().x, 8, 0.2f);

  float firstRemaining = -1;
  int steps = 0;
  bool sawDesire = false;
  // The path may not be there in the first frames, so a missing path ends the loop from step 11
  // on. The cap of 1500 steps ends it if the agent never arrives.
  for (; steps < 50 * 30 && !(agent->HasPath() == false && steps > 10); ++steps) {
    Step();
    Vec3 p = agent->gameObject().Position();
    ASSERT_FALSE(std::abs(p.x) < 1 && std::abs(p.z) < 10) << "walked through the wall";
    if (steps == 10) {
      firstRemaining = agent->RemainingDistance();
      EXPECT_EQ(agent->PathStatus(), NavPathStatus::Complete);
    }
    sawDesire = sawDesire || Magnitude(agent->DesiredVelocity()) > 1;
  }
  EXPECT_LT(steps, 50 * 30) << "arrived in time";
  // A route past an end of the wall is at least 12.2 + 2 + 12.2 = 26.4 m, so well over 16 m should
  // be left when step 10 reads it.
  EXPECT_GT(firstRemaining, 16) << "the way round is longer than the straight line";
  EXPECT_TRUE(sawDesire);
  EXPECT_LT(Distance(agent->gameObject().Position(), Vec3(8, 0, 0)), 0.5f);
  EXPECT_LE(agent->RemainingDistance(), 0.5f);
  EXPECT_LE(agent->Velocity().x, 4.01f);
}

TEST_F(AgentTest, AgentsAvoidEachOther) {
  Ground();
  ASSERT_TRUE(Nav().Bake(settings).ok);
  NavMeshAgent* a = Agent("A", {-6, 0, 0});
  NavMeshAgent* b = Agent("B", {6, 0, 0.1f});
  a->SetDestination({6, 0, 0});
  b->SetDestination({-6, 0, 0});
  float closest = 100;
  for (int i = 0; i < 50 * 8; ++i) {
    Step();
    closest = std::min(closest, Distance(a->gameObject().Position(), b->gameObject().Position()));
  }
  // Two radii of 0.4 m touch at 0.8 m between centres, so this allows about 0.2 m of overlap.
  EXPECT_GT(closest, 0.6f) << "they passed each other without overlapping much";
  EXPECT_LT(Distance(a->gameObject().Position(), Vec3(6, 0, 0)), 0.6f);
  EXPECT_LT(Distance(b->gameObject().Position(), Vec3(-6, 0, 0)), 0.6f);
}

TEST_F(AgentTest, OffTheMeshWaitsUntilWarpedOntoIt) {
  Ground();
  ASSERT_TRUE(Nav().Bake(settings).ok);
  LogCapture log;
  NavMeshAgent* agent = Agent("Lost", {300, 0, 300});
  EXPECT_FALSE(agent->IsOnNavMesh());
  EXPECT_FALSE(agent->SetDestination({0, 0, 0}));
  EXPECT_FALSE(agent->SetDestination({0, 0, 0}));
  Step(5);
  EXPECT_EQ(agent->gameObject().Position(), Vec3(300, 0, 300));
  // Two refused destinations and five idle frames share one message. The count is taken before the
  // failing Warp below, which is not part of it.
  EXPECT_EQ(log.Messages().size(), 1u);
  EXPECT_TRUE(log.Contains("not on the navigation mesh"));
  EXPECT_FALSE(agent->Warp({500, 0, 500}));
  EXPECT_TRUE(agent->Warp({2, 0, 2}));
  EXPECT_TRUE(agent->IsOnNavMesh());
  EXPECT_TRUE(agent->SetDestination({5, 0, 2}));
  Step(100);
  EXPECT_LT(Distance(agent->gameObject().Position(), Vec3(5, 0, 2)), 0.3f);
}

TEST_F(AgentTest, AgentEnabledBeforeTheBakeJoinsTheMesh) {
  Ground();
  GameObject* surface = world.CreateObject("Navigation");
  auto* bake = surface->AddComponent<NavMeshSurface>();
  // This surface is not given the fixture's cache directory, so caching is off to keep files of
  // earlier runs out of the result.
  bake->UseCache = false;
  NavMeshAgent* agent = Agent("Early", {1, 0.5f, 1});
  EXPECT_FALSE(agent->IsOnNavMesh());
  Step();  // the surface bakes when the scene starts
  EXPECT_TRUE(Nav().HasMesh());
  EXPECT_TRUE(agent->IsOnNavMesh());
  EXPECT_NEAR(agent->gameObject().Position().y, 0, 0.25f) << "snapped onto the mesh";
}

TEST_F(AgentTest, DisabledAgentStandsStillAndResumesWhenEnabled) {
  Ground();
  ASSERT_TRUE(Nav().Bake(settings).ok);
  NavMeshAgent* agent = Agent("Bot", {0, 0, 0});
  agent->SetDestination({10, 0, 0});
  Step(25);
  agent->SetEnabled(false);
  Vec3 held = agent->gameObject().Position();
  EXPECT_GT(held.x, 1);
  Step(25);
  EXPECT_EQ(agent->gameObject().Position(), held);
  EXPECT_FALSE(agent->IsOnNavMesh());
  // No destination is set again: the one given before the pause must still hold.
  agent->SetEnabled(true);
  Step(50 * 5);
  EXPECT_LT(Distance(agent->gameObject().Position(), Vec3(10, 0, 0)), 0.5f);
}

TEST_F(AgentTest, MovingTheObjectTeleportsTheAgent) {
  Ground();
  ASSERT_TRUE(Nav().Bake(settings).ok);
  NavMeshAgent* agent = Agent("Bot", {0, 0, 0});
  agent->SetDestination({-10, 0, 0});
  Step(5);
  agent->gameObject().SetPosition({10, 0, 10});
  Step();
  EXPECT_NEAR(agent->gameObject().Position().x, 10, 0.2f);
  Step(50 * 8);
  EXPECT_LT(Distance(agent->gameObject().Position(), Vec3(-10, 0, 0)), 0.5f)
      << "kept its destination";
}

// A follower brought back a couple of metres (a warp, or its object moved) goes on along the path
// it had; a long jump, or one through a wall, plans again from where it lands.
TEST_F(AgentTest, ShortHopsKeepThePathAndLongOnesPlanAgain) {
  Ground();
  Box("Wall", {0, 1, 0}, {2, 2, 20}, false);
  ASSERT_TRUE(Nav().Bake(settings).ok);
  struct Hop {
    const char* what;
    Vec3 to;
    bool byWarp;
    bool keepsPath;
  };
  // The last target, x 1.5, lies 0.5 m beyond the wall's face at x 1. That is more than the
  // agent's 0.4 m radius, so there is room to stand there.
  for (const Hop& hop :
       {Hop{"warp back", {-9, 0, 0}, true, true}, Hop{"moved back", {-9, 0, 1}, false, true},
        Hop{"warp far", {-15, 0, -15}, true, false},
        Hop{"through the wall", {1.5f, 0, 0}, true, false}}) {
    SCOPED_TRACE(hop.what);
    NavMeshAgent* agent = Agent(hop.what, {-8, 0, 0});
    ASSERT_TRUE(agent->SetDestination({8, 0, 0}));
    for (int i = 0; i < 60 && !agent->HasPath(); ++i) Step();
    ASSERT_TRUE(agent->HasPath());
    Step(10);
    // A warp takes effect at once, while a moved object is noticed in the next frame and needs a
    // Step. The warp cases take none, since a frame could bring a new path and hide that the old
    // one was dropped.
    if (hop.byWarp) {
      ASSERT_TRUE(agent->Warp(hop.to));
    } else {
      agent->gameObject().SetPosition(hop.to);
      Step();
    }
    EXPECT_NEAR(agent->gameObject().Position().x, hop.to.x, 0.3f);
    EXPECT_EQ(agent->HasPath(), hop.keepsPath) << "a path kept needs no new search";
    EXPECT_TRUE(agent->SetDestination({8, 0, 0})) << "the same destination again";
    EXPECT_EQ(agent->HasPath(), hop.keepsPath);
    for (int i = 0; i < 50 * 20 && Distance(agent->gameObject().Position(), Vec3(8, 0, 0)) > 0.5f;
         ++i)
      Step();
    EXPECT_LT(Distance(agent->gameObject().Position(), Vec3(8, 0, 0)), 0.5f) << "arrived";
    // Removed at once, so the next case's agent does not have to avoid this one on the same route.
    world.DestroyNow(&agent->gameObject());
  }
}

}  // namespace
}  // namespace kelto::testing
