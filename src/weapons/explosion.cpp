/*
 * Applies the whole explosion in its start hook: a sphere query supplies the directions, then rays
 * along them deliver damage and push to whatever they cross, not just to the collider that
 * prompted the ray. After that only the delayed destroy remains.
 */
#include "weapons/explosion.h"

#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigid_body.h"

namespace kelto {

void Explosion::Describe(TypeBuilder<Explosion>& type) {
  type.Field("IgnoreTeam", &Explosion::IgnoreTeam)
      .Field("Duration", &Explosion::Duration)
      .Field("Force", &Explosion::Force)
      .Field("Radius", &Explosion::Radius)
      .Field("Damage", &Explosion::Damage);
}

void Explosion::OnStart() {
  const Vec3 center = gameObject().Position();
  const uint8_t team = IgnoreTeam ? OwnerTeam : 0;
  PhysicsWorld& physics = Physics::World();
  for (Collider* collider : physics.OverlapSphere(center, Radius)) {
    const Vec3 target = collider->gameObject().Position();
    const Vec3 toward = target - center;
    // A collider centred on the explosion itself gives no direction to cast along.
    if (SqrMagnitude(toward) < 1e-12f) continue;
    // The length of Direction carries Force, so with the defaults a receiver gets a vector 100
    // long rather than a unit one.
    const Vec3 direction = Normalized(toward) * Force;
    // Length is measured to the object's origin: for one 5 away the ray runs 5.2, which still
    // meets a surface lying at or just behind that origin.
    for (const RaycastHit& hit :
         physics.RaycastAll(center, toward, Magnitude(toward) + kRayOvershoot)) {
      if (!hit.collider || !hit.gameObject) continue;
      if (hit.rigidbody) hit.rigidbody->AddExplosionForce(Force, center, Radius, kUpwardsModifier);
      DamagePackage pack;
      pack.Position = hit.point;
      pack.Direction = direction;
      pack.Normal = hit.normal;
      pack.Damage = Damage;
      pack.ID = OwnerID;
      pack.Team = team;
      hit.gameObject->SendMessage("OnHit", pack);
    }
  }
  GetWorld().Destroy(&gameObject(), Duration);
}

}  // namespace kelto
