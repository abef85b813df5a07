#pragma once
// Level data for the battle royale tests.
//
//   Hero      a player character: NetworkView, capsule, motor, CharacterSystem, CharacterDriver
//             and CharacterSkyDriving with a "Parachute" child; tag "Player"
//   Dummy     a "Player"-tagged CharacterSystem alone, which stays where it is put
//   Bot       an "Enemy"-tagged CharacterSystem with a shooter brain, the spawner's bot
//   Plane     an Airplane (NeedParachute, two seats, DropObject "Crate", EjectDistance 100,
//             FlyDistance 200, Speed 20)
//   Crate     a networked box with a CrateMark
//   Ring      the zone visuals (y scale 10)
//   BRMatch   the match object: BattleRoyaleGamePlay (fillBots 50) and the other match parts
//   level     managers (a HUD that records broadcasts), a floor at y = 0, "CentreOfBattle" at
//             (100, 0, 50), the aeroplane spawner at (0, 300, 0) on a ring of radius 150, and two
//             bot spawners
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ai/register.h"
#include "battleroyale/airplane.h"
#include "battleroyale/battle_royale_game_play.h"
#include "battleroyale/character_sky_driving.h"
#include "battleroyale/register.h"
#include "bots/register.h"
#include "characters/character_motor.h"
#include "characters/character_system.h"
#include "characters/register.h"
#include "characters/register_damage.h"
#include "core/hud_interface.h"
#include "core/register.h"
#include "items/register.h"
#include "match/register.h"
#include "network/register.h"
#include "platform/engine/content.h"
#include "platform/engine/world.h"
#include "platform/physics/register.h"
#include "support/level_json.h"
#include "vehicles/register.h"
#include "vehicles/seat.h"
#include "weapons/register.h"

namespace kelto::testing {

struct BroadcastLine {
  double at = 0;  // game time
  std::string text;
  float seconds = 0;
};

// The HUD interface, keeping every broadcast line it was given.
class RecordingHud : public HudInterface {
  KELTO_COMPONENT(RecordingHud, HudInterface)
 public:
  void BroadcastingText(std::string text, float seconds) override {
    lines.push_back({GetWorld().time.time, text, seconds});
    HudInterface::BroadcastingText(std::move(text), seconds);
  }
  std::vector<BroadcastLine> lines;
};

class CrateMark : public Component {
  KELTO_COMPONENT(CrateMark, Component)
};

inline std::shared_ptr<ContentLibrary> BattleRoyaleContent() {
  RegisterCoreTypes();
  RegisterNetworkTypes();
  RegisterDamageTypes();
  RegisterCharacterTypes();
  RegisterItemTypes();
  RegisterWeaponTypes();
  RegisterAITypes();
  RegisterBotTypes();
  RegisterPhysicsTypes();
  RegisterVehicleTypes();
  RegisterMatchTypes();
  RegisterBattleRoyaleTypes();
  (void)CharacterMotor::StaticType();
  (void)RecordingHud::StaticType();
  (void)CrateMark::StaticType();
  auto library = std::make_shared<ContentLibrary>();
  library->MutableProject().tags.push_back("Player");
  library->MutableProject().tags.push_back("Enemy");
  library->AddTemplate("Hero", Json(R"({"name": "Hero", "tag": "Player", "layer": 8,
    "components": [
      {"type": "NetworkView"},
      {"type": "CharacterController", "fields": {"Radius": 0.3, "Height": 1.8,
        "Center": [0, 0.9, 0], "StepOffset": 0.3}},
      {"type": "CharacterMotor"},
      {"type": "CharacterSystem", "fields": {"DestroyOnDead": false}},
      {"type": "CharacterDriver"},
      {"type": "CharacterSkyDriving", "fields": {"Parachute": "Parachute"}}],
    "children": [{"name": "Parachute", "position": [0, 3, 0], "active": false}]})"));
  library->AddTemplate("Dummy", Json(R"({"name": "Dummy", "tag": "Player", "components": [
      {"type": "NetworkView"}, {"type": "CharacterSystem", "fields": {"DestroyOnDead": false}}]})"));
  library->AddTemplate("Bot", Json(R"({"name": "Bot", "tag": "Enemy", "components": [
      {"type": "NetworkView"}, {"type": "CharacterSystem", "fields": {"DestroyOnDead": false}},
      {"type": "AICharacterShooterNav"}]})"));
  library->AddTemplate("Plane", Json(R"({"name": "Plane", "components": [
      {"type": "NetworkView"},
      {"type": "Airplane", "fields": {"VehicleName": "Plane", "NeedParachute": true,
        "DropObject": "Crate", "EjectDistance": 100, "FlyDistance": 200, "Speed": 20}}],
    "children": [
      {"name": "S0", "position": [0, -1, 0], "components": [{"type": "Seat"}]},
      {"name": "S1", "position": [0, -1, -1], "components": [{"type": "Seat"}]}]})"));
  library->AddTemplate("Crate", Json(R"({"name": "Crate", "components": [
      {"type": "NetworkView"}, {"type": "CrateMark"}]})"));
  library->AddTemplate("Ring", Json(R"({"name": "Ring", "scale": [1, 10, 1]})"));
  library->AddTemplate("BRMatch", Json(R"({"name": "BRMatch", "components": [
      {"type": "NetworkView"},
      {"type": "BattleRoyaleGamePlay", "fields": {"AirplaneObject": "Plane", "fillBots": 50,
        "SafeArea": "Ring", "DeadArea": "Ring",
        "DeadAreas": [{"Time": 4, "EscapeTime": 2, "Radius": 300},
                      {"Time": 30, "EscapeTime": 10, "Radius": 100, "Damage": 5}]}},
      {"type": "PlayersManager"}, {"type": "ScoreManager"}, {"type": "ChatLog"}]})"));
  library->AddScene("level", Json(R"({"objects": [
      {"name": "Managers", "components": [{"type": "KeltoManager"}, {"type": "GameManager"},
        {"type": "RecordingHud"}, {"type": "AIManager"}, {"type": "GameNetwork",
        "enabled": false}]},
      {"name": "Floor", "layer": 12, "position": [0, -0.5, 0],
       "components": [{"type": "BoxCollider", "fields": {"Size": [2000, 1, 2000]}}]},
      {"name": "CentreOfBattle", "position": [100, 0, 50],
       "components": [{"type": "CentreOfBattle"}]},
      {"name": "PlaneSpawner", "position": [0, 300, 0], "scale": [150, 1, 1],
       "components": [{"type": "AirplaneSpawner"}]},
      {"name": "Bots", "position": [-200, 0, -200], "scale": [40, 1, 40],
       "components": [{"type": "EnemySpawner", "fields": {"ObjectSpawn": ["Bot"],
         "PlayerEnter": false}}]},
      {"name": "MoreBots", "position": [200, 0, -200], "scale": [40, 1, 40],
       "components": [{"type": "EnemySpawner", "fields": {"ObjectSpawn": ["Bot"],
         "PlayerEnter": false}}]}]})"));
  return library;
}

}  // namespace kelto::testing
