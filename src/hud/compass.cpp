/*
 * Slides the heading strip in the late frame step to match the yaw of the character being played.
 * With no character or no strip, the last position stays.
 */
#include "hud/compass.h"

#include "characters/player_manager.h"
#include "core/kelto.h"
#include "platform/ui/rect_transform.h"

namespace kelto {

void Compass::Describe(TypeBuilder<Compass>& type) {
  type.Field("CompassImage", &Compass::CompassImage);
}

float Compass::StripPosition(float yawDegrees) const {
  RectTransform* strip = CompassImage.Get();
  // A strip 720 wide moves 2 units per degree, so a yaw of 90 gives -180.
  return strip ? -yawDegrees * (strip->Width() / 360.0f) : 0.0f;
}

void Compass::OnLateFrame() {
  PlayerManager* players = Kelto::Current().playerManager.Get();
  Component* character = players ? players->PlayingCharacter.Get() : nullptr;
  RectTransform* strip = CompassImage.Get();
  if (!character || !strip) return;
  strip->AnchoredPosition.x = StripPosition(character->gameObject().EulerAngles().y);
}

}  // namespace kelto
