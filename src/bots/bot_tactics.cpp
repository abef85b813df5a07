#include "bots/bot_tactics.h"

#include <cmath>

#include "bots/bot_body.h"
#include "platform/physics/physics.h"

namespace kelto::bots {

namespace {
// Where a standing character's chest is above its feet: what a shooter aims at and sees.
constexpr float kChestHeight = 1.3f;
constexpr int kCoverDirections = 8;
// How far in front of a cover spot the obstacle must stand.
constexpr float kClearance = 0.8f;
}  // namespace

bool InCircle(const NetworkGameplayManager::SafeCircle& circle, const Vec3& point) {
  float dx = point.x - circle.centre.x, dz = point.z - circle.centre.z;
  return dx * dx + dz * dz <= circle.radius * circle.radius;
}

std::optional<Vec3> FindCover(const GameObject& self, const GameObject& threat, float reach) {
  GameObject& own = const_cast<GameObject&>(self).Root();
  GameObject& theirs = const_cast<GameObject&>(threat).Root();
  Vec3 eye = threat.Position() + Vec3(0, kChestHeight, 0);
  std::optional<Vec3> best;
  float bestDistance = 0;
  for (float distance : {reach / 2, reach}) {
    for (int i = 0; i < kCoverDirections; ++i) {
      float angle = float(i) * 2 * glm::pi<float>() / kCoverDirections;
      Vec3 spot = self.Position() + Vec3(std::cos(angle), 0, std::sin(angle)) * distance;
      spot = DropToGround(spot + Vec3(0, kChestHeight, 0), Vec3(0, 0, 0));
      Vec3 look = spot + Vec3(0, kChestHeight, 0) - eye;
      float length = Magnitude(look);
      if (length < 1e-3f) continue;
      auto hit = Physics::Raycast(eye, look / length, length, kDefaultRaycastLayers,
                                  QueryTriggers::Ignore);
      // A spot is covered when the ray stops on something neither of them is, short of it by
      // a body's width: a spot inside the wall itself is no cover.
      bool covered =
          hit && hit->root != &own && hit->root != &theirs && hit->distance <= length - kClearance;
      if (covered && (!best || distance < bestDistance)) {
        best = spot;
        bestDistance = distance;
      }
    }
    if (best) break;
  }
  return best;
}

}  // namespace kelto::bots
