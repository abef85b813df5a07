/*
 * Chooses which of the HUD's three crosshair images show, and with which sprite. Hit only stamps
 * the game time; Apply reads that stamp through HitShown, combines it with the controller's zoom
 * state and hands each image to Show.
 */
#include "hud/crosshair.h"

#include "characters/fps_controller.h"
#include "hud/player_hud_canvas.h"
#include "platform/engine/world.h"
#include "platform/ui/graphic.h"

namespace kelto {

void Crosshair::Describe(TypeBuilder<Crosshair>& type) {
  type.Field("ShowCrosshair", &Crosshair::ShowCrosshair)
      .Field("CrosshairImg", &Crosshair::CrosshairImg)
      .Field("CrosshairZoomImg", &Crosshair::CrosshairZoomImg)
      .Field("CrosshairHit", &Crosshair::CrosshairHit)
      .Field("HitDuration", &Crosshair::HitDuration)
      .Message("Hit", &Crosshair::Hit);
}

void Crosshair::OnStart() {
  fpsController = gameObject().Root().GetComponent<FPSController>();
}

void Crosshair::Hit() {
  timeTemp = GetWorld().time.time;
}

namespace {

void Show(Image* image, bool shown, const SpriteRef& sprite) {
  if (!image) return;
  // Activation is touched only on a change, since Apply writes the images anew for each frame. An
  // unset sprite leaves the image's present picture in place.
  if (image->gameObject().ActiveSelf() != shown) image->gameObject().SetActive(shown);
  if (shown && sprite.IsSet()) image->Sprite = sprite;
}

}  // namespace

void Crosshair::Apply(PlayerHUDCanvas& hud, double now) const {
  FPSController* controller = fpsController.Get();
  // Covers an empty cached handle, for example when Apply runs before OnStart.
  if (!controller) controller = gameObject().Root().GetComponent<FPSController>();
  bool zooming = controller && controller->zooming;
  bool scoped = CrosshairZoomImg.IsSet();
  Show(hud.Crosshair.Get(), ShowCrosshair && !(scoped && zooming), CrosshairImg);
  Show(hud.CrosshairScope.Get(), scoped && zooming, CrosshairZoomImg);
  Show(hud.CrosshairHit.Get(), HitShown(now), CrosshairHit);
}

}  // namespace kelto
