/*
 * Spawns room objects by template name and reads a template's own rotation and scale from its root
 * data. Spawning goes through the game network object when there is one, and otherwise straight to
 * the network client.
 */
#include "battleroyale/room_objects.h"

#include <string>

#include "core/kelto.h"
#include "network/game_network.h"
#include "platform/engine/content.h"
#include "platform/engine/value.h"
#include "platform/engine/world.h"
#include "platform/net/network_client.h"

namespace kelto {

namespace {

// Three numbers under `key` of the template's root, or `fallback`.
Vec3 TemplateTriple(World& world, std::string_view templateName, std::string_view key,
                    Vec3 fallback) {
  // The result is all or nothing: an unknown template, a missing key, a length other than three or
  // one non-number gives the whole fallback, never a mix.
  const auto& templates = world.Content().Templates();
  auto it = templates.find(templateName);
  if (it == templates.end()) return fallback;
  const Value* v = it->second.root.Find(key);
  if (!v || !v->IsArray() || v->Items().size() != 3) return fallback;
  Vec3 out;
  for (int i = 0; i < 3; ++i) {
    const Value& item = v->Items()[i];
    if (!item.IsNumber()) return fallback;
    out[i] = float(item.AsNumber());
  }
  return out;
}

}  // namespace

GameObject* SpawnRoomObject(World& world, std::string_view templateName, const Vec3& position,
                            const Quat& rotation) {
  std::string name(templateName);
  if (GameNetwork* network = Kelto::Current().gameNetwork.Get())
    return network->RequestSpawnObject(name, position, rotation);
  return NetworkClient::Of(world).InstantiateRoomObject(name, position, rotation);
}

Quat TemplateRotation(World& world, std::string_view templateName) {
  // Without a usable entry the angles are all zero, which means no turn.
  return Euler(TemplateTriple(world, templateName, "rotation", {0, 0, 0}));
}

Vec3 TemplateScale(World& world, std::string_view templateName) {
  return TemplateTriple(world, templateName, "scale", {1, 1, 1});
}

}  // namespace kelto
