/*
 * Turns attacks into damage messages on whatever their rays or melee sphere reach, and sends
 * interaction messages along short rays. Each shot call expands its aim through ShotDirections and
 * casts the resulting rays one by one; the real and test variants share one body and differ only
 * in the message name. Multi-hit shots walk each ray nearest first and filter by tag and own body,
 * single shots take the first hit unfiltered, and melee runs one sphere query with a cone test. No
 * call leaves state behind for the next.
 */
#include "characters/fps_ray_active.h"

#include <algorithm>

#include "characters/damage_manager.h"
#include "characters/damage_types.h"
#include "characters/subtractive_random.h"
#include "platform/engine/game_object.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics.h"

namespace kelto {

namespace {

// Exact string match, so an empty list matches no object: an empty IgnoreTag skips nothing by tag,
// and an empty DestroyerTag leaves the hit limit and the ray length to end a ray.
bool HasTag(const std::vector<std::string>& tags, const GameObject& object) {
  return std::find(tags.begin(), tags.end(), object.tag) != tags.end();
}

DamagePackage Package(const Vec3& position, const Vec3& direction, const Vec3& normal,
                      uint8_t damage, int id, uint8_t team) {
  DamagePackage pack;
  pack.Position = position;
  pack.Direction = direction;
  pack.Normal = normal;
  pack.Damage = damage;
  pack.ID = id;
  pack.Team = team;
  pack.DamageType = 0;
  return pack;
}

// The shooter's own body: the nearest object from the ray component upwards that carries
// health (its character), else the topmost object. A seated character's topmost object is its
// vehicle, whose other parts and passengers are fair targets.
GameObject& OwnBody(GameObject& self) {
  // The walk starts at self, so health on the ray component's own object ends it at once.
  for (GameObject* o = &self; o; o = o->Parent())
    if (o->GetComponent<DamageManager>()) return *o;
  return self.Root();
}

void SendToAll(const Vec3& origin, const Vec3& direction, std::string_view message,
               GameObject* argument) {
  // Every hit gets a message, with no tag or own-body filter, so an object hit through two
  // colliders is messaged twice.
  for (const RaycastHit& hit :
       Physics::RaycastAll(origin, direction, FPSRayActive::kInteractionLength)) {
    if (!hit.gameObject) continue;
    // A null argument selects the call without an argument, so a receiver of "GetInfo" is not
    // handed a null object.
    if (argument)
      hit.gameObject->SendMessage(message, argument);
    else
      hit.gameObject->SendMessage(message);
  }
}

}  // namespace

void FPSRayActive::Describe(TypeBuilder<FPSRayActive>& type) {
  type.Field("IgnoreTag", &FPSRayActive::IgnoreTag)
      .Field("DestroyerTag", &FPSRayActive::DestroyerTag);
}

std::vector<Vec3> FPSRayActive::ShotDirections(const Vec3& direction, uint8_t num, uint8_t spread,
                                               uint8_t seed) {
  std::vector<Vec3> out;
  out.reserve(num);
  SubtractiveRandom random(seed);
  // Seed 0 forces the range to zero whatever the spread, so all num rays follow the aim exactly.
  const int s = seed != 0 ? spread : 0;
  for (int i = 0; i < num; ++i) {
    // Drawn in the order x, y, z, ray after ray: the sequence every peer repeats.
    int x = random.Range(-s, s);
    // The draws stay separate statements because C++ leaves the evaluation order of function
    // arguments open; folded into the Vec3 call, they could swap axes between peers.
    int y = random.Range(-s, s);
    int z = random.Range(-s, s);
    // For direction (0, 0, 1), draws of 5, -20 and 19 give (0.005, -0.020, 1.019).
    out.push_back(direction + Vec3(float(x), float(y), float(z)) * 0.001f);
  }
  return out;
}

// --- hit-scan shots ---

bool FPSRayActive::ShootRay(const Vec3& origin, const Vec3& direction, uint8_t num, uint8_t spread,
                            uint8_t seed, uint8_t damage, float size, uint8_t hitmax, int id,
                            uint8_t team) {
  return Shoot("OnHit", origin, direction, num, spread, seed, damage, size, hitmax, id, team);
}

bool FPSRayActive::ShootRayTest(const Vec3& origin, const Vec3& direction, uint8_t num,
                                uint8_t spread, uint8_t seed, uint8_t damage, float size,
                                uint8_t hitmax, int id, uint8_t team) {
  return Shoot("OnHitTest", origin, direction, num, spread, seed, damage, size, hitmax, id, team);
}

// Visits the hits of a ray of length `size` nearest first, as one RaycastAll over the whole
// length would, until `visit` returns false. Most rays end at their first few hits, near the
// muzzle, so the ray is cast in growing stretches from the origin (kFirstStretch, then ×4):
// each cast only pays for the colliders along its own length, and a later cast skips the
// colliders an earlier one already delivered.
template <class Visit>
void ForEachHitAlong(PhysicsWorld& physics, const Vec3& origin, const Vec3& d, float size,
                     Visit&& visit) {
  // A size of 100 is cast as 8, 32 and then 100; a size of 5 is a single cast of 5.
  constexpr float kFirstStretch = 8;
  constexpr float kGrowth = 4;
  std::vector<const Collider*> delivered;
  float reached = 0;
  while (reached < size) {
    float length = std::min(size, reached > 0 ? reached * kGrowth : kFirstStretch);
    // Each cast starts again at the origin, so it finds the earlier colliders too. Those not yet
    // delivered lie beyond the previous length, which keeps the overall order nearest first.
    for (const RaycastHit& hit : physics.RaycastAll(origin, d, length)) {
      if (std::find(delivered.begin(), delivered.end(), hit.collider) != delivered.end()) continue;
      // Recorded before the visit, so a collider the visitor filters out is not offered again by a
      // longer cast.
      delivered.push_back(hit.collider);
      if (!visit(hit)) return;
    }
    reached = length;
  }
}

bool FPSRayActive::Shoot(std::string_view message, const Vec3& origin, const Vec3& direction,
                         uint8_t num, uint8_t spread, uint8_t seed, uint8_t damage, float size,
                         uint8_t hitmax, int id, uint8_t team) {
  GameObject& self = gameObject();
  GameObject& ownBody = OwnBody(self);
  PhysicsWorld& physics = Physics::World();
  const int limit = std::max<int>(hitmax, 1);  // every ray delivers at least one hit
  bool sent = false;
  for (const Vec3& d : ShotDirections(direction, num, spread, seed)) {
    // The limit counts per ray, not per shot: 8 rays with hitmax 2 can send up to 16 messages.
    int count = 0;
    ForEachHitAlong(physics, origin, d, size, [&](const RaycastHit& hit) {
      if (!hit.collider || !hit.gameObject) return true;
      GameObject& target = *hit.gameObject;
      // Skipped objects return before the count, so they neither use up hitmax nor stop the ray,
      // even when their tag is also in DestroyerTag.
      if (HasTag(IgnoreTag, target) || target.IsChildOf(ownBody)) return true;
      // Each message carries the full damage and the ray's own deviated direction. Eight rays of
      // damage 10 landing on one object send it eight packages of 10.
      target.SendMessage(message, Package(hit.point, d, hit.normal, damage, id, team));
      sent = true;
      // Tested after sending, so a destroyer object still receives the hit that ends the ray. With
      // hitmax 2 the first hit continues (1 < 2) and the second stops (2 < 2 is false).
      return ++count < limit && !HasTag(DestroyerTag, target);
    });
  }
  // True means a message went out, not that damage was taken: an object without a hit box counts
  // as well.
  return sent;
}

bool FPSRayActive::ShootSingleRay(const Vec3& origin, const Vec3& direction, uint8_t num,
                                  uint8_t spread, uint8_t seed, uint8_t damage, float size, int id,
                                  uint8_t team) {
  return ShootSingle("OnHit", origin, direction, num, spread, seed, damage, size, id, team);
}

bool FPSRayActive::ShootSingleRayTest(const Vec3& origin, const Vec3& direction, uint8_t num,
                                      uint8_t spread, uint8_t seed, uint8_t damage, float size,
                                      int id, uint8_t team) {
  return ShootSingle("OnHitTest", origin, direction, num, spread, seed, damage, size, id, team);
}

bool FPSRayActive::ShootSingle(std::string_view message, const Vec3& origin, const Vec3& direction,
                               uint8_t num, uint8_t spread, uint8_t seed, uint8_t damage,
                               float size, int id, uint8_t team) {
  bool sent = false;
  for (const Vec3& d : ShotDirections(direction, num, spread, seed)) {
    auto hit = Physics::Raycast(origin, d, size);
    // A ray that misses does not end the shot; the remaining rays are still cast.
    if (!hit || !hit->gameObject) continue;
    hit->gameObject->SendMessage(message, Package(hit->point, d, hit->normal, damage, id, team));
    sent = true;
  }
  return sent;
}

void FPSRayActive::ShootRayOnce(const Vec3& origin, const Vec3& direction, int id, uint8_t team) {
  auto hit = Physics::Raycast(origin, direction);
  // Only this exact object is excluded, so a hit box on a child object still takes the damage. A
  // hit on this object ends the call; nothing behind it is tried.
  if (!hit || !hit->gameObject || hit->gameObject == &gameObject()) return;
  hit->gameObject->SendMessage(
      "OnHit", Package(hit->point, direction, hit->normal, kShootRayOnceDamage, id, team));
}

// --- melee ---

bool FPSRayActive::Overlap(const Vec3& origin, const Vec3& forward, uint8_t damage, float size,
                           float dot, int id, uint8_t team) {
  return Sweep(true, origin, forward, damage, size, dot, id, team);
}

bool FPSRayActive::OverlapTest(const Vec3& origin, const Vec3& forward, uint8_t damage, float size,
                               float dot, int id, uint8_t team) {
  return Sweep(false, origin, forward, damage, size, dot, id, team);
}

bool FPSRayActive::Sweep(bool send, const Vec3& origin, const Vec3& forward, uint8_t damage,
                         float size, float dot, int id, uint8_t team) {
  GameObject& ownBody = OwnBody(gameObject());
  bool found = false;
  // The query yields colliders, so an object with several of them inside the sphere is messaged
  // once for each.
  for (Collider* collider : Physics::OverlapSphere(origin, size)) {
    GameObject& target = collider->gameObject();
    if (target.IsChildOf(ownBody)) continue;  // the attacker's own body

    // The angle is taken to the object's position, not to the nearest point of its collider.
    Vec3 u = Normalized(target.Position() - origin);
    // With a unit forward, dot 0.5 keeps targets within 60° of it and dot 0 keeps the front half.
    if (glm::dot(u, forward) < dot) continue;
    // Set before the send check, so the preview and the real sweep give the same answer for the
    // same scene.
    found = true;
    // An overlap has no contact point or surface normal, so the target's position and the
    // direction towards it fill those fields.
    if (send) target.SendMessage("OnHit", Package(target.Position(), forward, u, damage, id, team));
  }
  return found;
}

// --- interaction ---

void FPSRayActive::ActiveRay(const Vec3& origin, const Vec3& direction) {
  SendToAll(origin, direction, "Pickup", &gameObject());
}

void FPSRayActive::ActiveLocalRay(const Vec3& origin, const Vec3& direction) {
  SendToAll(origin, direction, "PickupLocal", &gameObject());
}

void FPSRayActive::CheckingRay(const Vec3& origin, const Vec3& direction) {
  SendToAll(origin, direction, "GetInfo", nullptr);
}

}  // namespace kelto
