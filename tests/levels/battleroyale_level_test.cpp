// The generated battle royale level as the game loads it: what the generator stood on the ground
// really stands on the terrain the game builds, houses stand on level ground without overlapping,
// and the level holds what a match needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bots/enemy_spawner.h"
#include "platform/engine/content.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/world.h"
#include "platform/nav/navigation.h"
#include "platform/physics/collider.h"
#include "platform/render/terrain.h"
#include "support/captured_log.h"
#include "support/game_content.h"

namespace kelto::testing {
namespace {

// Loads the battle royale scene into a fresh world for each test and measures what it finds there.
// Heights are compared with the built terrain, house floors with the ground and with each other,
// and walking routes with a navigation mesh baked on the spot. The terrain pointer stays null when
// the scene has no Ground or that object has no Terrain, so tests that use it assert it first. The
// log is the first member, so it exists before the content and scene load and the messages of both
// can be checked.
class BattleRoyaleLevel : public ::testing::Test {
 protected:
  BattleRoyaleLevel() : library(Load()), world(library), scope(world) {
    EXPECT_TRUE(world.Scenes().LoadSceneNow("battleroyale"));
    GameObject* ground = world.Find("Ground");
    terrain = ground ? ground->GetComponent<Terrain>() : nullptr;
  }
  static std::shared_ptr<ContentLibrary> Load() { return LoadGameContent(); }
  // The sampled height is relative to the terrain object, so that object's own y is added to get a
  // world height. Needs a non-null terrain.
  float GroundY(float x, float z) const {
    return terrain->gameObject().Position().y + terrain->SampleHeight({x, 0, z});
  }
  // Only scene roots count, so a part inside a car whose name also starts with Jeep is not taken
  // for another car. Searching backwards from position 0 can match only at the start of the name.
  std::vector<GameObject*> Jeeps() const {
    std::vector<GameObject*> out;
    for (GameObject* o : world.AllObjects())
      if (!o->Parent() && o->name.rfind("Jeep", 0) == 0) out.push_back(o);
    return out;
  }
  // A missing parent fails the test but yields an empty list, so the caller's loop simply runs
  // zero times instead of dereferencing null.
  std::vector<GameObject*> ChildrenOf(const char* path) {
    GameObject* parent = world.Find(path);
    EXPECT_TRUE(parent) << path;
    return parent ? parent->Children() : std::vector<GameObject*>{};
  }

