// The game's own Jeep on the first level, on one offline peer: it stays parked while empty, a
// player gets in from beside it, drives it forward on the keys' input, brakes, and gets out
// beside it onto the ground.
#include <gtest/gtest.h>

#include "characters/character_system.h"
#include "characters/fps_controller.h"
#include "platform/engine/content.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/world.h"
#include "platform/net/network_client.h"
#include "platform/physics/character_controller.h"
#include "support/captured_log.h"
#include "support/game_content.h"
#include "vehicles/car.h"
#include "vehicles/car_control.h"
#include "vehicles/character_driver.h"
#include "vehicles/seat.h"

namespace kelto::testing {
namespace {

class JeepContent : public ::testing::Test {
 protected:
  JeepContent() : library(Load()), world(library), scope(world) {
    EXPECT_TRUE(world.Scenes().LoadSceneNow("island"));
    Net().SetOfflineMode(true);
    Net().JoinRandomRoom();
  }
  static std::shared_ptr<ContentLibrary> Load() { return LoadGameContent(); }
  NetworkClient& Net() { return NetworkClient::Of(world); }
  void StepSeconds(float seconds) {
    for (int i = 0; i < int(seconds * 60 + 0.5f); ++i) world.Frame(1.0f / 60);
  }
  Car& Jeep() { return *world.Find("Jeep")->GetComponent<Car>(); }
  float Uprightness() { return glm::dot(Jeep().gameObject().Up(), Vec3(0, 1, 0)); }

  CapturedLog log;
  std::shared_ptr<ContentLibrary> library;
  World world;
  World::Scope scope;
};

TEST_F(JeepContent, APlayerGetsInDrivesBrakesAndGetsOutBesideIt) {
  StepSeconds(2);  // settled on its wheels
  Vec3 parked = Jeep().gameObject().Position();
  StepSeconds(4);
  EXPECT_LT(Distance(Jeep().gameObject().Position(), parked), 0.05f) << "the empty car stays put";
  EXPECT_GT(Uprightness(), 0.99f);
  // The visible wheels stand on the ground under their colliders.
  for (const char* tyre : {"Jeep/TyreFL", "Jeep/TyreRR"})
    EXPECT_NEAR(world.Find(tyre)->Position().y, 0.4f, 0.02f) << tyre;

  // From beside the driver's door, the player looks at the car and interacts.
  GameObject* player = Net().Instantiate("Player", parked + Vec3(-2.5f, 0.2f, 0), QuatIdentity);
  ASSERT_NE(player, nullptr);
  StepSeconds(1);
  auto* character = player->GetComponent<CharacterSystem>();
  character->Interactive(player->Position() + Vec3(0, 1.5f, 0), Normalized(Vec3(1, -0.4f, 0)));
  StepSeconds(0.2f);
  auto* driver = player->GetComponent<CharacterDriver>();
  ASSERT_TRUE(driver->DrivingSeat);
  EXPECT_TRUE(driver->DrivingSeat->IsDriver);
  EXPECT_FALSE(character->controller->Enabled());

  // W held for three seconds: the car drives forward along +z and stays on its wheels.
  auto* controls = player->GetComponent<FPSController>();
  for (int frame = 0; frame < 180; ++frame) {
    controls->MoveCommand({0, 0, 1}, false);
    world.Frame(1.0f / 60);
  }
  Vec3 driven = Jeep().gameObject().Position();
  EXPECT_GT(driven.z - parked.z, 4) << "driven " << driven.z - parked.z << " m";
  EXPECT_LT(std::abs(driven.x - parked.x), 1);
  EXPECT_GT(Uprightness(), 0.95f);
  EXPECT_GT(Jeep().car->Speed, 5);
  EXPECT_LT(Distance(player->Position(), driver->DrivingSeat->gameObject().Position()), 1e-3f);

  // Space brakes the car to a stop.
  for (int frame = 0; frame < 240; ++frame) {
    controls->MoveCommand({0, 0, 0}, true);
    world.Frame(1.0f / 60);
  }
  EXPECT_LT(Jeep().car->Speed, 1);

  // F: out beside the driver's door, standing on the ground.
  controls->OutVehicle();
  StepSeconds(1.5f);
  EXPECT_FALSE(driver->DrivingSeat);
  EXPECT_EQ(player->Parent(), nullptr);
  EXPECT_TRUE(character->controller->Enabled());
  Vec3 car = Jeep().gameObject().Position();
  EXPECT_GT(Distance(Vec3(player->Position().x, 0, player->Position().z), Vec3(car.x, 0, car.z)),
            1.2f);
  EXPECT_LT(player->Position().y, 0.2f);
  EXPECT_FALSE(Jeep().car->IsEngineStarted);
}

}  // namespace
}  // namespace kelto::testing
