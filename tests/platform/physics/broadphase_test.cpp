// Terrains live beside the broadphase trees: bodies still land on them with the usual events
// (also once they rest), queries still find them, and a moved terrain pairs anew.
#include <algorithm>
#include <cmath>
#include <vector>

#include "physics_fixture.h"

namespace kelto::testing {
namespace {

class TerrainPairsTest : public PhysicsTest {
 protected:
  TerrainCollider* Land(const Vec3& corner) {
    GameObject* land = world.CreateObject("Land");
    land->SetPosition(corner);
    auto* terrain = land->AddComponent<TerrainCollider>();
    std::vector<float> heights(33 * 33);
    for (int r = 0; r < 33; ++r)
      for (int c = 0; c < 33; ++c)
        heights[r * 33 + c] = 0.5f + 0.1f * std::sin(float(c) * 0.3f) * std::cos(float(r) * 0.2f);
    terrain->Size = {64, 10, 64};
    terrain->SetHeights(33, heights);
    Refresh(*land);
    return terrain;
  }
  GameObject* Crate(const Vec3& position) {
    GameObject* o = world.CreateObject("Crate");
    o->SetPosition(position);
    o->AddComponent<BoxCollider>();
    o->AddComponent<RigidBody>()->Mass = 5;
    return o;
  }
};

TEST_F(TerrainPairsTest, CratesLandAndRestOnATerrainWithEnterStayExit) {
  TerrainCollider* terrain = Land({-32, 0, -32});
  GameObject* crate = Crate({3, terrain->HeightAt(3, 4) + 2, 4});
  auto* log = crate->AddComponent<EventLog>();
  // Long enough for the crate to fall asleep and rest in the broadphase's resting set.
  Step(250);
  EXPECT_NEAR(crate->Position().y, terrain->HeightAt(3, 4) + 0.5f, 0.1f);
  EXPECT_EQ(log->Count("CollisionEnter:Land"), 1);
  EXPECT_GT(log->Count("CollisionStay:Land"), 200) << "resting keeps the contact";
  EXPECT_EQ(log->Count("CollisionExit:Land"), 0);

  crate->SetPosition({3, 30, 4});
  Step(2);
  EXPECT_EQ(log->Count("CollisionExit:Land"), 1);
  Step(200);
  EXPECT_EQ(log->Count("CollisionEnter:Land"), 2) << "falls back and lands again";

  auto near = Physics().OverlapSphere({10, terrain->HeightAt(10, 10), 10}, 0.5f);
  EXPECT_NE(std::find(near.begin(), near.end(), terrain), near.end());
  EXPECT_TRUE(Physics().OverlapSphere({10, 20, 10}, 0.5f).empty());
}

TEST_F(TerrainPairsTest, AMovedTerrainCatchesWhatRestsAboveIt) {
  TerrainCollider* terrain = Land({-32, 0, -32});
  // A crate resting on a box off the terrain's edge, long enough to be in the resting set.
  GameObject* shelf = Box("Shelf", {100, 14.5f, 0}, {4, 1, 4});
  GameObject* crate = Crate({100, 15.6f, 0});
  Step(250);
  ASSERT_NEAR(crate->Position().y, 15.5f, 0.05f);
  // The terrain moves under the crate, the shelf goes: the crate falls onto the terrain.
  terrain->gameObject().SetPosition({70, 0, -32});
  Step();
  shelf->SetActive(false);
  crate->GetComponent<RigidBody>()->WakeUp();
  Step(150);
  EXPECT_NEAR(crate->Position().y, terrain->HeightAt(100, 0) + 0.5f, 0.1f);
}

}  // namespace
}  // namespace kelto::testing
