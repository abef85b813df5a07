// The game's own battle royale templates: the match's stage table fits a ten-minute match on a
// kilometre-square map, the aeroplane seats fifty parachutists, and the player carries a hidden
// parachute with the sky stances.
#include <gtest/gtest.h>

#include <functional>

#include "battleroyale/airplane.h"
#include "battleroyale/airplane_spawner.h"
#include "battleroyale/battle_royale_game_play.h"
#include "battleroyale/centre_of_battle.h"
#include "battleroyale/character_sky_driving.h"
#include "characters/character_motor.h"
#include "characters/character_system.h"
#include "characters/player_view.h"
#include "platform/engine/content.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/world.h"
#include "platform/net/network_client.h"
#include "support/captured_log.h"
#include "support/game_content.h"
#include "vehicles/character_driver.h"
#include "vehicles/seat.h"

namespace kelto::testing {
namespace {

// Loads the game's real content and its island scene into a world of its own for each test and
// joins an offline room, so that networked templates can be created without a server. One test
// checks the match's numbers, one the aeroplane and player templates, and the last drives a whole
// flight frame by frame, from boarding to landing.
class BattleRoyaleContent : public ::testing::Test {
 protected:
  // The checks here and in Create are EXPECT because gtest's ASSERT macros return from a void
  // function, which neither a constructor nor a function returning T& allows.
  BattleRoyaleContent() : library(Load()), world(library), scope(world) {
    EXPECT_TRUE(world.Scenes().LoadSceneNow("island"));
    NetworkClient::Of(world).SetOfflineMode(true);
    NetworkClient::Of(world).JoinRandomRoom();
    world.Frame(0.1f);
  }
  static std::shared_ptr<ContentLibrary> Load() { return LoadGameContent(); }
  template <class T>
  T& Create(const char* name) {
    GameObject* o = NetworkClient::Of(world).InstantiateRoomObject(name, {0, 300, 0}, QuatIdentity);
    EXPECT_NE(o, nullptr) << name;
    return *o->GetComponent<T>();
  }

