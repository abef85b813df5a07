#pragma once
// The screen-edge flash when the local player's character loses health: full strength on the
// frame the health drops, fading towards nothing at FadeSpeed per second. The image keeps its
// colour; the strength multiplies its alpha (the level's colour gives the flash at its fullest).
#include <cstdint>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"

namespace kelto {

class Image;

class ScreenDamage : public Component {
  KELTO_COMPONENT(ScreenDamage, Component)
 public:
  static void Describe(TypeBuilder<ScreenDamage>& type);

  Handle<Image> DamageSprite;
  float FadeSpeed = 15;
  float alpha = 0;
  uint8_t latestHP = 0;

  // Sets the flash strength directly.
  void GetHit(float duration) { alpha = duration; }

  void OnFrame() override;

 private:
  bool seen = false;  // latestHP holds the character's health of an earlier frame
};

}  // namespace kelto
