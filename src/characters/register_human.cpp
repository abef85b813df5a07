/*
 * Registers the human and animal characters together with the view and the two cameras that
 * PlayerView works with, by calling StaticType on each type.
 */
#include "characters/register_human.h"

#include "characters/animal_character.h"
#include "characters/character_living.h"
#include "characters/fps_camera.h"
#include "characters/human_character.h"
#include "characters/orbit_camera.h"
#include "characters/player_view.h"

namespace kelto {

void RegisterHumanTypes() {
  (void)HumanCharacter::StaticType();
  (void)AnimalCharacter::StaticType();
  (void)CharacterLiving::StaticType();
  (void)PlayerView::StaticType();
  (void)FPSCamera::StaticType();
  (void)OrbitCamera::StaticType();
}

}  // namespace kelto
