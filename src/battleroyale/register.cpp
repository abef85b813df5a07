/*
 * Asks each battle royale component for its static type, discarding the result, so that level data
 * can use them; a new component needs its line here.
 */
#include "battleroyale/register.h"

#include "battleroyale/airplane.h"
#include "battleroyale/airplane_spawner.h"
#include "battleroyale/battle_royale_game_play.h"
#include "battleroyale/centre_of_battle.h"
#include "battleroyale/character_sky_driving.h"

namespace kelto {

void RegisterBattleRoyaleTypes() {
  (void)BattleRoyaleGamePlay::StaticType();
  (void)Airplane::StaticType();
  (void)AirplaneSpawner::StaticType();
  (void)CentreOfBattle::StaticType();
  (void)CharacterSkyDriving::StaticType();
}

}  // namespace kelto
