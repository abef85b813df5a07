/*
 * Offers two separate ways to a place: a random grounded point within one spawner's area, and the
 * bare position of a spawner chosen by number.
 */
#include "characters/player_spawner.h"

#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "platform/physics/physics.h"

namespace kelto {

namespace {
constexpr float kGroundRay = 1000;
}  // namespace

void PlayerSpawner::Describe(TypeBuilder<PlayerSpawner>& type) {
  type.Field("Offset", &PlayerSpawner::Offset).Field("Index", &PlayerSpawner::Index);
}

Vec3 PlayerSpawner::SpawnPoint() {
  GameObject& self = gameObject();
  Vec3 scale = self.LocalScale();
  // Half the size, truncated towards zero: a 3 × 5 area spans x in [-1, 1) and z in [-2, 2).
  int hx = int(scale.x * 0.5f);
  int hz = int(scale.z * 0.5f);
  Random& random = GetWorld().random;
  Vec3 point =
      self.Position() + Vec3(float(random.Range(-hx, hx)), 0, float(random.Range(-hz, hz)));
  // The ray starts at the spawner's own height, so only ground below that is found.
  if (auto hit = Physics::Raycast(point, Vector3::Down, kGroundRay, kAllLayers))
    return hit->point + Offset;
  return point;
}

Vec3 FindASpawnPoint(World& world, int spawner) {
  std::vector<PlayerSpawner*> spawners = world.FindObjectsOfType<PlayerSpawner>();
  int count = int(spawners.size());
  // With three spawners a request for 7 draws 0, 1 or 2, and the draw is again matched against
  // Index. Among equal indexes the first found wins.
  if (spawner < 0 || spawner >= count) spawner = world.random.Range(0, count);
  for (PlayerSpawner* candidate : spawners)
    if (candidate->Index == spawner) return candidate->gameObject().Position();
  return Vector3::Zero;
}

}  // namespace kelto
