/*
 * Turns a random draw into a point on the marker's rim, then lifts it by Offset.
 */
#include "battleroyale/airplane_spawner.h"

#include "platform/engine/game_object.h"
#include "platform/engine/random.h"
#include "platform/engine/world.h"

namespace kelto {

void AirplaneSpawner::Describe(TypeBuilder<AirplaneSpawner>& type) {
  type.Field("Offset", &AirplaneSpawner::Offset);
}

Vec3 AirplaneSpawner::SpawnPoint() {
  GameObject& self = gameObject();
  Vec2 p = RandomOnUnitCircle2(self.LocalScale().x);
  return self.Position() + Vec3(p.x, 0, p.y) + Offset;
}

Vec2 AirplaneSpawner::RandomOnUnitCircle2(float radius) {
  Vec2 p = GetWorld().random.InsideUnitCircle();
  float length = glm::length(p);
  if (length < 0.00001f) return {0, 0};
  // Dividing by the length moves the draw out to the rim: (0.3, 0.4) with radius 100 gives (60,
  // 80).
  return p / length * radius;
}

}  // namespace kelto
