/*
 * Keeps one map from component type to subsystem name, filled while the modules register and read
 * when a type's hooks are charged to a subsystem. RegisterAllTypes hands each module's function to
 * Registered, which compares the global registry before and after the call to learn which types
 * are new. SubsystemOf then looks types up by address, so registration has to come first for its
 * answers to tell the subsystems apart.
 */
#include "apps/kelto/register_types.h"

#include <unordered_map>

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
#include "platform/engine/component_type.h"
#include "platform/input/register.h"
#include "platform/nav/register.h"
#include "platform/physics/register.h"
#include "platform/render/register.h"
#include "platform/ui/register.h"
#include "ui/register.h"
#include "vehicles/register.h"
#include "weapons/register.h"

namespace kelto {

namespace {

// The subsystem each registered component type belongs to, by the module that registered it.
std::unordered_map<const ComponentType*, const char*>& SubsystemOfType() {
  // Built on first use and shared by every function here.
  static std::unordered_map<const ComponentType*, const char*> map;
  return map;
}

// Runs one module's registration and notes the types it added as `subsystem`'s.
void Registered(const char* subsystem, void (*registerTypes)()) {
  // Relies on the registry adding new types at the end: with 40 types before and 46 after, indexes
  // 40 to 45 belong to this module.
  std::size_t before = ComponentRegistry::Global().All().size();
  registerTypes();
  auto all = ComponentRegistry::Global().All();
  // emplace leaves an existing entry alone, so a type keeps the first subsystem noted for it.
  for (std::size_t i = before; i < all.size(); ++i) SubsystemOfType().emplace(all[i], subsystem);
}

}  // namespace

void RegisterAllTypes() {
  // A filled map is the sign that registration has run. Running it again would register the
  // modules' types twice.
  if (!SubsystemOfType().empty()) return;
  // Every module with level-data types adds its Register…Types() call here, with the subsystem
  // its hooks count for in the frame cost.
  Registered("physics", RegisterPhysicsTypes);
  Registered("navigation and bots", RegisterNavTypes);
  Registered("characters", RegisterAnimationTypes);
  Registered("the rest", RegisterInputTypes);
  Registered("the rest", RegisterAudioTypes);
  Registered("the rest", RegisterUiTypes);
  Registered("the rest", RegisterRenderTypes);
  Registered("the rest", RegisterCoreTypes);
  Registered("network", RegisterNetworkTypes);
  Registered("the rest", RegisterMatchTypes);
  Registered("the rest", RegisterItemTypes);
  Registered("characters", RegisterDamageTypes);
  Registered("characters", RegisterCharacterTypes);
  Registered("characters", RegisterHumanTypes);
  Registered("characters", RegisterControlTypes);
  Registered("the rest", RegisterWeaponTypes);
  Registered("the rest", RegisterVehicleTypes);
  Registered("navigation and bots", RegisterAITypes);
  Registered("navigation and bots", RegisterBotTypes);
  Registered("the rest", RegisterLootTypes);
  Registered("the rest", RegisterBattleRoyaleTypes);
  Registered("the rest", RegisterPersistenceTypes);
  Registered("the rest", RegisterScreenTypes);
  Registered("the rest", RegisterHudTypes);
}

// The key is the ComponentType's address, not its name, so pass the registered object itself and
// not a copy.
const char* SubsystemOf(const ComponentType& type) {
  auto found = SubsystemOfType().find(&type);
  return found == SubsystemOfType().end() ? "the rest" : found->second;
}

}  // namespace kelto
