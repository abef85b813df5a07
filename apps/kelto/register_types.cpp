#include "apps/kelto/register_types.h"

#include "ai/register.h"
#include "battleroyale/register.h"
#include "bots/register.h"
#include "characters/register.h"
#include "characters/register_controls.h"
#include "characters/register_damage.h"
#include "characters/register_human.h"
#include "core/register.h"
#include "hud/register.h"
#include "items/register.h"
#include "loot/register.h"
#include "match/register.h"
#include "network/register.h"
#include "persistence/register.h"
#include "platform/animation/register.h"
#include "platform/audio/register.h"
#include "platform/input/register.h"
#include "platform/nav/register.h"
#include "platform/physics/register.h"
#include "platform/render/register.h"
#include "platform/ui/register.h"
#include "ui/register.h"
#include "vehicles/register.h"
#include "weapons/register.h"

namespace kelto {

void RegisterAllTypes() {
  // Every module with level-data types adds its Register…Types() call here.
  RegisterPhysicsTypes();
  RegisterNavTypes();
  RegisterAnimationTypes();
  RegisterInputTypes();
  RegisterAudioTypes();
  RegisterUiTypes();
  RegisterRenderTypes();
  RegisterCoreTypes();
  RegisterNetworkTypes();
  RegisterMatchTypes();
  RegisterItemTypes();
  RegisterDamageTypes();
  RegisterCharacterTypes();
  RegisterHumanTypes();
  RegisterControlTypes();
  RegisterWeaponTypes();
  RegisterVehicleTypes();
  RegisterAITypes();
  RegisterBotTypes();
  RegisterLootTypes();
  RegisterBattleRoyaleTypes();
  RegisterPersistenceTypes();
  RegisterScreenTypes();
  RegisterHudTypes();
}

}  // namespace kelto
