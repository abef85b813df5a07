#pragma once
// The game's own Bot and Player templates in a walled yard: the yard's floor is walkable (a
// navigation mesh is baked on load) and a wall stands across x = -5 .. 5 at z = 10, so a target
// at z > 10.5 behind it is out of a bot's sight from the origin.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "apps/kelto/register_types.h"
#include "platform/engine/content.h"
#include "support/level_json.h"

namespace kelto::testing {

inline std::shared_ptr<ContentLibrary> BotContent() {
  RegisterAllTypes();
  std::vector<std::string> errors;
  auto library = ContentLibrary::Load(ContentLibrary::DefaultDirectory(), errors);
  for (auto& e : errors) ADD_FAILURE() << e;
  library->AddScene("bot_yard", Json(R"({"objects": [
      {"name": "Managers", "components": [{"type": "KeltoManager"}, {"type": "AIManager"},
        {"type": "GameManager", "fields": {"IsBattleStart": true}},
        {"type": "GameNetwork", "enabled": false}, {"type": "ItemManager"}]},
      {"name": "Floor", "layer": "Terrain", "position": [0, -0.5, 0], "components": [
        {"type": "BoxCollider", "fields": {"Size": [60, 1, 60], "Walkable": true}}]},
      {"name": "Wall", "position": [0, 1.5, 10], "components": [
        {"type": "BoxCollider", "fields": {"Size": [10, 3, 0.5]}}]},
      {"name": "Navigation", "components": [
        {"type": "NavMeshSurface", "fields": {"UseCache": false, "TileSize": 64}}]}]})"));
  return library;
}

}  // namespace kelto::testing
