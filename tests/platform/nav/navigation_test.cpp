/*
 * Checks baking and the queries on a baked mesh directly, without agents: paths, nearest
 * positions, random points and the cache file. Tests build colliders, bake, and compare the
 * answers with numbers taken from the colliders' own extents. The cache tests bake several times
 * over one directory, so each result there depends on the bakes before it.
 */
#include <filesystem>
#include <fstream>

#include "nav_fixture.h"
#include "platform/engine/log.h"
#include "platform/physics/rigid_body.h"

namespace kelto::testing {
namespace {

class NavigationTest : public NavTest {};

// Compares x and z and ignores height, so half.y may be left 0. A point exactly on the edge counts
// as outside, which lets a path run along it.
bool InsideFootprint(const Vec3& p, const Vec3& centre, const Vec3& half) {
  return std::abs(p.x - centre.x) < half.x && std::abs(p.z - centre.z) < half.z;
}

TEST_F(NavigationTest, PathGoesAroundAnObstacle) {
  Ground();
  Box("Wall", {0, 1, 0}, {2, 2, 20}, false);
  ASSERT_TRUE(Nav().Bake(settings).ok);
  NavPath path = Nav().CalculatePath({-8, 0, 0}, {8, 0, 0});
  ASSERT_EQ(path.status, NavPathStatus::Complete);
  ASSERT_GE(path.corners.size(), 3u) << "turns around an end of the wall";
  EXPECT_NEAR(path.corners.front().x, -8, 0.3f);
  EXPECT_NEAR(path.corners.back().x, 8, 0.3f);
  EXPECT_GT(path.Length(), 16 + 4) << "longer than the straight line through the wall";
  for (std::size_t i = 1; i < path.corners.size(); ++i)
    for (float t = 0; t <= 1; t += 0.05f) {
      Vec3 p = Lerp(path.corners[i - 1], path.corners[i], t);
      // The wall's half sizes, 1 and 10, are grown by 0.4 m of agent clearance. Corners alone
      // could all be clear while a leg cuts through, so each leg is sampled at steps of a
      // twentieth, about 0.6 m on a 12 m leg.
      EXPECT_FALSE(InsideFootprint(p, {0, 0, 0}, {1 + 0.4f, 0, 10 + 0.4f})) << p.x << "," << p.z;
    }
}

// Walls thinner than a cell, at cells of half a metre, still block: the path goes round their
// ends (each wall is 20 m long across z).
TEST_F(NavigationTest, WallsThinnerThanACellBlockThePath) {
  Ground();
  Box("Thin", {-4, 1.5f, 0.1f}, {0.15f, 3, 20}, false);
  Box("Thicker", {4.13f, 1.5f, 0}, {0.2f, 3, 20}, false);
  settings.cellSize = 0.5f;
  ASSERT_TRUE(Nav().Bake(settings).ok);
  NavPath path = Nav().CalculatePath({-8, 0, 0}, {8, 0, 0});
  ASSERT_EQ(path.status, NavPathStatus::Complete);
  for (float wall : {-4.0f, 4.13f})
    for (std::size_t i = 1; i < path.corners.size(); ++i) {
      Vec3 a = path.corners[i - 1], b = path.corners[i];
      // A positive product means both ends lie on the same side of the wall. This also skips legs
      // of constant x beside the wall, which would divide by zero below.
      if ((a.x - wall) * (b.x - wall) > 0) continue;
      // Finds z where the leg meets the wall's x. A leg from (-8, 0) to (-2, 18) meets x -4 at 0 +
      // 18 * 4 / 6 = 12, past the wall's end.
      float z = a.z + (b.z - a.z) * (wall - a.x) / (b.x - a.x);
      EXPECT_GE(std::abs(z), 10) << "crosses the wall at x " << wall << " at z " << z;
    }
}

TEST_F(NavigationTest, SolidsAreNotHollowAndWalkableTopsAreKept) {
  Ground();
  Box("Building", {-10, 5, -10}, {10, 10, 10}, false);
  Box("Stage", {10, 0.5f, 10}, {8, 1, 8}, true);
  ASSERT_TRUE(Nav().Bake(settings).ok);
  // The building's sides are 5 m from this point, so a search of 2 m cannot reach the ground
  // outside and pass for a floor within.
  EXPECT_FALSE(Nav().SamplePosition({-10, 0.2f, -10}, 2)) << "no floor inside the building";
  EXPECT_FALSE(Nav().SamplePosition({-10, 10.1f, -10}, 1)) << "its roof is not walkable";
  auto top = Nav().SamplePosition({10, 1.2f, 10}, 1);
  ASSERT_TRUE(top);
  EXPECT_NEAR(top->position.y, 1, 0.25f);
  auto floor = Nav().SamplePosition({0, 0.5f, 0}, 1);
  ASSERT_TRUE(floor);
  EXPECT_NEAR(floor->position.y, 0, 0.25f);
  // Both ends are on the mesh but not joined, which gives Partial and not Invalid.
  EXPECT_EQ(Nav().CalculatePath({0, 0, 0}, {10, 1, 10}).status, NavPathStatus::Partial)
      << "a 1 m stage is too high to climb";
}

TEST_F(NavigationTest, RandomPointsLieOnTheMeshWithinTheRadius) {
  Ground();
  ASSERT_TRUE(Nav().Bake(settings).ok);
  for (int i = 0; i < 30; ++i) {
    auto p = Nav().RandomPointInRadius({5, 0, -5}, 4);
    ASSERT_TRUE(p);
    // Distance is taken in the plane because the mesh may lie a little above or below the query's
    // height; the extra 0.001 absorbs rounding.
    EXPECT_LE(Distance(Vec3(p->x, 0, p->z), Vec3(5, 0, -5)), 4.001f);
    EXPECT_NEAR(p->y, 0, 0.25f);
  }
  EXPECT_FALSE(Nav().RandomPointInRadius({500, 0, 500}, 4)) << "no mesh there";
}

TEST_F(NavigationTest, CachedMeshIsReusedUntilGeometryOrSettingsChange) {
  Ground();
  GameObject* wall = Box("Wall", {0, 1, 0}, {2, 2, 20}, false);
  NavBakeReport first = Nav().Bake(settings);
  ASSERT_TRUE(first.ok);
  EXPECT_FALSE(first.fromCache);
  EXPECT_TRUE(std::filesystem::exists(first.cacheFile));

  NavBakeReport second = Nav().Bake(settings);
  EXPECT_TRUE(second.fromCache);
  EXPECT_EQ(second.key, first.key);
  EXPECT_EQ(second.polygons, first.polygons);
  EXPECT_EQ(Nav().CalculatePath({-8, 0, 0}, {8, 0, 0}).status, NavPathStatus::Complete);

  wall->SetPosition({5, 1, 0});
  NavBakeReport moved = Nav().Bake(settings);
  EXPECT_FALSE(moved.fromCache);
  EXPECT_NE(moved.key, first.key);

  // The wall stays where it was moved to, so the radius is the one difference from the bake
  // before, and the key is compared with that one.
  NavMeshSettings wider = settings;
  wider.agentRadius = 0.8f;
  NavBakeReport resized = Nav().Bake(wider);
  EXPECT_FALSE(resized.fromCache);
  EXPECT_NE(resized.key, moved.key);

  // A second world of the same level (the next run of the game) loads the file.
  World other(library);
  World::Scope otherScope(other);
  GameObject* g = other.CreateObject("Ground");
  g->SetPosition({0, -0.5f, 0});
  auto* box = g->AddComponent<BoxCollider>();
  box->Size = {40, 1, 40};
  box->Walkable = true;
  GameObject* w = other.CreateObject("Wall");
  w->SetPosition({0, 1, 0});
  w->AddComponent<BoxCollider>()->Size = {2, 2, 20};
  // This level has the wall in its first place, so it matches the first bake and not the later
  // two. The hit shows that bakes under other keys left the first file usable.
  NavBakeReport again = NavigationWorld::Of(other).Bake(settings);
  EXPECT_TRUE(again.fromCache);
  EXPECT_EQ(again.key, first.key);
}

TEST_F(NavigationTest, DamagedCacheFileIsRebuilt) {
  Ground();
  NavBakeReport first = Nav().Bake(settings);
  ASSERT_TRUE(first.ok);
  // The shortened file stays in place, so the next bake comes upon it, warns and builds afresh
  // instead of failing.
  std::filesystem::resize_file(first.cacheFile, 100);
  LogCapture log;
  NavBakeReport again = Nav().Bake(settings);
  EXPECT_TRUE(again.ok);
  EXPECT_FALSE(again.fromCache);
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "cannot be read"));
  EXPECT_TRUE(Nav().Bake(settings).fromCache) << "the rebuilt file is good again";
}

