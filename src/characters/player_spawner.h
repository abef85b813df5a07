#pragma once
// A spawn area of the level: the object's position marks it, its x and z scale give its size,
// and Index is the number respawn requests choose it by (-1 and numbers outside the count of
// spawners pick one at random).
//
// FindASpawnPoint is the search the player manager offers: every spawner of the scene counts,
// the number is compared with Index (not used as a list position), and a number no spawner
// carries, like a scene without spawners, gives the world origin.
#include "platform/engine/component.h"
#include "platform/engine/math.h"

namespace kelto {

class World;

class PlayerSpawner : public Component {
  KELTO_COMPONENT(PlayerSpawner, Component)
 public:
  static void Describe(TypeBuilder<PlayerSpawner>& type);

  Vec3 Offset{0, 1, 0};  // added to the ground point found under the chosen point
  int Index = 0;

  // A random point of the area on whole-unit steps, dropped to the ground below it (a ray
  // 1000 units straight down) plus Offset; without ground the point itself.
  Vec3 SpawnPoint();
};

// The position of the spawner numbered `spawner` in `world` (see the banner).
Vec3 FindASpawnPoint(World& world, int spawner);

}  // namespace kelto
