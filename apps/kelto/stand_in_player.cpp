#include "apps/kelto/stand_in_player.h"

#include "bots/ai_character_shooter_nav.h"
#include "characters/character_system.h"
#include "characters/fps_controller.h"
#include "characters/player_input_controller.h"
#include "characters/player_manager.h"
#include "core/kelto.h"
#include "items/character_inventory.h"
#include "platform/engine/log.h"
#include "platform/engine/world.h"
#include "vehicles/character_driver.h"
#include "vehicles/seat.h"
#include "weapons/fps_weapon_equipment.h"

namespace kelto {

namespace {

// Where a bot's eye and aim sit on the body: the shot pointer the brain aims.
constexpr Vec3 kAimPointerAt{0, 1.55f, 0.25f};
// What the stand-in takes when it passes by, as a bot does.
const std::vector<std::string> kPickUps = {
    "AssaultRifle", "Pistol",        "Shotgun", "SniperRifle", "RifleAmmo",
    "PistolAmmo",   "ShotgunShells", "Pills",   "Bandage",     "Medkit"};
// Seconds seated in the aeroplane before jumping, drawn from the world's seeded random.
constexpr float kJumpAfterMin = 3, kJumpAfterMax = 15;

CharacterSystem* LocalCharacter() {
  PlayerManager* players = Kelto::Current().playerManager.Get();
  if (!players) return nullptr;
  auto* character = dynamic_cast<CharacterSystem*>(players->PlayingCharacter.Get());
  return character && character->IsMine() && character->IsAlive ? character : nullptr;
}

}  // namespace

void StandInPlayer::TakeOver(World& world, CharacterSystem& character) {
  GameObject& body = character.gameObject();
  GameObject* aim = world.CreateObject("AimPointer", &body);
  aim->SetLocalPosition(kAimPointerAt);
  if (CharacterInventory* inventory = character.inventory.Get()) inventory->Pointer = aim;
  // A weapon already in hand took its pointer when it started; later ones take the inventory's.
  for (FPSWeaponEquipment* weapon : body.GetComponentsInChildren<FPSWeaponEquipment>(true))
    weapon->Pointer = aim;
  AICharacterShooterNav* nav = body.AddComponent<AICharacterShooterNav>();
  nav->TargetTag = {"Enemy", "Player"};
  nav->Pointer = aim;
  nav->Fighting = true;
  nav->character = &character;
  for (const std::string& name : kPickUps) nav->PickUpItems.push_back(TemplateRef{name});
  driven = &character;
  brain = nav;
  seatedSince = -1;
  Log::Info("[StandIn] the bot brain drives the local player's character");
}

void StandInPlayer::Update(World& world) {
  World::Scope scope(world);
  CharacterSystem* character = LocalCharacter();
  if (!character) return;
  // Nobody types in a headless run: the keyboard's controller would hold the controls at rest.
  // Looked for once a scene (the search visits every object).
  if (world.ActiveSceneId() != keyboardSearchedIn) {
    keyboardSearchedIn = world.ActiveSceneId();
    if (auto* keyboard = world.FindObjectOfType<PlayerInputController>())
      keyboard->SetEnabled(false);
  }
  if (driven.Get() != character || !brain) TakeOver(world, *character);
  AICharacterShooterNav* nav = brain.Get();
  auto* driver = character->gameObject().GetComponent<CharacterDriver>();
  bool seated = driver && driver->DrivingSeat;
  nav->SetEnabled(!seated);
  if (!seated) {
    seatedSince = -1;
    return;
  }
  const double now = world.time.time;
  if (seatedSince < 0) {
    seatedSince = now;
    jumpAfter = world.random.Range(kJumpAfterMin, kJumpAfterMax);
  }
  if (!driver->NeedParachute || now - seatedSince < jumpAfter) return;
  if (FPSController* controls = character->gameObject().GetComponent<FPSController>())
    controls->OutVehicle();
  jumpAfter = now - seatedSince + 1;  // still seated a second later (a lost call): again
}

}  // namespace kelto
