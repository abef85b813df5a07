#include "characters/register_controls.h"

#include "characters/character_motor.h"

namespace kelto {

void RegisterControlTypes() {
  (void)CharacterMotor::StaticType();
}

}  // namespace kelto
