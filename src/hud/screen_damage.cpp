/*
 * Compares the playing character's HP() with the value kept from the frame before, sets alpha to 1
 * on a drop, then fades it and writes it to the image.
 */
#include "hud/screen_damage.h"

#include <algorithm>

#include "characters/damage_manager.h"
#include "characters/player_manager.h"
#include "core/kelto.h"
#include "platform/engine/world.h"
#include "platform/ui/graphic.h"

namespace kelto {

void ScreenDamage::Describe(TypeBuilder<ScreenDamage>& type) {
  type.Field("DamageSprite", &ScreenDamage::DamageSprite)
      .Field("FadeSpeed", &ScreenDamage::FadeSpeed)
      .Message("GetHit", &ScreenDamage::GetHit);
}

void ScreenDamage::OnFrame() {
  PlayerManager* players = Kelto::Current().playerManager.Get();
  auto* character =
      players ? dynamic_cast<DamageManager*>(players->PlayingCharacter.Get()) : nullptr;
  Image* image = DamageSprite.Get();
  if (!character || !image) {
    // After a gap the next health value is only stored, not compared with the old one.
    seen = false;
    return;
  }
  uint8_t hp = character->HP();
  if (seen && hp < latestHP) alpha = 1;
  latestHP = hp;
  seen = true;
  // Takes off a share of what is left: FadeSpeed 15 at 0.02 seconds turns 1 into 0.7. The cap at 1
  // keeps a long frame from going below 0.
  alpha += (0 - alpha) * std::min(1.0f, FadeSpeed * GetWorld().time.deltaTime);
  image->alpha = alpha;
}

}  // namespace kelto
