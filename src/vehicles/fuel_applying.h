#pragma once
// Fuel dropped in the world: on start it hands FuelPlus to the nearest car closer than
// MinDistance ("ApplyFuel", which a car need not handle), then removes its object whether or
// not a car was near. Cars keep no fuel level today, so nothing consumes it yet.
#include "platform/engine/component.h"

namespace kelto {

class CarControl;

class FuelApplying : public Component {
  KELTO_COMPONENT(FuelApplying, Component)
 public:
  static void Describe(TypeBuilder<FuelApplying>& type);

  float FuelPlus = 100;
  float MinDistance = 2;

  // The nearest car strictly closer than MinDistance, or null.
  CarControl* NearestCar() const;

  void OnStart() override;
};

}  // namespace kelto
