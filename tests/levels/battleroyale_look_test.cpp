// The battle royale level in the game window: a player's view down a town's street, inside a
// house and a warehouse, across the lake, and the island and a town from above, saved among the
// test's artefacts (under KELTO_LOOK_DIR) to look at, and checked for the houses being drawn
// where they stand.
#include <gtest/gtest.h>

#include <string>

#include "apps/kelto/register_types.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/world.h"
#include "platform/render/camera.h"
#include "platform/render/terrain.h"
#include "platform/render/window.h"
#include "support/look_pictures.h"

namespace kelto {
namespace {

using testing::Describe;
using testing::OpenGameWorld;
using testing::ShootLook;

class BattleRoyaleLook : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterAllTypes(); }
  void SetUp() override {
    if (!GameWindow::DisplayAvailable()) GTEST_SKIP() << "no display; run under xvfb-run";
    ASSERT_TRUE(OpenGameWorld(world, scope, window));
    ASSERT_TRUE(world->Scenes().LoadSceneNow("battleroyale"));
    GameObject* o = world->CreateObject("Look Camera");
    o->tag = "MainCamera";
    camera = o->AddComponent<Camera>();
    camera->FarClipPlane = 1400;
    GameObject* ground = world->Find("Ground");
    ASSERT_TRUE(ground);
    terrain = ground->GetComponent<Terrain>();
    ASSERT_TRUE(terrain);
  }
  void TearDown() override {
    window.reset();
    scope.reset();
    world.reset();
  }
  void LookFrom(Vec3 from, Vec3 at) {
    camera->gameObject().SetPosition(from);
    camera->gameObject().LookAt(at);
  }
  const Pixels& Shoot(const std::string& name) {
    return ShootLook(*world, *window, name, KELTO_LOOK_DEFAULT_DIR);
  }

  std::unique_ptr<World> world;
  std::unique_ptr<World::Scope> scope;
  std::unique_ptr<GameWindow> window;
  Camera* camera = nullptr;
  Terrain* terrain = nullptr;
};

TEST_F(BattleRoyaleLook, StreetHousesLakeAndTheIslandFromAbove) {
  GameObject* town = world->Find("Towns/Northfield");
  ASSERT_TRUE(town);
  // In the main street, looking along it past the houses on both sides.
  Vec3 west = town->TransformPoint({-30, 1.7f, 1.5f}), east = town->TransformPoint({30, 2.2f, 0});
  LookFrom(west, east);
  const Pixels& street = Shoot("br-town-street");
  ASSERT_FALSE(street.Empty());
  // The first house on the right side of the street fills its part of the picture: its wall's
  // middle is drawn in the wall's colour family, not sky or grass.
  GameObject* house = town->Find("House00");
  ASSERT_TRUE(house);
  Vec3 wall = camera->WorldToScreenPoint(house->TransformPoint({0, 1.5f, -2.9f}));
  ASSERT_GT(wall.z, 0) << "the house is in front of the camera";
  Color c = street.AtScreen(int(wall.x), int(wall.y));
  EXPECT_FALSE(c.b > c.r + 0.1f) << "sky where the house stands: " << Describe(c);

  // Inside that house, from beside its door towards the back wall.
  LookFrom(house->TransformPoint({-1.2f, 1.6f, -1.8f}), house->TransformPoint({1.5f, 0.8f, 2.5f}));
  ASSERT_FALSE(Shoot("br-house-inside").Empty());

  // A warehouse of the harbour town from the street, and its hall from inside the loading door.
  GameObject* warehouse = world->Find("Towns/Southport/House01");
  ASSERT_TRUE(warehouse);
  LookFrom(warehouse->TransformPoint({-6, 1.7f, -14}), warehouse->TransformPoint({0, 2, 0}));
  ASSERT_FALSE(Shoot("br-warehouse").Empty());
  LookFrom(warehouse->TransformPoint({-3, 1.7f, -3.6f}), warehouse->TransformPoint({3, 0.8f, 3}));
  ASSERT_FALSE(Shoot("br-warehouse-inside").Empty());

  // Across the lake from the rise north of it.
  GameObject* lake = world->Find("Stillwater");
  ASSERT_TRUE(lake);
  Vec3 shore = lake->Position() + Vec3{10, 0, 95};
  shore.y = terrain->gameObject().Position().y + terrain->SampleHeight(shore) + 1.7f;
  LookFrom(shore, lake->Position());
  ASSERT_FALSE(Shoot("br-lake").Empty());

  LookFrom({-330, 230, -420}, {-20, 0, 20});
  ASSERT_FALSE(Shoot("br-island-above").Empty());
  LookFrom(town->Position() + Vec3{-70, 60, -80}, town->Position());
  ASSERT_FALSE(Shoot("br-town-above").Empty());
}

}  // namespace
}  // namespace kelto
