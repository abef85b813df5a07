#pragma once
// The crosshair of one first-person item, on the item's object. The item in the local player's
// hands drives the HUD's crosshair images: the normal crosshair (hidden while zooming when the
// item has a scope picture), the scope overlay while zooming, and the hit marker for
// HitDuration seconds after the item's shot hit something ("Hit", sent by the hit boxes to the
// local shooter's item). The HUD gives an item in hand without a crosshair one with the
// canvas's own look (no sprites of its own, no scope).
#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/refs.h"

namespace kelto {

class FPSController;
class PlayerHUDCanvas;

class Crosshair : public Component {
  KELTO_COMPONENT(Crosshair, Component)
 public:
  static void Describe(TypeBuilder<Crosshair>& type);

  bool ShowCrosshair = true;   // false: the item shows no normal crosshair
  SpriteRef CrosshairImg;      // empty: the canvas's own crosshair picture
  SpriteRef CrosshairZoomImg;  // set: the scope shown while zooming
  SpriteRef CrosshairHit;      // empty: the canvas's own hit marker
  float HitDuration = 0.2f;
  double timeTemp = -1;  // game time of the last hit; below 0 none yet

  void Hit();
  bool HitShown(double now) const { return timeTemp >= 0 && now < timeTemp + HitDuration; }
  // Writes the HUD's crosshair images for this frame: only for the local player's own item.
  void Apply(PlayerHUDCanvas& hud, double now) const;

  void OnStart() override;

 private:
  Handle<FPSController> fpsController;
};

}  // namespace kelto