  CapturedLog log;
  std::shared_ptr<ContentLibrary> library;
  World world;
  World::Scope scope;
  Terrain* terrain = nullptr;
};

TEST_F(BattleRoyaleLevel, WhatStandsOnTheGroundIsAtItsHeight) {
  ASSERT_TRUE(terrain);
  struct Group {
    const char* path;
    float lift;  // metres above the surface the generator placed them
  };
  int checked = 0;
  for (Group g : {Group{"Towns", 0}, Group{"StartPoints", 1}, Group{"Spawners", 1},
                  Group{"BotSpawners", 1.5f}}) {
    for (GameObject* o : ChildrenOf(g.path)) {
      Vec3 p = o->Position();
      // With a lift of 1 and ground at 12.3, a start point passes between about 12.25 and 13.35
      // minus nothing but the 0.05 tolerance around 13.3.
      EXPECT_NEAR(p.y - GroundY(p.x, p.z), g.lift, 0.05f) << g.path << "/" << o->name;
      ++checked;
    }
  }
  for (GameObject* o : Jeeps()) {
    Vec3 p = o->Position();
    EXPECT_NEAR(p.y - GroundY(p.x, p.z), 0.2f, 0.05f) << o->name;
    ++checked;
  }
  // Guards against passing without having looked at anything: empty groups would leave the loops
  // above with nothing to fail on.
  EXPECT_GT(checked, 20);
}

TEST_F(BattleRoyaleLevel, HousesStandOnLevelGroundApart) {
  ASSERT_TRUE(terrain);
  std::vector<GameObject*> towns = ChildrenOf("Towns");
  EXPECT_GE(towns.size(), 3u);
  EXPECT_LE(towns.size(), 5u);
  for (GameObject* town : towns) {
    struct Box {
      Vec3 min, max;
      std::string name;
    };
    // Each floor is compared with those already collected in its town, so every pair is checked
    // once. Houses of different towns are not compared.
    std::vector<Box> floors;
    for (GameObject* house : town->Children()) {
      GameObject* floor = house->Find("Floor");
      // A town also has children that are not houses, and having a Floor is what tells a house
      // here.
      if (!floor) continue;
      Box b{{}, {}, town->name + "/" + house->name};
      floor->GetComponent<BoxCollider>()->WorldBounds(b.min, b.max);
      // The four corners of the floor seen from above. Their y does not matter, since only x and z
      // reach the ground lookup.
      for (Vec3 corner : {b.min, b.max, Vec3{b.min.x, 0, b.max.z}, Vec3{b.max.x, 0, b.min.z}})
        EXPECT_NEAR(GroundY(corner.x, corner.z), town->Position().y, 0.1f) << b.name;
      // Two boxes overlap only if their ranges cross on both x and z. The comparisons are strict,
      // so floors that merely touch pass: 0 to 8 beside 8 to 16 fails the test 8 > 8.
      for (const Box& other : floors)
        EXPECT_FALSE(b.min.x < other.max.x && b.max.x > other.min.x && b.min.z < other.max.z &&
                     b.max.z > other.min.z)
            << b.name << " overlaps " << other.name;
      floors.push_back(b);
    }
    EXPECT_GE(floors.size(), 4u) << town->name;
  }
}

TEST_F(BattleRoyaleLevel, HoldsHillsCarsBotsAndStarts) {
  ASSERT_TRUE(terrain);
  EXPECT_EQ(terrain->Size.x, 1000);
  EXPECT_EQ(terrain->Size.z, 1000);
  const auto& heights = terrain->Heights();
  auto [lo, hi] = std::minmax_element(heights.begin(), heights.end());
  EXPECT_GT(*hi - *lo, 30) << "hills, not a plain";
  EXPECT_GE(terrain->Roads.size(), 5u);

  EXPECT_GE(Jeeps().size(), 4u);
  EXPECT_LE(Jeeps().size(), 8u);

  std::vector<GameObject*> bots = ChildrenOf("BotSpawners");
  EXPECT_GE(bots.size(), 6u);
  for (GameObject* o : bots) {
    auto* spawner = o->GetComponent<EnemySpawner>();
    ASSERT_TRUE(spawner) << o->name;
    EXPECT_GT(o->Position().y, 1) << o->name << " stands above the water";
    // The walking test takes the first objective of each spawner without checking, so an empty
    // list must be caught here.
    ASSERT_FALSE(spawner->Objectives.empty());
    for (const auto& goal : spawner->Objectives) EXPECT_TRUE(goal.Get()) << o->name;
  }
  // Compares counts only: as many start points as towns, wherever they stand.
  EXPECT_EQ(ChildrenOf("StartPoints").size(), ChildrenOf("Towns").size());
  for (const LogMessage& m : log.Messages()) EXPECT_NE(m.level, LogLevel::Error) << m.text;
}

TEST_F(BattleRoyaleLevel, BotsWalkBetweenTownsAndIntoTheHouses) {
  // The towns' flats, their banks and the roads between them are walkable: a bot finds a whole
  // path from each town's square to the next one's, into each house, and from its spawner to its
  // first goal.
  NavMeshSettings settings = world.Find("Navigation")->GetComponent<NavMeshSurface>()->ToSettings();
  // Makes the bake work from the scene just loaded, so a stored mesh cannot answer for it.
  settings.useCache = false;
  NavigationWorld& nav = NavigationWorld::Of(world);
  ASSERT_TRUE(nav.Bake(settings).ok);
  // Moves a point to the nearest mesh within 3 units before a path is asked for. If there is none,
  // the failure is recorded and the point is returned unchanged so the remaining routes are still
  // tried.
  auto onMesh = [&](Vec3 p) {
    auto hit = nav.SamplePosition(p, 3);
    EXPECT_TRUE(hit) << "no mesh near " << p.x << ", " << p.z;
    return hit ? hit->position : p;
  };
  std::vector<GameObject*> towns = ChildrenOf("Towns");
  for (std::size_t i = 0; i < towns.size(); ++i) {
    GameObject* from = towns[i]->Find("Square");
    // The modulo closes the ring: with four towns the routes are 0 to 1, 1 to 2, 2 to 3 and 3 to
    // 0.
    GameObject* to = towns[(i + 1) % towns.size()]->Find("Square");
    NavPath path = nav.CalculatePath(onMesh(from->Position()), onMesh(to->Position()));
    EXPECT_EQ(path.status, NavPathStatus::Complete) << towns[i]->name;
  }
  // Every house of every town is walked into through its door: from the town's square to the
  // middle of the house's floor, where the mesh must lie inside the walls (not only outside).
  for (GameObject* town : towns) {
    Vec3 square = onMesh(town->Find("Square")->Position());
    for (GameObject* house : town->Children()) {
      if (!house->Find("Floor")) continue;
      SCOPED_TRACE(town->name + "/" + house->name);
      Vec3 inside = house->TransformPoint({0, 0.1f, 0});
      // The radius is much smaller than the 3 used by onMesh, so that mesh outside the walls is
      // not accepted as the floor.
      auto hit = nav.SamplePosition(inside, 0.5f);
      EXPECT_TRUE(hit) << "no walkable floor inside";
      if (!hit) continue;
      NavPath path = nav.CalculatePath(square, hit->position);
      EXPECT_EQ(path.status, NavPathStatus::Complete);
      // Besides the status, the last corner must lie within 0.3 of the target. The empty check
      // comes first because back() needs an element.
      EXPECT_TRUE(!path.corners.empty() && glm::length(path.corners.back() - hit->position) < 0.3f)
          << "the path stops short of the inside";
    }
  }
  for (GameObject* o : ChildrenOf("BotSpawners")) {
    GameObject* goal = o->GetComponent<EnemySpawner>()->Objectives.front().Get();
    ASSERT_TRUE(goal);
    NavPath path = nav.CalculatePath(onMesh(o->Position()), onMesh(goal->Position()));
    EXPECT_EQ(path.status, NavPathStatus::Complete) << o->name;
  }
}

}  // namespace
}  // namespace kelto::testing
