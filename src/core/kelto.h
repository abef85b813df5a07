#pragma once
// The registry of the game's long-lived managers, one per world. Every gameplay component
// reaches the managers through it instead of searching the scene:
//
//   if (auto* network = Kelto::Current().gameNetwork.Get()) network->Disconnect();
//
// Entries are weak: a manager that is not in the loaded scenes, or has been destroyed, reads as
// empty, and every reader that can run without it tests it first. KeltoManager fills the
// entries when its scene object is created; the running match object fills NetworkGameplay.
#include <string_view>

#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace kelto {

class AIManager;
class CharacterManager;
class GameManager;
class GameNetwork;
class HudInterface;
class ItemCrafterManager;
class ItemManager;
class LevelManager;
class NetworkGameplayManager;
class PlayerManager;
class PlayerSave;

// One registry entry: a weak reference to the first component of type T found in the scenes.
// The entry names its type so that it can be filled without knowing the class (a manager whose
// subsystem is not part of this build simply stays empty).
template <class T>
class RegistryEntry {
 public:
  explicit RegistryEntry(std::string_view typeName) : typeName(typeName) {}
  // Only callers that include T's header can read the entry (T must be complete here).
  T* Get() const { return static_cast<T*>(handle.Get()); }
  // The entry as a plain component, for readers below T's module that reach it through an
  // interface T implements (see core/local_player.h).
  Component* Untyped() const { return handle.Get(); }
  T* operator->() const { return Get(); }
  explicit operator bool() const { return bool(handle); }
  void Set(Component* component) { handle = component; }
  void Clear() { handle.Reset(); }
  std::string_view TypeName() const { return typeName; }

 private:
  std::string_view typeName;
  Handle<Component> handle;
};

class Kelto {
 public:
  // The registry of the current world.
  static Kelto& Current();

  RegistryEntry<AIManager> aiManager{"AIManager"};
  RegistryEntry<GameNetwork> gameNetwork{"GameNetwork"};
  RegistryEntry<GameManager> gameManager{"GameManager"};
  RegistryEntry<CharacterManager> characterManager{"CharacterManager"};
  RegistryEntry<ItemManager> itemManager{"ItemManager"};
  RegistryEntry<ItemCrafterManager> itemCraftManager{"ItemCrafterManager"};
  RegistryEntry<PlayerManager> playerManager{"PlayerManager"};
  RegistryEntry<PlayerSave> playerSave{"PlayerSave"};
  RegistryEntry<LevelManager> levelManager{"LevelManager"};
  RegistryEntry<HudInterface> Hud{"HudInterface"};
  RegistryEntry<NetworkGameplayManager> NetworkGameplay{"NetworkGameplayManager"};
  bool IsMobile = false;
};

}  // namespace kelto