TEST_F(NavigationTest, OnlyStaticWalkableGeometryCounts) {
  LogCapture log;
  Box("Crate", {0, 0.5f, 0}, {4, 1, 4}, false);
  EXPECT_FALSE(Nav().Bake(settings).ok) << "nothing walkable";
  EXPECT_TRUE(log.Contains("No collider is marked Walkable"));
  GameObject* raft = Box("Raft", {10, 0, 0}, {10, 1, 10}, true);
  // The raft is marked Walkable, so the body is what rules it out.
  raft->AddComponent<RigidBody>();
  EXPECT_FALSE(Nav().Bake(settings).ok) << "a moving body is no ground";
  EXPECT_FALSE(Nav().SamplePosition({0, 0, 0}, 5));
}

TEST_F(NavigationTest, BadQueriesAnswerNothing) {
  LogCapture log;
  EXPECT_FALSE(Nav().SamplePosition({0, 0, 0}, 1)) << "no mesh yet";
  Ground();
  ASSERT_TRUE(Nav().Bake(settings).ok);
  const float nan = std::nanf("");
  // The second pass repeats the same mistakes to show that a kind of mistake is logged once: seven
  // bad queries in this test leave three messages, and the bad path adds none.
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(Nav().SamplePosition({nan, 0, 0}, 1));
    EXPECT_FALSE(Nav().RandomPointInRadius({0, 0, 0}, -1));
    EXPECT_EQ(Nav().CalculatePath({nan, 0, 0}, {1, 0, 1}).status, NavPathStatus::Invalid);
  }
  EXPECT_EQ(log.Messages().size(), 3u);  // no mesh, bad sample, bad random point
  NavMeshSettings bad = settings;
  bad.cellSize = 0;
  EXPECT_FALSE(Nav().Bake(bad).ok);
}