  // Members are built in this order, whatever the initialiser list says: log exists before Load()
  // runs, and scope and world are destroyed before the library.
  CapturedLog log;
  std::shared_ptr<ContentLibrary> library;
  World world;
  World::Scope scope;
};

TEST_F(BattleRoyaleContent, TheStagesFitATenMinuteMatch) {
  auto& match = Create<BattleRoyaleGamePlay>("BattleRoyaleMatch");
  EXPECT_EQ(match.fillBots, 50);
  EXPECT_EQ(match.AirplaneObject.name, "Airplane");
  EXPECT_TRUE(library->Template(match.SafeAreaTemplate.name));
  EXPECT_TRUE(library->Template(match.DeadAreaTemplate.name));
  const auto& stages = match.DeadAreas;
  ASSERT_EQ(stages.size(), 7u);
  EXPECT_NEAR(stages[0].Time + stages[0].EscapeTime, 60, 10);
  EXPECT_NEAR(stages[0].Radius, 560, 40);
  EXPECT_EQ(stages[0].Damage, 0);
  // The countdown counts as match time: with the Time and EscapeTime of all seven stages it must
  // come to between 540 and 660 seconds.
  double total = match.CountdownToPlane;
  int drops = 0;
  for (std::size_t i = 0; i < stages.size(); ++i) {
    total += stages[i].Time + stages[i].EscapeTime;
    drops += stages[i].AirDrop;
    // The opening stage has no earlier one to compare with, but its times and air drop are already
    // in the sums.
    if (i == 0) continue;
    SCOPED_TRACE(i);
    EXPECT_LT(stages[i].Radius, stages[i - 1].Radius);
    EXPECT_GT(stages[i].Damage, stages[i - 1].Damage);
    EXPECT_GT(stages[i].EscapeTime, 0);
  }
  EXPECT_NEAR(stages.back().Radius, 10, 5);
  EXPECT_NEAR(total, 600, 60);
  EXPECT_TRUE(drops == 1 || drops == 2);
}

TEST_F(BattleRoyaleContent, TheAeroplaneSeatsFiftyAndThePlayerHasAParachute) {
  auto& plane = Create<Airplane>("Airplane");
  EXPECT_EQ(plane.Seats.size(), 50u);
  EXPECT_TRUE(plane.NeedParachute);
  EXPECT_EQ(plane.DropObject.name, "SupplyCrate");
  EXPECT_EQ(plane.FindOpenSeatID(), 0);

  GameObject* player = NetworkClient::Of(world).Instantiate("Player", {0, 1, 0}, QuatIdentity);
  ASSERT_NE(player, nullptr);
  auto* sky = player->GetComponent<CharacterSkyDriving>();
  ASSERT_NE(sky, nullptr);
  ASSERT_TRUE(sky->Parachute);
  EXPECT_FALSE(sky->Parachute->ActiveSelf());
  // kParachute serves as an index into the presets, so the list must be longer than its value.
  EXPECT_GT(player->GetComponent<CharacterSystem>()->MovementPreset.size(),
            std::size_t(CharacterSkyDriving::kParachute));
}

TEST_F(BattleRoyaleContent, APlayerFliesJumpsOpensTheParachuteAndLands) {
  // The island with a battle's centre and an aeroplane ring added.
  GameObject* centre = world.CreateObject("CentreOfBattle");
  centre->AddComponent<CentreOfBattle>();
  GameObject* ring = world.CreateObject("PlaneSpawner");
  ring->SetPosition({0, 120, 0});
  // The x scale sets the ring's radius, here 60.
  ring->SetLocalScale({60, 1, 1});
  ring->AddComponent<AirplaneSpawner>();
  GameObject* player = NetworkClient::Of(world).Instantiate("Player", {3, 2, 3}, QuatIdentity);
  ASSERT_NE(player, nullptr);
  auto& match = Create<BattleRoyaleGamePlay>("BattleRoyaleMatch");
  // Set before another frame runs, replacing the template's 50 so that the player flies without
  // bots.
  match.fillBots = 0;
  // Each frame is 0.1 s of game time, so a limit of 120 allows 12 seconds. The condition is asked
  // once more after the loop, so success on the last frame still counts.
  auto step = [&](const std::function<bool()>& done, int frames) {
    for (int i = 0; i < frames && !done(); ++i) world.Frame(0.1f);
    return done();
  };
  ASSERT_TRUE(step([&] { return world.FindObjectOfType<Airplane>() != nullptr; }, 120));
  Airplane& plane = *world.FindObjectOfType<Airplane>();
  plane.EjectDistance = 45;  // out over the island
  world.Frame(0.1f);
  EXPECT_NE(player->GetComponent<CharacterDriver>()->DrivingSeat.Get(), nullptr);

  auto& sky = *player->GetComponent<CharacterSkyDriving>();
  // No input is injected anywhere in this test: the jump must come by itself within 4 seconds, and
  // the parachute within 6 more.
  ASSERT_TRUE(step([&] { return sky.IsJumped(); }, 40));
  EXPECT_EQ(player->GetComponent<PlayerView>()->View, PlayerViewType::FreeView);
  EXPECT_GT(player->Position().y, 100);
  ASSERT_TRUE(step([&] { return sky.Released(); }, 60));
  EXPECT_TRUE(sky.Parachute->ActiveSelf());
  ASSERT_TRUE(step([&] { return sky.IsGrounded(); }, 600));
  // Landing has to undo the flight: parachute closed and hidden, movement index back at 0 and the
  // view returned from FreeView.
  EXPECT_FALSE(sky.Released());
  EXPECT_FALSE(sky.Parachute->ActiveSelf());
  EXPECT_EQ(player->GetComponent<CharacterSystem>()->MovementIndex(), 0);
  EXPECT_EQ(player->GetComponent<PlayerView>()->View, PlayerViewType::FirstVeiw);
}

}  // namespace
}  // namespace kelto::testing
