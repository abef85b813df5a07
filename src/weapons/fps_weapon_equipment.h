#pragma once
// The first-person firearm: the weapon in the local player's hands. The controls call Trigger()
// every frame the fire button is held; the weapon gates it by FireRate (and, without HoldFire,
// to one shot per press), spends a round, shows its own flash, sound and tracers, kicks the
// camera and has the character send "RpcdoDamagebyItemIndex" with the catalogue index and a
// one-byte seed. Every peer then traces the shot with the catalogue weapon's numbers from that
// seed; the seed is drawn from [0, spreadmult × 255], so a spread multiplier of 0 (a scope that
// removes the spread) sends seed 0, which traces without spread everywhere.
//
// Reloading: one step adds up to ClipSize rounds, taken from the ammunition item (ItemUsed) the
// inventory holds, and steps repeat until the weapon is full or the ammunition runs out. A step
// ends with "ReloadComplete", sent by the weapon animation's event; a weapon whose animator has
// no controller ends each step itself after ReloadTime seconds. An empty weapon starts
// reloading on its own. The shot itself is fired by the "OnAction" animation event when
// OnAnimationEvent is set and the animator has a controller, else at once.
//
// Every frame while visible the weapon writes its rounds into its inventory slot's tag (the
// slot keeps them while the weapon is put away) and its ammunition into Info ("12/40", or
// "Infinity").
#include <cstdint>
#include <optional>
#include <vector>

#include "items/fps_item_equipment.h"
#include "platform/engine/math.h"
#include "platform/engine/refs.h"

namespace kelto {

class Animator;
class AudioSource;
class CharacterSystem;
class FPSController;
class ItemData;

class FPSWeaponEquipment : public FPSItemEquipment {
  KELTO_COMPONENT(FPSWeaponEquipment, FPSItemEquipment)
 public:
  static void Describe(TypeBuilder<FPSWeaponEquipment>& type);

  Handle<CharacterSystem> character;    // found on start
  Handle<FPSController> fpsController;  // found on start
  double timeTemp = 0;                  // time of the last shot
  Handle<AudioSource> audioSource;      // found on start
  Handle<Animator> animator;            // found on start
  TemplateRef ItemUsed;  // ammunition item (its catalogue template); none: needs none
  bool InfinityAmmo = false;
  int ClipSize = 30;      // rounds one reload step adds at most
  uint8_t BulletNum = 1;  // rays per shot; 0 counts as 1
  int Ammo = 30;
  int AmmoMax = 30;
  int AmmoHave = 0;  // ammunition items the inventory holds, refreshed every frame
  float AnimationSpeed = 1;
  bool OnAnimationEvent = false;
  int UsingType = 0;
  bool HoldFire = true;    // automatic fire; false: one shot per press
  float FireRate = 0.09f;  // seconds between shots
  uint8_t Spread = 20;     // thousandths
  uint8_t Damage = 10;     // per ray
  Vec2 KickPower{0, 0};
  Vec3 AimPosition{-0.082f, 0.06f, 0};
  uint8_t MaxPenetrate = 1;
  float Distance = 100;
  float ReloadTime = 1.5f;  // seconds of a reload step no animation ends
  SoundRef SoundFire;
  SoundRef SoundReload;
  SoundRef SoundReloadComplete;
  std::vector<SoundRef> DamageSound;
  TemplateRef MuzzleFX;
  Handle<GameObject> MuzzlePoint;
  TemplateRef ProjectileFX;
  Handle<GameObject> Pointer;  // shot origin and aim; the inventory's pointer when unset
  float FOVZoom = 65;
  float SpreadZoomMult = 1;
  bool HideWhenZoom = false;
  float animationSpeedTemp = 1;
  bool reloading = false;
  float spreadmult = 1;

  void Trigger() override;
  void Trigger2() override;
  void OnTrigger2Release() override;
  bool Reload() override;
  void ReloadComplete() override;
  void OnAction() override;
  void SetCollectorSlot(const CollectorRef& collector) override;
  std::optional<FirearmNumbers> Firearm() const override;
  void Shoot();

  void OnStart() override;
  void OnFrame() override;

 private:
  // The catalogue entry of the ammunition, or null when none is needed (or none is known).
  const ItemData* AmmunitionItem() const;
  bool NeedsAmmunition() const { return ItemUsed.IsSet() && !InfinityAmmo; }
  // The animator plays this weapon's clips, so its events end shots and reload steps.
  bool Animated() const;
  // The shot's origin and aim: Pointer, else the first-person camera; null without either.
  GameObject* ShotPointer();
  // Where the flash appears: the muzzle (else the weapon itself), or the body's weapon while
  // this model is hidden (scaled to zero, itself or its holder).
  GameObject& EffectPoint();
  void PlayOnce(const SoundRef& clip);
  void ShowEffects(uint8_t rays);
  void FindOwner();

  double reloadStarted = 0;
};

}  // namespace kelto