TEST_F(NavigationTest, TerrainBakesAcrossTiles) {
  GameObject* land = world.CreateObject("Land");
  land->SetPosition({-60, 0, -60});
  auto* terrain = land->AddComponent<TerrainCollider>();
  terrain->Size = {120, 6, 120};
  // 61 samples a side over 120 m leave 60 gaps of 2 m. The heights follow a sine between 0 and 1
  // that varies by column and is the same in each row.
  std::vector<float> heights(61 * 61);
  for (int r = 0; r < 61; ++r)
    for (int c = 0; c < 61; ++c) heights[r * 61 + c] = 0.5f + 0.5f * std::sin(c * 0.1f);
  terrain->SetHeights(61, heights);
  terrain->Walkable = true;
  NavBakeReport report = Nav().Bake(settings);
  ASSERT_TRUE(report.ok);
  // With more than four tiles, a path from corner to corner has to cross tile borders.
  EXPECT_GT(report.tiles, 4);
  NavPath path = Nav().CalculatePath({-50, terrain->HeightAt(-50, -50), -50},
                                     {50, terrain->HeightAt(50, 50), 50});
  EXPECT_EQ(path.status, NavPathStatus::Complete) << "tiles join up";
  EXPECT_NEAR(path.corners.back().y, terrain->HeightAt(50, 50), 0.5f);
}

}  // namespace
}  // namespace kelto::testing
