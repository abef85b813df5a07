/*
 * Calls StaticType() for the classes listed here and discards the results, because only the call
 * matters; a type missing from the list is not registered by this function.
 */
#include "bots/register.h"

#include "bots/ai_character_controller_nav.h"
#include "bots/ai_character_shooter_nav.h"
#include "bots/ai_item_starter.h"
#include "bots/ai_weapon.h"
#include "bots/enemy_spawner.h"
#include "bots/nav_agent.h"

namespace kelto {

void RegisterBotTypes() {
  (void)AICharacterShooterNav::StaticType();
  (void)AICharacterControllerNav::StaticType();
  (void)EnemySpawner::StaticType();
  (void)SubSpawner::StaticType();
  (void)AIItemStarter::StaticType();
  (void)AIWeapon::StaticType();
  (void)NavAgent::StaticType();
}

}  // namespace kelto
