#include "characters/register_human.h"

#include "characters/animal_character.h"
#include "characters/human_character.h"

namespace kelto {

void RegisterHumanTypes() {
  (void)HumanCharacter::StaticType();
  (void)AnimalCharacter::StaticType();
}

}  // namespace kelto
