/*
 * A one-shot pickup: the start hook searches once, messages the winner and destroys its own
 * object, so a car arriving later gets nothing.
 */
#include "vehicles/fuel_applying.h"

#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "vehicles/car_control.h"

namespace kelto {

void FuelApplying::Describe(TypeBuilder<FuelApplying>& type) {
  type.Field("FuelPlus", &FuelApplying::FuelPlus).Field("MinDistance", &FuelApplying::MinDistance);
}

CarControl* FuelApplying::NearestCar() const {
  CarControl* nearest = nullptr;
  float best = MinDistance;
  Vec3 here = gameObject().Position();
  for (CarControl* car : GetWorld().FindObjectsOfType<CarControl>()) {
    float distance = Distance(here, car->gameObject().Position());
    // The limit shrinks with each nearer car: from 2, a car at 1.5 replaces one at 1.8, while an
    // equally near one changes nothing.
    if (distance < best) {
      best = distance;
      nearest = car;
    }
  }
  return nearest;
}

void FuelApplying::OnStart() {
  if (CarControl* car = NearestCar()) car->gameObject().SendMessage("ApplyFuel", FuelPlus);
  GetWorld().Destroy(&gameObject());
}

}  // namespace kelto
