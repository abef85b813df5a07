#include "core/kelto_manager.h"

#include "core/kelto.h"
#include "platform/engine/world.h"

namespace kelto {

void KeltoManager::Describe(TypeBuilder<KeltoManager>& type) {
  type.Field("TargetFrameRate", &KeltoManager::TargetFrameRate)
      .Field("IsMobile", &KeltoManager::IsMobile);
}

namespace {

// The first active component of the entry's type (or a type derived from it) in the loaded
// scenes; empty when the type is unknown to this build or absent from the scenes.
template <class T>
void Fill(World& world, RegistryEntry<T>& entry) {
  entry.Clear();
  const ComponentType* type = ComponentRegistry::Global().Find(entry.TypeName());
  if (!type) return;
  for (GameObject* object : world.AllObjects()) {
    if (!object->ActiveInHierarchy()) continue;
    if (Component* found = object->GetComponent(*type)) {
      entry.Set(found);
      return;
    }
  }
}

}  // namespace

void KeltoManager::OnCreate() {
  World& world = GetWorld();
  Kelto& registry = Kelto::Current();
  Fill(world, registry.gameNetwork);
  Fill(world, registry.gameManager);
  Fill(world, registry.characterManager);
  Fill(world, registry.itemManager);
  Fill(world, registry.itemCraftManager);
  Fill(world, registry.playerManager);
  Fill(world, registry.playerSave);
  Fill(world, registry.levelManager);
  Fill(world, registry.aiManager);
  Fill(world, registry.Hud);
  registry.IsMobile = IsMobile;
}

void KeltoManager::OnStart() {
  GetWorld().time.targetFrameRate = TargetFrameRate;
}

}  // namespace kelto
