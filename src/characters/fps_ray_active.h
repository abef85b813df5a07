#pragma once
// The ray component on every character: it turns an attack into hits on hit boxes, and the short
// interaction rays into "Pickup" / "PickupLocal" / "GetInfo" messages.
//
// Shots run on every peer (the attack calls go to all peers). Their spread comes from a
// SubtractiveRandom seeded with the shot's one-byte seed, so every peer casts the same rays in
// the same order and reaches the same hit boxes; seed 0 means no spread at all. Each deviation
// component is an integer drawn from [-spread, spread), in thousandths of the aim direction
// (spread 20, the firearm default, deviates each axis by -0.020 .. 0.019).
//
// A hit reaches a hit box as the by-name message "OnHit" (or "OnHitTest" for effects only) with
// a DamagePackage, sent to the hit collider's object; objects without a hit box simply leave it
// unanswered. Hit-scan shots skip objects tagged with one of IgnoreTag and the shooter's own
// body (everything under the nearest object from the ray component upwards that carries health,
// its character; without one, everything under its topmost object), and stop at the first
// object tagged with one of DestroyerTag. A character seated in a vehicle thus still hits the
// vehicle and the other passengers.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/math.h"

namespace kelto {

class FPSRayActive : public Component {
  KELTO_COMPONENT(FPSRayActive, Component)
 public:
  static void Describe(TypeBuilder<FPSRayActive>& type);

  std::vector<std::string> IgnoreTag{"Player"};
  std::vector<std::string> DestroyerTag{"Finish"};

  // The directions of a shot's num rays: direction + deviation × 0.001, not normalised. The
  // third-person replay of a shot draws the same ones.
  static std::vector<Vec3> ShotDirections(const Vec3& direction, uint8_t num, uint8_t spread,
                                          uint8_t seed);

  // num multi-hit rays of length size; each delivers up to hitmax hits (at least one).
  bool ShootRay(const Vec3& origin, const Vec3& direction, uint8_t num, uint8_t spread,
                uint8_t seed, uint8_t damage, float size, uint8_t hitmax, int id, uint8_t team);
  bool ShootRayTest(const Vec3& origin, const Vec3& direction, uint8_t num, uint8_t spread,
                    uint8_t seed, uint8_t damage, float size, uint8_t hitmax, int id, uint8_t team);
  // num rays that each stop at their first hit, whatever it is (no tag or self filtering).
  bool ShootSingleRay(const Vec3& origin, const Vec3& direction, uint8_t num, uint8_t spread,
                      uint8_t seed, uint8_t damage, float size, int id, uint8_t team);
  bool ShootSingleRayTest(const Vec3& origin, const Vec3& direction, uint8_t num, uint8_t spread,
                          uint8_t seed, uint8_t damage, float size, int id, uint8_t team);
  // One ray of unlimited length dealing 50, unless it hits this object itself.
  void ShootRayOnce(const Vec3& origin, const Vec3& direction, int id, uint8_t team);

  // The melee sweep: every collider within size of origin (not on the attacker's own body) whose
  // unit direction from origin u has u · forward >= dot. forward need not be a unit vector (an
  // animal sends its forward × 70, which with dot 0.5 opens the cone to about 89.6°).
  bool Overlap(const Vec3& origin, const Vec3& forward, uint8_t damage, float size, float dot,
               int id, uint8_t team);
  // The same selection, sending nothing (the attacker's local preview).
  bool OverlapTest(const Vec3& origin, const Vec3& forward, uint8_t damage, float size, float dot,
                   int id, uint8_t team);

  // Interaction rays, 3 units long, to every object along them.
  void ActiveRay(const Vec3& origin, const Vec3& direction);       // "Pickup" (this object)
  void ActiveLocalRay(const Vec3& origin, const Vec3& direction);  // "PickupLocal" (this object)
  void CheckingRay(const Vec3& origin, const Vec3& direction);     // "GetInfo"

  static constexpr float kInteractionLength = 3;
  static constexpr uint8_t kShootRayOnceDamage = 50;

 private:
  bool Shoot(std::string_view message, const Vec3& origin, const Vec3& direction, uint8_t num,
             uint8_t spread, uint8_t seed, uint8_t damage, float size, uint8_t hitmax, int id,
             uint8_t team);
  bool ShootSingle(std::string_view message, const Vec3& origin, const Vec3& direction, uint8_t num,
                   uint8_t spread, uint8_t seed, uint8_t damage, float size, int id, uint8_t team);
  bool Sweep(bool send, const Vec3& origin, const Vec3& forward, uint8_t damage, float size,
             float dot, int id, uint8_t team);
};

}  // namespace kelto
