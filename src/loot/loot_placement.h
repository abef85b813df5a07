#pragma once
// Where loot lands and what it is: the shared rules of the supply crate, the loot boxes, the
// spawners and the death drops.
//
//  - A random point in an object's own box: whole-number offsets a and c drawn from
//    [-trunc(scale.x / 2), trunc(scale.x / 2)) and likewise on z, added to its position (a scale
//    below 2 gives offset 0 on that axis).
//  - The ground below a point: a ray straight down, 1000 units long; on a hit the point becomes
//    the hit point + offset, without one it stays as it is. Triggers, the dropping object's own
//    colliders and what stands or lies on the ground (the project's "Character", "HitBox" and
//    "Item" layers) are not ground: loot never lands on someone's head.
//  - A loot item: one of a list of catalogue templates, equally likely, or of the whole
//    catalogue when the list is empty; it travels with the catalogue entry's tag number and
//    quantity.
//  - A loot roll: r drawn from 0..99 drops when r >= (1 - rate) × 99.
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/math.h"
#include "platform/engine/refs.h"

namespace kelto {

class GameObject;
class World;

inline constexpr float kGroundRayLength = 1000;
inline constexpr Vec3 kDefaultLootOffset{0, 0.1f, 0};

Vec3 RandomPointInBox(World& world, const GameObject& area);
// `ignore`: the dropping object, whose own colliders the ray passes through.
Vec3 DropToGround(World& world, const Vec3& point, const Vec3& offset,
                  const GameObject* ignore = nullptr);

struct LootItem {
  std::string templateName;
  int numTag = -1;
  int quantity = 1;
};
// The catalogue entry of `item`; none (logged) when it is not in the catalogue.
std::optional<LootItem> LootItemOf(const TemplateRef& item);
// None when the choice does not resolve in the catalogue or there is nothing to choose.
std::optional<LootItem> ChooseLootItem(World& world, const std::vector<TemplateRef>& items);

// True when an object carrying `tag` in the AI target cache is closer than `distance` to
// `centre` (none while the cache has not been filled for that tag yet).
bool TaggedObjectWithin(const std::string& tag, const Vec3& centre, float distance);

bool LootRollDrops(int roll, float dropRate);
// Draws the roll from the world's generator.
bool RollForLoot(World& world, float dropRate);

}  // namespace kelto
