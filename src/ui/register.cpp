#include "ui/register.h"

#include "ui/lobby/network_screens.h"
#include "ui/lobby/ui_message_dialog.h"
#include "ui/menu/level_list.h"

namespace kelto {

void RegisterScreenTypes() {
  (void)UIMessageDialog::StaticType();
  (void)UINetworkLoading::StaticType();
  (void)UINetworkClientError::StaticType();
  (void)ConnectingEvent::StaticType();
  (void)GUILevelPresetSelector::StaticType();
  (void)GUILevelPresetsLoader::StaticType();
}

}  // namespace kelto
