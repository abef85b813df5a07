#pragma once
// Level data for the firearm tests: a catalogue of firearms and a shooter that holds them.
//
//   catalogue   KT0 Rifle (RifleFPS / RifleTPS), KT1 RifleAmmo, KT2 Shotgun (8 pellets, one
//               shot per press), KT3 Knife (infinite), KT4 Scoped (no spread when aimed)
//   Shooter     tag "Player": NetworkView, AudioSource, CharacterSystem, FPSRayActive,
//               CharacterInventory (Pointer "Eye"), FPSController, with the children
//                 Eye  (0, 1.5, 0)  the shot origin, looking along +z
//                 Hand              PrimaryUse sticker (the third-person weapon in hand)
//                 View              FPSItemView sticker (the first-person weapon)
//   Wall        a 40 × 40 HitProbe 20 units ahead, recording where every ray reaches it
//   Streak      the tracer effect (an empty object that stays, so it can be counted)
//   Flash       the rifle's muzzle flash, shown at its model
#include <string>

#include "characters/character_system.h"
#include "characters/fps_controller.h"
#include "characters/register.h"
#include "characters/register_controls.h"
#include "items/character_inventory.h"
#include "items/item_data.h"
#include "items/item_manager.h"
#include "weapons/fps_weapon_equipment.h"
#include "weapons/item_weapon_equipment.h"
#include "weapons/weapons_fixture.h"

namespace kelto::testing {

inline void AddFirearmContent(ContentLibrary& library) {
  AddWeaponContent(library);
  RegisterCharacterTypes();
  RegisterControlTypes();
  library.MutableProject().tags.push_back("Player");
  library.MutableProject().tags.push_back("Item");
  auto item = [&](const char* name, const char* fields) {
    library.AddTemplate(name, Json(Cat(R"({"name": ")", name, R"(", "tag": "Item", "components": [
        {"type": "NetworkView"}, {"type": "ItemData", "fields": )",
                                       fields, "}]}")));
  };
  auto fps = [&](const char* name, const char* fields) {
    library.AddTemplate(name, Json(Cat(R"({"name": ")", name, R"(", "components": [
        {"type": "FPSWeaponEquipment", "fields": )",
                                       fields, R"(}], "children": [{"name": "Model",
        "components": [{"type": "MeshRenderer", "fields": {"Mesh": "box"}}]}]})")));
  };
  auto tps = [&](const char* name) {
    library.AddTemplate(name, Json(Cat(R"({"name": ")", name, R"(", "components": [
        {"type": "ItemWeaponEquipment", "fields": {"itemType": "PrimaryGun",
         "ProjectileFX": "Streak"}}]})")));
  };
  item("Rifle", R"({"ItemName": "Rifle", "Stack": false, "ItemFPS": "RifleFPS",
                    "ItemEquip": "RifleTPS"})");
  item("RifleAmmo", R"({"ItemName": "Rifle Ammo"})");
  item("Shotgun", R"({"ItemName": "Shotgun", "Stack": false, "ItemFPS": "ShotgunFPS",
                      "ItemEquip": "ShotgunTPS"})");
  item("Knife", R"({"ItemName": "Knife", "Stack": false, "ItemFPS": "KnifeFPS",
                    "ItemEquip": "RifleTPS"})");
  item("Scoped", R"({"ItemName": "Scoped", "Stack": false, "ItemFPS": "ScopedFPS",
                     "ItemEquip": "RifleTPS"})");
  fps("RifleFPS", R"({"FireRate": 0.09, "Spread": 20, "Damage": 1, "ItemUsed": "RifleAmmo",
                      "ReloadTime": 0.5, "ProjectileFX": "Streak", "KickPower": [0.5, 1],
                      "MuzzleFX": "Flash", "MuzzlePoint": "Model"})");
  fps("ShotgunFPS", R"({"FireRate": 0.9, "BulletNum": 8, "Spread": 60, "Damage": 1,
                        "HoldFire": false, "Ammo": 6, "AmmoMax": 6, "ClipSize": 1,
                        "ProjectileFX": "Streak"})");
  fps("KnifeFPS", R"({"FireRate": 0.1, "InfinityAmmo": true, "Ammo": 1, "AmmoMax": 1})");
  fps("ScopedFPS",
      R"({"FireRate": 0.06, "Ammo": 60, "AmmoMax": 60, "Spread": 60, "Damage": 1, "HideWhenZoom": true,
                       "SpreadZoomMult": 0, "FOVZoom": 20})");
  tps("RifleTPS");
  tps("ShotgunTPS");
  library.AddTemplate("Streak", Json(R"({"name": "Streak"})"));
  library.AddTemplate("Flash", Json(R"({"name": "Flash"})"));
  library.AddTemplate("Shooter", Json(R"({"name": "Shooter", "tag": "Player", "components": [
      {"type": "NetworkView"},
      {"type": "AudioSource", "fields": {"PlayOnAwake": false}},
      {"type": "CharacterSystem", "fields": {"DestroyOnDead": false}},
      {"type": "FPSRayActive"},
      {"type": "CharacterInventory", "fields": {"Pointer": "Eye"}},
      {"type": "FPSController"}],
    "children": [
      {"name": "Eye", "position": [0, 1.5, 0]},
      {"name": "Hand", "components": [{"type": "ItemSticker", "fields": {"equipType": "PrimaryUse"}}]},
      {"name": "View", "components": [{"type": "ItemSticker", "fields": {"equipType": "FPSItemView"}}]}]})"));
  library.AddScene("range", Json(R"({"objects": [
      {"name": "Managers", "components": [{"type": "KeltoManager"}, {"type": "GameManager"},
        {"type": "ItemManager", "fields": {"ItemsList": ["Rifle", "RifleAmmo", "Shotgun", "Knife",
                                                          "Scoped"]}}]},
      {"name": "Wall", "position": [0, 1.5, 20], "components": [
        {"type": "BoxCollider", "fields": {"Size": [40, 40, 1]}}, {"type": "HitProbe"}]}]})"));
}

// Catalogue indices of the range's items.
constexpr int kRifle = 0, kRifleAmmo = 1, kShotgun = 2, kKnife = 3, kScoped = 4;

// The z of the wall's near face, where every ray from the eye reaches it.
constexpr float kWallFace = 19.5f;

}  // namespace kelto::testing
