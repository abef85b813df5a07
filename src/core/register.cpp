/*
 * Touches each core component's StaticType so that the type is known before level data names it.
 * LevelPreset is a plain record, not a component, so it goes into the record registry.
 */
#include "core/register.h"

#include "core/diagnostics_overlay.h"
#include "core/game_manager.h"
#include "core/hud_interface.h"
#include "core/kelto_manager.h"
#include "core/level_manager.h"

namespace kelto {

void RegisterCoreTypes() {
  (void)DiagnosticsOverlay::StaticType();
  (void)KeltoManager::StaticType();
  (void)GameManager::StaticType();
  (void)HudInterface::StaticType();
  (void)LevelManager::StaticType();
  (void)NextScene::StaticType();
  RecordRegistry::Global().Add<LevelPreset>("LevelPreset");
}

}  // namespace kelto
