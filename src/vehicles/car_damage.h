#pragma once
// The clash volume of a car: a trigger around its body. Whatever enters it while the car moves
// is sent "DirectDamage" (to the entering object's topmost object, which need not handle it):
// damage = speed (m/s) × ClashDamage, at most 255 (a harder blow never wraps round to a light
// one), from the driver on the car's first seat (-1 when empty), team 3. Above
// VelocityThreshold the car plays ClashSound once. Parts of the car itself, its passengers
// among them, are not hit. Runs on every peer where the trigger fires; only the master's call
// changes health.
#include <cstdint>

#include "characters/damage_types.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/refs.h"
#include "platform/physics/physics.h"

namespace kelto {

class Car;

class CarDamage : public Component, public PhysicsListener {
  KELTO_COMPONENT(CarDamage, Component)
 public:
  static void Describe(TypeBuilder<CarDamage>& type);

  static constexpr uint8_t kClashTeam = 3;

  SoundRef ClashSound;
  uint8_t ClashDamage = 5;  // damage per metre per second of the car's speed
  Handle<Car> Root;         // the car on the topmost object, found on start when unset
  float VelocityThreshold = 3;

  // The package a clash at `velocity` sends (Position is this trigger's).
  DamagePackage Clash(const Vec3& velocity) const;

  void OnStart() override;
  void OnTriggerEnter(Collider& other) override;
};

}  // namespace kelto
