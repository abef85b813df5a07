#pragma once
// A third-person item with a part that is switched on or off, such as a light. When its holder
// uses it, every peer but the holder's own replays the use here: the sound, and the part
// (ItemToggle) made active exactly when IsActive is set.
#include <cstdint>
#include <vector>

#include "items/item_equipment.h"
#include "platform/engine/refs.h"

namespace kelto {

class AudioSource;
class CharacterSystem;

class ItemToggleEquipment : public ItemEquipment {
  KELTO_COMPONENT(ItemToggleEquipment, ItemEquipment)
 public:
  static void Describe(TypeBuilder<ItemToggleEquipment>& type);

  Handle<CharacterSystem> character;  // found on start, on the root
  Handle<GameObject> ItemToggle;      // the part switched; none: only the sound plays
  bool IsActive = false;
  Handle<AudioSource> audioSource;  // found on start when unset
  SoundRef SoundFire;
  std::vector<SoundRef> DamageSound;  // copied to the character on start

  void Action(const Vec3& direction, uint8_t num, uint8_t spread, uint8_t seed) override;
  void OnStart() override;
};

}  // namespace kelto
