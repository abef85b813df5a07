/*
 * Reaches the character manager through a dynamic_cast, which gives null for null.
 */
#include "core/character_choice.h"

#include "core/kelto.h"

namespace kelto {

CharacterChoice* CharacterChoice::Current() {
  return dynamic_cast<CharacterChoice*>(Kelto::Current().characterManager.Untyped());
}

}  // namespace kelto
