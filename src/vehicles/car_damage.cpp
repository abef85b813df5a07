/*
 * Turns contact with a moving car's trigger volume into a damage message and a clash sound.
 * OnTriggerEnter filters out the car's own hierarchy, and Clash builds the package from the
 * velocity of the car's body.
 */
#include "vehicles/car_damage.h"

#include <algorithm>

#include "platform/audio/audio.h"
#include "platform/engine/game_object.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigid_body.h"
#include "vehicles/car.h"
#include "vehicles/seat.h"

namespace kelto {

void CarDamage::Describe(TypeBuilder<CarDamage>& type) {
  type.Field("ClashSound", &CarDamage::ClashSound)
      .Field("ClashDamage", &CarDamage::ClashDamage)
      .Field("Root", &CarDamage::Root)
      .Field("VelocityThreshold", &CarDamage::VelocityThreshold);
}

void CarDamage::OnStart() {
  // A car assigned in level data wins over the lookup.
  if (!Root) Root = gameObject().Root().GetComponent<Car>();
}

DamagePackage CarDamage::Clash(const Vec3& velocity) const {
  DamagePackage pack;
  pack.Position = gameObject().Position();
  pack.Direction = velocity * 2.0f;
  pack.Normal = Normalized(velocity);
  float damage = Magnitude(velocity) * float(ClashDamage);
  // The clamp has to come before the cast, because a float beyond 255 does not fit the byte. At 5
  // damage per m/s, 12 m/s gives 60, while 60 m/s gives 300 and is sent as 255.
  pack.Damage = uint8_t(std::clamp(damage, 0.0f, 255.0f));
  const Car* car = Root.Get();
  const Seat* first = car && !car->Seats.empty() ? car->Seats.front().Get() : nullptr;
  pack.ID = first ? first->PassengerID : -1;
  pack.Team = kClashTeam;
  pack.DamageType = 0;
  return pack;
}

void CarDamage::OnTriggerEnter(Collider& other) {
  Car* car = Root.Get();
  RigidBody* body = car ? car->gameObject().GetComponent<RigidBody>() : nullptr;
  if (!body) return;
  GameObject& target = other.gameObject().Root();
  if (&target == &car->gameObject()) return;  // the car's own parts and passengers
  Vec3 velocity = body->Velocity();
  // The threshold gates only the sound; the damage message below goes out at any speed, even when
  // the damage rounds down to 0.
  if (AudioSource* source = car->Audiosource.Get();
      source && ClashSound.IsSet() && Magnitude(velocity) > VelocityThreshold)
    source->PlayOneShot(ClashSound, 1);
  target.SendMessage("DirectDamage", Clash(velocity));
}

}  // namespace kelto
