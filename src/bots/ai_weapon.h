#pragma once
// Makes the firearm a bot holds endless, hidden and silent: nobody looks through a bot's eyes,
// and a bot never runs out. It acts on the "OnAttached" message of the sticker it sits on, and,
// on the bot itself, on whatever firearm comes into the hand (checked every frame), so it works
// on either object.
#include "platform/engine/component.h"
#include "platform/engine/game_object.h"

namespace kelto {

class CharacterSystem;
class FPSItemEquipment;
class FPSWeaponEquipment;

class AIWeapon : public Component {
  KELTO_COMPONENT(AIWeapon, Component)
 public:
  static void Describe(TypeBuilder<AIWeapon>& type);

  Handle<FPSWeaponEquipment> EquippedWeapon;

  void OnAttached(GameObject* item);
  void OnFrame() override;

 private:
  // The character of this object, looked up again only once gone (looking costs a cast per
  // component, every frame, on every bot).
  Handle<CharacterSystem> character;
};

}  // namespace kelto
