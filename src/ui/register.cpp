/*
 * Registers the lobby, connection and menu types by asking each one for its static type object.
 * The calls stand alone: no result is kept or passed on to the next type.
 */
#include "ui/register.h"

#include "ui/lobby/network_screens.h"
#include "ui/lobby/ui_base.h"
#include "ui/lobby/ui_message_dialog.h"
#include "ui/lobby/ui_room_networking.h"
#include "ui/lobby/ui_room_status.h"
#include "ui/lobby/ui_room_waiting_room.h"
#include "ui/menu/character_creator_canvas.h"
#include "ui/menu/character_preset_scroll_view.h"
#include "ui/menu/character_presets.h"
#include "ui/menu/game_menu_canvas.h"
#include "ui/menu/level_list.h"
#include "ui/menu/main_menu_manager.h"
#include "ui/menu/mesh_render_texture_maker.h"
#include "ui/menu/panels_manager.h"

namespace kelto {

// The casts to void mark the results as deliberately dropped, since the calls are made for the
// registration alone. The list is written out by hand, so a new type needs its own line here and
// its header above. It covers more than whole screens: ConnectingEvent and the entries of lists,
// such as UIRoomNetworkingEntry and CharacterPresetCell, are registered one by one too.
void RegisterScreenTypes() {
  (void)UIMessageDialog::StaticType();
  (void)UINetworkLoading::StaticType();
  (void)UINetworkClientError::StaticType();
  (void)ConnectingEvent::StaticType();
  (void)UIBase::StaticType();
  (void)UIEnterNetworkAddress::StaticType();
  (void)UIRoomNetworking::StaticType();
  (void)UIRoomNetworkingEntry::StaticType();
  (void)UIRoomWaitingRoom::StaticType();
  (void)UIRoomWaitingPlayer::StaticType();
  (void)UIRoomMatchMaking::StaticType();
  (void)UIRoomStats::StaticType();
  (void)GUILevelPresetSelector::StaticType();
  (void)GUILevelPresetsLoader::StaticType();
  (void)PanelsManager::StaticType();
  (void)PanelInstance::StaticType();
  (void)MainMenuManager::StaticType();
  (void)CharacterCreatorCanvas::StaticType();
  (void)CharacterBadge::StaticType();
  (void)CharactersBadgesRefresher::StaticType();
  (void)GUICharacterPresetLoader::StaticType();
  (void)GUICharacterPreset::StaticType();
  (void)CharacterPresetCell::StaticType();
  (void)CharacterPresetScrollView::StaticType();
  (void)MeshRenderTextureMaker::StaticType();
  (void)GameMenuCanvas::StaticType();
}

}  // namespace kelto
