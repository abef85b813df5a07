/*
 * Calls StaticType() on the HUD's component types and drops the results, since only the
 * registration matters; a type left out of the list is not registered here, so a new HUD component
 * needs its own include and call.
 */
#include "hud/register.h"

#include "hud/chatter_entity.h"
#include "hud/compass.h"
#include "hud/crosshair.h"
#include "hud/end_match_hud.h"
#include "hud/gui_kill_badge.h"
#include "hud/kill_feed_popup.h"
#include "hud/minimap.h"
#include "hud/player_hud_canvas.h"
#include "hud/screen_damage.h"
#include "hud/ui_chat.h"
#include "hud/value_bar.h"

namespace kelto {

void RegisterHudTypes() {
  (void)PlayerHUDCanvas::StaticType();
  (void)ValueBar::StaticType();
  (void)Crosshair::StaticType();
  (void)ScreenDamage::StaticType();
  (void)Compass::StaticType();
  (void)KillFeedPopup::StaticType();
  (void)GUIKillBadge::StaticType();
  (void)GUIKillBadgeManager::StaticType();
  (void)EndMatchHUD::StaticType();
  (void)UIChat::StaticType();
  (void)ChatterEntity::StaticType();
  (void)Minimap::StaticType();
}

}  // namespace kelto
