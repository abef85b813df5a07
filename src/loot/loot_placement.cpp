/*
 * Turns a spawner's box into a landing point and a list of templates into a concrete item, using
 * the world's random generator for the draws. Callers usually chain RandomPointInBox into
 * DropToGround, then pass the outcome of ChooseLootItem to the item spawning code. Item lookups go
 * through the current ItemManager and yield nothing when there is none. The proximity test reads
 * the AI manager's target lists instead of searching the world.
 */
#include "loot/loot_placement.h"

#include <cmath>

#include "ai/ai_manager.h"
#include "core/kelto.h"
#include "items/item_data.h"
#include "items/item_manager.h"
#include "platform/engine/content.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/strings.h"
#include "platform/engine/world.h"
#include "platform/physics/physics.h"

namespace kelto {

namespace {

// Truncation keeps the offsets whole: a scale of 5 gives 2, and since Range excludes its upper
// bound the offsets are -2, -1, 0 and 1.
int HalfExtent(float scale) {
  return int(std::trunc(0.5f * scale));
}

// The walk starts at the object itself, so the ancestor counts as its own; a null object belongs
// to nothing.
bool BelongsTo(const GameObject* object, const GameObject* ancestor) {
  for (; object; object = object->Parent())
    if (object == ancestor) return true;
  return false;
}

}  // namespace

Vec3 RandomPointInBox(World& world, const GameObject& area) {
  Vec3 scale = area.LocalScale();
  int hx = HalfExtent(scale.x), hz = HalfExtent(scale.z);
  return area.Position() +
         Vec3(float(world.random.Range(-hx, hx)), 0, float(world.random.Range(-hz, hz)));
}

// All hits are requested, not just one, because the ray may start inside or above the dropping
// object and must go on past its colliders. A hit at height 12 with the default offset gives 12.1;
// the fallback returns the point without the offset.
Vec3 DropToGround(World& world, const Vec3& point, const Vec3& offset, const GameObject* ignore) {
  const ProjectSettings& project = world.Content().Project();
  uint32_t layers = kDefaultRaycastLayers;
  // The layer numbers are looked up by name in the project settings, so renaming one of these
  // layers there has to be matched here.
  for (const char* standing : {"Character", "HitBox", "Item"})
    layers &= ~LayerBit(project.LayerByName(standing));
  for (const RaycastHit& hit : PhysicsWorld::Of(world).RaycastAll(
           point, Vec3(0, -1, 0), kGroundRayLength, layers, QueryTriggers::Ignore))
    if (!ignore || !BelongsTo(hit.gameObject, ignore)) return hit.point + offset;
  return point;
}

namespace {

// Tag number and quantity are read from the catalogue's own entry, so a spawned item starts with
// the values set on its template.
std::optional<LootItem> CatalogueEntry(const ItemManager& catalogue, int index) {
  ItemData* entry = catalogue.GetItem(index);
  if (!entry) return std::nullopt;
  return LootItem{catalogue.TemplateName(index), entry->NumTag(), entry->Quantity()};
}

}  // namespace

std::optional<LootItem> LootItemOf(const TemplateRef& item) {
  ItemManager* catalogue = ItemManager::Current();
  if (!catalogue) return std::nullopt;
  int index = catalogue->IndexOfTemplate(item.name);
  if (index < 0) {
    Log::Warning(Cat("[Loot] \"", item.name, "\" is not an item of the catalogue."));
    return std::nullopt;
  }
  return CatalogueEntry(*catalogue, index);
}

// A list that isn't empty never falls back to the whole catalogue: if the drawn template is
// unknown, the result is none. Each list position has the same chance, so listing a template twice
// doubles its share.
std::optional<LootItem> ChooseLootItem(World& world, const std::vector<TemplateRef>& items) {
  if (!items.empty()) return LootItemOf(items[world.random.Range(0, int(items.size()))]);
  ItemManager* catalogue = ItemManager::Current();
  if (!catalogue || catalogue->Count() == 0) return std::nullopt;
  return CatalogueEntry(*catalogue, world.random.Range(0, catalogue->Count()));
}

bool TaggedObjectWithin(const std::string& tag, const Vec3& centre, float distance) {
  AIManager* targets = Kelto::Current().aiManager.Get();
  TargetCollector* collector = targets ? targets->FindTargetTag(tag) : nullptr;
  if (!collector) return false;
  // Handles to objects that are gone are skipped. The comparison is strict, so an object exactly
  // at the distance is outside.
  for (const Handle<GameObject>& target : collector->Targets)
    if (GameObject* object = target.Get();
        object && Distance(object->Position(), centre) < distance)
      return true;
  return false;
}

bool LootRollDrops(int roll, float dropRate) {
  // With a rate of 0.25 the threshold is 74.25, so rolls 75 to 99 drop: 25 of 100.
  return float(roll) >= (1 - dropRate) * 99;
}

bool RollForLoot(World& world, float dropRate) {
  return LootRollDrops(world.random.Range(0, 100), dropRate);
}

}  // namespace kelto
