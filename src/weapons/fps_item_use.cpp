/*
 * Gates a trigger, checks the stock and starts the action for the items built on this class.
 * Trigger passes its flag to TriggerReady and, if that agrees, calls Use, which runs the virtual
 * OnAction at once or leaves it to the animation's event. OnStart comes first: it fills the
 * handles still empty, and TriggerReady refuses every use while the character or the controls are
 * missing.
 */
#include "weapons/fps_item_use.h"

#include "characters/character_system.h"
#include "characters/fps_controller.h"
#include "items/character_inventory.h"
#include "items/item_manager.h"
#include "platform/animation/animator.h"
#include "platform/audio/audio.h"
#include "platform/engine/game_object.h"
#include "platform/engine/time.h"

namespace kelto {

void FPSItemUse::Describe(TypeBuilder<FPSItemUse>& type) {
  using U = FPSItemUse;
  type.Field("HoldFire", &U::HoldFire)
      .Field("Item", &U::Item)
      .Field("FireRate", &U::FireRate)
      .Field("UsingType", &U::UsingType)
      .Field("ItemUsed", &U::ItemUsed)
      .Field("InfinityAmmo", &U::InfinityAmmo)
      .Field("OnAnimationEvent", &U::OnAnimationEvent)
      // The item animation's event at the moment of the throw, use or placement.
      .Message("OnAction", &U::OnAction);
}

void FPSItemUse::OnStart() {
  GameObject& self = gameObject();
  if (!animator) animator = self.GetComponentInChildren<Animator>(true);
  if (!audioSource) audioSource = self.GetComponentInChildren<AudioSource>(true);
  GameObject& root = self.Root();
  if (!character) character = root.GetComponentInChildren<CharacterSystem>(true);
  if (!fpsController) fpsController = root.GetComponentInChildren<FPSController>(true);
  // An item without a speaker of its own sounds from its holder.
  if (!audioSource)
    if (CharacterSystem* c = character.Get()) audioSource = c->Audiosource;
  // Starting counts as a use, so the first real one also has to wait for FireRate.
  timeTemp = Clock().time;
}

// The flag is set before the other checks, so without HoldFire a press that comes too early is
// spent. With FireRate 0.1 and the last use at 10.0, a press at 10.05 is refused, and holding it
// past 10.1 does nothing until the flag has been cleared.
bool FPSItemUse::TriggerReady(bool& flag) {
  bool held = flag;
  flag = true;
  if (!HoldFire && held) return false;
  double now = Clock().time;
  if (!character || !fpsController || !(now > timeTemp + FireRate)) return false;
  timeTemp = now;
  return true;
}

void FPSItemUse::Trigger() {
  if (TriggerReady(OnFire1)) Use();
}

bool FPSItemUse::Animated() const {
  Animator* anim = animator.Get();
  return anim && anim->IsActiveAndEnabled() && anim->HasController();
}

void FPSItemUse::Use() {
  CharacterInventory* inv = Inventory();
  // Only a check: taking the unit is left to the action, which may run later.
  if (ConsumesItem() && inv && !inv->CheckItem(UsedItem(), 1)) return;
  // Without an animation to send the event, the action runs now.
  if (!OnAnimationEvent || !Animated()) OnAction();
  if (Animator* anim = animator.Get()) {
    if (anim->HasParameter("shoot_type")) anim->SetInt("shoot_type", UsingType);
    anim->SetTrigger("shoot");
  }
  if (CharacterSystem* c = character.Get()) c->AttackAnimation(UsingType);
}

const ItemData* FPSItemUse::UsedItem() const {
  ItemManager* catalogue = ItemManager::Current();
  return catalogue && ItemUsed.IsSet() ? catalogue->GetItemByTemplate(ItemUsed) : nullptr;
}

CharacterInventory* FPSItemUse::Inventory() const {
  CharacterSystem* c = character.Get();
  return c ? c->inventory.Get() : nullptr;
}

bool FPSItemUse::TakeUsedItem() {
  CharacterInventory* inv = Inventory();
  return inv && inv->RemoveItem(UsedItem(), 1);
}

GameObject* FPSItemUse::AimPointer() const {
  if (CharacterInventory* inv = Inventory(); inv && inv->Pointer) return inv->Pointer.Get();
  FPSController* controller = fpsController.Get();
  return controller ? controller->FirstPersonCamera() : nullptr;
}

void FPSItemUse::PlayOnce(const SoundRef& clip) {
  AudioSource* source = audioSource.Get();
  if (source && clip.IsSet() && source->IsActiveAndEnabled()) source->PlayOneShot(clip, 1);
}

ItemUseNumbers FPSItemUse::UseNumbers(float reach, float maxForce) const {
  ItemUseNumbers numbers;
  numbers.Item = Item;
  // With InfinityAmmo, Consumed keeps its default even though ItemUsed is set.
  if (ConsumesItem()) numbers.Consumed = ItemUsed;
  numbers.Reach = reach;
  numbers.MaxForce = maxForce;
  return numbers;
}

}  // namespace kelto
