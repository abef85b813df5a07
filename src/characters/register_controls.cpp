/*
 * Registers the movement and input types by calling StaticType on each and discarding the result;
 * a control type added to this group needs its own call here.
 */
#include "characters/register_controls.h"

#include "characters/character_motor.h"
#include "characters/fps_controller.h"
#include "characters/ladder.h"
#include "characters/mobile_controller.h"
#include "characters/mouse_looking.h"
#include "characters/player_input_controller.h"

namespace kelto {

void RegisterControlTypes() {
  (void)CharacterMotor::StaticType();
  (void)FPSController::StaticType();
  (void)PlayerInputController::StaticType();
  (void)MobileController::StaticType();
  (void)Ladder::StaticType();
  (void)MouseLooking::StaticType();
}

}  // namespace kelto
