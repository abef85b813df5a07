#pragma once
// The battle royale's room-owned creations (aeroplanes, supply crates) and what it reads of a
// template's own placement.
#include <string_view>

#include "platform/engine/math.h"

namespace kelto {

class GameObject;
class World;

// A room-owned networked object from the master client, through the game's network adapter
// when the registry has one, else straight through the room; null when refused.
GameObject* SpawnRoomObject(World& world, std::string_view templateName, const Vec3& position,
                            const Quat& rotation);

// The rotation and scale a template's root gives itself; identity and (1, 1, 1) when it sets
// none or does not exist.
Quat TemplateRotation(World& world, std::string_view templateName);
Vec3 TemplateScale(World& world, std::string_view templateName);

}  // namespace kelto
