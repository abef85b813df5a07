#include "characters/register_human.h"

#include "characters/human_character.h"

namespace kelto {

void RegisterHumanTypes() {
  (void)HumanCharacter::StaticType();
}

}  // namespace kelto
