/*
 * Carries a firearm from the trigger to the shot and keeps it loaded. Trigger limits the rate and
 * calls Shoot; OnAction, reached from Shoot or from the animation's event, spends the round, shows
 * the effects and hands the shot to the character. OnFrame starts and times reloads and sets
 * spreadmult, which the next shot reads. Reload and ReloadComplete call each other in turn, with
 * the reloading flag telling a continued step from a new reload.
 */
#include "weapons/fps_weapon_equipment.h"

#include <algorithm>
#include <cmath>

#include "characters/character_system.h"
#include "characters/fps_controller.h"
#include "items/character_inventory.h"
#include "items/item_equipment.h"
#include "items/item_manager.h"
#include "platform/animation/animator.h"
#include "platform/audio/audio.h"
#include "platform/engine/game_object.h"
#include "platform/engine/strings.h"
#include "platform/engine/time.h"
#include "platform/engine/world.h"

namespace kelto {

namespace {
constexpr float kMuzzleFlashLife = 2;  // seconds
constexpr float kTracerStart = 5;      // units ahead of the pointer where a tracer appears
}  // namespace

void FPSWeaponEquipment::Describe(TypeBuilder<FPSWeaponEquipment>& type) {
  using W = FPSWeaponEquipment;
  type.Field("ItemUsed", &W::ItemUsed)
      .Field("InfinityAmmo", &W::InfinityAmmo)
      .Field("ClipSize", &W::ClipSize)
      .Field("BulletNum", &W::BulletNum)
      .Field("Ammo", &W::Ammo)
      .Field("AmmoMax", &W::AmmoMax)
      .Field("AnimationSpeed", &W::AnimationSpeed)
      .Field("OnAnimationEvent", &W::OnAnimationEvent)
      .Field("UsingType", &W::UsingType)
      .Field("HoldFire", &W::HoldFire)
      .Field("FireRate", &W::FireRate)
      .Field("Spread", &W::Spread)
      .Field("Damage", &W::Damage)
      .Field("KickPower", &W::KickPower)
      .Field("AimPosition", &W::AimPosition)
      .Field("MaxPenetrate", &W::MaxPenetrate)
      .Field("Distance", &W::Distance)
      .Field("ReloadTime", &W::ReloadTime)
      .Field("SoundFire", &W::SoundFire)
      .Field("SoundReload", &W::SoundReload)
      .Field("SoundReloadComplete", &W::SoundReloadComplete)
      .Field("DamageSound", &W::DamageSound)
      .Field("MuzzleFX", &W::MuzzleFX)
      .Field("MuzzlePoint", &W::MuzzlePoint)
      .Field("ProjectileFX", &W::ProjectileFX)
      .Field("Pointer", &W::Pointer)
      .Field("FOVZoom", &W::FOVZoom)
      .Field("SpreadZoomMult", &W::SpreadZoomMult)
      .Field("HideWhenZoom", &W::HideWhenZoom)
      // The weapon animation's events: the shot frame and the end of a reload step.
      .Message("OnAction", &W::OnAction)
      .Message("ReloadComplete", &W::ReloadComplete);
}

// A BulletNum of 0 is reported as 1, the same floor OnAction applies, so these numbers agree with
// the shot.
std::optional<FirearmNumbers> FPSWeaponEquipment::Firearm() const {
  return FirearmNumbers{UsingType,   std::max<uint8_t>(BulletNum, 1), Spread, Damage, Distance,
                        MaxPenetrate};
}

void FPSWeaponEquipment::SetCollectorSlot(const CollectorRef& collector) {
  CollectorSlot = collector;
  // A tag of -1 holds no count, and the weapon keeps its own Ammo. A tag of 0 is a real count: the
  // weapon comes back empty.
  if (collector && collector->NumTag != -1) Ammo = collector->NumTag;
}

// --- start ---

void FPSWeaponEquipment::FindOwner() {
  GameObject& self = gameObject();
  if (!animator) animator = self.GetComponentInChildren<Animator>(true);
  GameObject& root = self.Root();
  if (!character) character = root.GetComponentInChildren<CharacterSystem>(true);
  if (!fpsController) fpsController = root.GetComponentInChildren<FPSController>(true);
  if (!audioSource) audioSource = self.GetComponentInChildren<AudioSource>(true);
  // A weapon without a speaker of its own sounds from its holder.
  if (!audioSource)
    if (CharacterSystem* c = character.Get()) audioSource = c->Audiosource;
}

void FPSWeaponEquipment::OnStart() {
  reloading = false;
  FindOwner();
  if (CharacterSystem* c = character.Get()) {
    c->DamageSound = DamageSound;
    // The inventory's pointer wins even over a Pointer already set on the weapon.
    if (CharacterInventory* inv = c->inventory.Get(); inv && inv->Pointer) Pointer = inv->Pointer;
    c->PrimaryWeaponDistance = Distance;
    c->gameObject().SendMessage("OnEquipChanged", UsingType);
  }
  // Keeps a zoom begun with the previous item from carrying over to this one.
  if (FPSController* controller = fpsController.Get()) controller->zooming = false;
  Hide(true);
  timeTemp = Clock().time;
  // Must be read before the first shot: Shoot changes the animator's speed and OnAction puts this
  // value back.
  if (Animator* anim = animator.Get()) animationSpeedTemp = anim->speed;
}

// --- firing ---

bool FPSWeaponEquipment::Animated() const {
  Animator* anim = animator.Get();
  return anim && anim->IsActiveAndEnabled() && anim->HasController();
}

void FPSWeaponEquipment::Trigger() {
  // Without automatic fire, a trigger still held from the last frame fires nothing.
  if (!HoldFire && OnFire1) return;
  double now = Clock().time;
  // The rate is rounded up to whole frames. At 60 frames a second and FireRate 0.09, a shot at 5.0
  // is followed by the next on the sixth frame, at 5.1. An empty weapon restarts the wait too,
  // since timeTemp moves whether or not Shoot fired.
  if (character && now > timeTemp + FireRate) {
    Shoot();
    timeTemp = now;
  }
  OnFire1 = true;
}

void FPSWeaponEquipment::Trigger2() {
  if (FPSController* controller = fpsController.Get()) controller->Zoom(FOVZoom, AimPosition);
  OnFire2 = true;
}

void FPSWeaponEquipment::OnTrigger2Release() {
  OnFire2 = false;
}

void FPSWeaponEquipment::Shoot() {
  // A reload in progress does not block the shot; only an empty weapon is refused.
  if (Ammo <= 0 && !InfinityAmmo) return;
  bool animated = Animated();
  if (animated) {
    animator->speed = AnimationSpeed;
    animator->SetTrigger("shoot");
  }
  if (!OnAnimationEvent || !animated) OnAction();
  if (CharacterSystem* c = character.Get()) c->AttackAnimation(UsingType);
}

// The camera found is kept in Pointer, so later shots skip the search. The result is null while
// there is neither, and callers have to check it.
GameObject* FPSWeaponEquipment::ShotPointer() {
  // Without a pointer of the inventory's, shots leave from the first-person camera, which the
  // player's view may create after the weapon started.
  if (!Pointer)
    if (FPSController* controller = fpsController.Get()) Pointer = controller->FirstPersonCamera();
  return Pointer.Get();
}

GameObject& FPSWeaponEquipment::EffectPoint() {
  GameObject& self = gameObject();
  // The first-person view (its holder or the model itself) is scaled to nothing in third
  // person: the flash then shows on the body's weapon.
  if (self.LossyScale() == Vector3::Zero) {
    CharacterSystem* c = character.Get();
    CharacterInventory* inv = c ? c->inventory.Get() : nullptr;
    ItemEquipment* view = inv ? inv->TDEquipment.Get() : nullptr;
    // With no body weapon, or none with an effect point, the choice falls through to the muzzle
    // below.
    if (GameObject* point = view ? view->EffectPoint.Get() : nullptr) return *point;
  }
  GameObject* muzzle = MuzzlePoint.Get();
  return muzzle ? *muzzle : self;
}

void FPSWeaponEquipment::PlayOnce(const SoundRef& clip) {
  AudioSource* source = audioSource.Get();
  if (source && clip.IsSet() && source->IsActiveAndEnabled()) source->PlayOneShot(clip, 1);
}

void FPSWeaponEquipment::ShowEffects(uint8_t rays) {
  World& world = GetWorld();
  GameObject& at = EffectPoint();
  if (MuzzleFX.IsSet())
    if (GameObject* flash = world.Instantiate(MuzzleFX.name, at.Position(), at.Rotation(), &at))
      world.Destroy(flash, kMuzzleFlashLife);
  PlayOnce(SoundFire);
  GameObject* pointer = ShotPointer();
  // The flash and the sound need no pointer and are already out; only the tracers are dropped.
  if (!pointer) return;
  // Local tracers are effects only: the world's ordinary random numbers, not the shot's seed.
  int s = int(std::floor(spreadmult * Spread));
  for (int i = 0; i < rays; ++i) {
    Vec3 deviation(float(world.random.Range(-s, s)), float(world.random.Range(-s, s)),
                   float(world.random.Range(-s, s)));
    // The multiplier counts twice, in s and again here. With Spread 20, a multiplier of 1 shifts
    // each axis by at most 0.02; a multiplier of 0.5 makes s 10 and the limit 0.005, a quarter of
    // that.
    Vec3 direction = pointer->Forward() + deviation * 0.001f * spreadmult;
    if (ProjectileFX.IsSet() && fpsController)
      world.Instantiate(ProjectileFX.name, pointer->Position() + direction * kTracerStart,
                        LookRotation(direction));
  }
}

void FPSWeaponEquipment::OnAction() {
  // Comes before the ammunition check, so an event that arrives with no round left still undoes
  // the speed set by Shoot.
  if (Animator* anim = animator.Get()) anim->speed = animationSpeedTemp;
  // Checked again after Shoot, because an animation event arrives later and the last round may be
  // gone by then.
  if (Ammo < 1 && !InfinityAmmo) return;
  if (!InfinityAmmo) --Ammo;
  uint8_t rays = std::max<uint8_t>(BulletNum, 1);
  // A multiplier of 0 always sends seed 0: the shot has no spread on any peer. Beyond 1 the
  // seed still fits its byte.
  float top = std::clamp(spreadmult, 0.0f, 1.0f) * 255;
  // A multiplier of 1 draws from 0 to 255; 0.5 makes top 127.5, so the seed is at most 127.
  auto seed = uint8_t(std::floor(GetWorld().random.Range(0.0f, top)));
  // Visibility decides only about the local effects; the kick and the shot below go ahead for a
  // hidden weapon too, as when a scope hides the model.
  if (IsVisible) ShowEffects(rays);
  if (FPSController* controller = fpsController.Get()) controller->Kick(KickPower);
  CharacterSystem* c = character.Get();
  GameObject* pointer = ShotPointer();
  if (c && pointer)
    c->DoDamageByItemIndex(pointer->Position(), pointer->Forward(), ItemIndex, seed);
}

// --- reloading ---

const ItemData* FPSWeaponEquipment::AmmunitionItem() const {
  ItemManager* catalogue = ItemManager::Current();
  return catalogue && ItemUsed.IsSet() ? catalogue->GetItemByTemplate(ItemUsed) : nullptr;
}

bool FPSWeaponEquipment::Reload() {
  if (Ammo >= AmmoMax || (Ammo <= 0 && AmmoHave <= 0)) return false;
  // Heard once for a whole chain of steps, because ReloadComplete calls back in with reloading
  // still true.
  if (!reloading) PlayOnce(SoundReload);
  if (NeedsAmmunition()) {
    CharacterSystem* c = character.Get();
    CharacterInventory* inv = c ? c->inventory.Get() : nullptr;
    // AmmoHave can lag behind, as it is refreshed only by visible frames and finished steps, so
    // the inventory itself is asked before a step starts.
    if (!inv || inv->GetItemNum(AmmunitionItem()) < 1) return false;
  }
  if (Animator* anim = animator.Get(); anim && Animated()) anim->SetTrigger("reloading");
  reloading = true;
  // Each step restarts the ReloadTime wait, which matters only when no animation ends the step.
  reloadStarted = Clock().time;
  return true;
}

void FPSWeaponEquipment::ReloadComplete() {
  // With Ammo 10, AmmoMax 30 and ClipSize 8 a step wants min(20, 8) = 8 rounds. If AmmoHave is 5
  // it loads 5, making Ammo 15, and once the inventory is empty the next Reload fails and the
  // chain ends.
  int n = std::min(AmmoMax - Ammo, ClipSize);
  CharacterSystem* c = character.Get();
  CharacterInventory* inv = c ? c->inventory.Get() : nullptr;
  if (inv && ItemUsed.IsSet()) {
    if (AmmoHave < 1) {
      // Left set, the flag would keep OnFrame from starting a new reload once ammunition turns up.
      reloading = false;
      return;
    }
    n = std::min(n, AmmoHave);
    const ItemData* ammunition = AmmunitionItem();
    inv->RemoveItem(ammunition, n);
    AmmoHave = inv->GetItemNum(ammunition);
  }
  Ammo += std::max(n, 0);
  // Another step while the weapon is not full; a step that cannot start ends the reload, or
  // the weapon would wait for an animation event that never comes.
  if (Ammo >= AmmoMax || !Reload()) reloading = false;
  PlayOnce(SoundReloadComplete);
}

// --- every frame ---

void FPSWeaponEquipment::OnFrame() {
  // Tried again on every frame while the weapon is empty, so ammunition picked up later starts a
  // reload by itself once AmmoHave has been refreshed.
  if (!reloading && Ammo < 1) Reload();
  // With ReloadTime 1.5, a step begun at 20.0 ends on the first frame at or after 21.5.
  // ReloadComplete may begin the next step in the same call.
  if (reloading && !Animated() && Clock().time >= reloadStarted + ReloadTime) ReloadComplete();

  bool scoped = false;
  // Reset on every frame, so the scope's multiplier disappears as soon as the zoom ends.
  spreadmult = 1;
  if (FPSController* controller = fpsController.Get()) scoped = HideWhenZoom && controller->zooming;
  // The argument is the wanted visibility: true shows the model, false hides it.
  Hide(!scoped);
  // SpreadZoomMult needs HideWhenZoom as well; a zoom that keeps the model in view leaves the
  // multiplier at 1.
  if (scoped) spreadmult = SpreadZoomMult;

  if (!IsVisible) return;
  if (Animator* anim = animator.Get(); anim && anim->HasParameter("shoot_type"))
    anim->SetInt("shoot_type", UsingType);
  if (ItemUsed.IsSet()) {
    CharacterSystem* c = character.Get();
    CharacterInventory* inv = c ? c->inventory.Get() : nullptr;
    if (inv) AmmoHave = inv->GetItemNum(AmmunitionItem());
  }
  if (CollectorSlot) CollectorSlot->NumTag = Ammo;
  Info = InfinityAmmo ? std::string("Infinity") : Cat(Ammo, "/", AmmoHave);
}

}  // namespace kelto
