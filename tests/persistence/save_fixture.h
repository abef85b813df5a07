#pragma once
// Level data for the player-save tests: the item catalogue and sticker rig of the item tests
// (items/items_fixture.h), a character with the character core ("Keeper": the six stickers of
// "Character"), and a level scene "savelevel" whose managers hold the game settings, the level
// list ("Island" on this scene, "Desert"), the catalogue, the player save and the player
// manager (saving every 5 s), and a character manager with two presets (Keeper, Character).
#include "characters/character_system.h"
#include "characters/player_manager.h"
#include "characters/register.h"
#include "characters/register_damage.h"
#include "core/game_manager.h"
#include "core/level_manager.h"
#include "items/items_fixture.h"
#include "network/register.h"
#include "persistence/character_manager.h"
#include "persistence/player_save.h"
#include "persistence/register.h"

namespace kelto::testing {

inline void AddSaveContent(ContentLibrary& library) {
  AddItemContent(library);
  library.MutableProject().tags.push_back("Player");
  RegisterNetworkTypes();
  RegisterDamageTypes();
  RegisterCharacterTypes();
  RegisterPersistenceTypes();
  library.AddTemplate("Keeper", Json(R"({"name": "Keeper", "tag": "Player", "components": [
      {"type": "NetworkView"}, {"type": "CharacterSystem", "fields": {"DestroyOnDead": false}},
      {"type": "CharacterInventory", "fields": {"EquipStarter": true, "StarterItems": [{"item": "Ammo", "Num": 5}]}}],
    "children": [
      {"name": "Hand", "components": [{"type": "ItemSticker", "fields": {"equipType": "PrimaryUse"}}]},
      {"name": "View", "components": [{"type": "ItemSticker", "fields": {"equipType": "FPSItemView"}}]},
      {"name": "Head", "components": [{"type": "ItemSticker", "fields": {"equipType": "Head"}}]},
      {"name": "GunA", "components": [{"type": "ItemSticker", "fields": {"equipType": "PrimaryGun", "Tag": "A"}}]},
      {"name": "GunB", "components": [{"type": "ItemSticker", "fields": {"equipType": "PrimaryGun", "Tag": "B"}}]},
      {"name": "Side", "components": [{"type": "ItemSticker", "fields": {"equipType": "SecondaryGun"}}]}]})"));
  library.AddScene("savelevel", Json(R"({"objects": [
      {"name": "Managers", "components": [{"type": "KeltoManager"}, {"type": "GameManager"},
        {"type": "LevelManager", "fields": {"LevelPresets": [
          {"LevelName": "Island", "SceneName": "savelevel"},
          {"LevelName": "Desert", "SceneName": "desert"}]}},
        {"type": "ItemManager",
         "fields": {"ItemsList": ["Rifle", "Ammo", "Pistol", "Medkit", "Helmet", "Wall"]}},
        {"type": "PlayerSave"}, {"type": "PlayerManager", "fields": {"SaveInterval": 5}},
        {"type": "CharacterManager", "fields": {"CharacterPresets": [
          {"CharacterPrefab": "Keeper", "Name": "Keeper"},
          {"CharacterPrefab": "Character", "Name": "Trader"}]}}]},
      {"name": "Hud", "components": [{"type": "HudInterface"}]}]})"));
}

// Loads the save level into the current world as the running level and runs its start (the
// game settings read their stored name then), then names its player `name`.
inline void LoadSaveLevel(World& world, const std::string& name) {
  EXPECT_TRUE(world.Scenes().LoadSceneNow("savelevel"));
  world.Frame(1.0f / 60);
  Kelto& registry = Kelto::Current();
  registry.levelManager->currentLevel = "savelevel";
  registry.gameManager->UserName = name;
}

}  // namespace kelto::testing
