/*
 * Writes small JSON files into a temporary content folder and checks what the physics settings
 * become. One path loads the folder into a ContentLibrary, builds a World on it and reads the
 * result from its PhysicsWorld; the other hands the folder to ValidateContent and reads the error
 * list. Each test must write physics.json before loading or validating.
 */
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>

#include "physics_fixture.h"
#include "platform/engine/log.h"
#include "platform/physics/register.h"

namespace kelto::testing {
namespace {

namespace fs = std::filesystem;

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The seed is shared by the whole run, so the test name is what keeps two tests' folders
    // apart.
    dir = fs::temp_directory_path() /
          ("kelto-physics-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
           "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    Write("project.json", R"({"layers": {"10": "Item", "12": "Terrain"}})");
  }
  void TearDown() override { fs::remove_all(dir); }
  void Write(const std::string& name, const std::string& text) {
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // anyone loads it.
    std::ofstream(dir / name) << text;
  }
  fs::path dir;
};

TEST_F(SettingsTest, PhysicsFileSetsGravityTriggersAndIgnoredPairs) {
  Write("physics.json",
        R"({"gravity": [0, -5, 0], "queriesHitTriggers": false, "ignore": [["Terrain", 10]]})");
  std::vector<std::string> errors;
  auto library = ContentLibrary::Load(dir, errors);
  ASSERT_TRUE(errors.empty());
  World world(library);
  PhysicsWorld& physics = PhysicsWorld::Of(world);
  EXPECT_EQ(physics.Gravity(), Vec3(0, -5, 0));
  EXPECT_FALSE(physics.queriesHitTriggers);
  // The file lists the pair as Terrain (12) then 10; asking in the opposite order shows that the
  // rule is symmetric.
  EXPECT_FALSE(physics.LayersCollide(10, 12));
  EXPECT_TRUE(physics.LayersCollide(10, 10));
  EXPECT_EQ(physics.CollisionMaskOf(12), ~LayerBit(10));
}

TEST_F(SettingsTest, ValidatorReportsBadPhysicsSettings) {
  RegisterPhysicsTypes();
  Write("physics.json",
        R"({"gravity": [0, "down", 0], "ignore": [["Terrain", "Lava"], [3]], "wind": 1})");
  auto errors = ValidateContent(dir);
  // A superset match lets other errors appear, in whatever order; the number after /ignore/ is the
  // pair's zero-based index.
  EXPECT_THAT(errors,
              ::testing::IsSupersetOf({"physics.json:/gravity: expected three numbers",
                                       "physics.json:/ignore/0: expected a pair of layers named in "
                                       "project.json or 0..31",
                                       "physics.json:/ignore/1: expected a pair of layers named in "
                                       "project.json or 0..31",
                                       "physics.json:/wind: unknown setting"}));
}

TEST_F(SettingsTest, BrokenPhysicsFileLeavesTheDefaults) {
  Write("physics.json", "{ not json");
  std::vector<std::string> errors;
  auto library = ContentLibrary::Load(dir, errors);
  // Capturing starts after Load, so the expected error has to come from setting up the world.
  LogCapture log;
  World world(library);
  PhysicsWorld& physics = PhysicsWorld::Of(world);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "physics.json"));
  EXPECT_NEAR(physics.Gravity().y, -9.81f, 1e-5);
  EXPECT_TRUE(physics.LayersCollide(10, 12));
}

}  // namespace
}  // namespace kelto::testing
