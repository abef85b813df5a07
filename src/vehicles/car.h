#pragma once
// A car: a vehicle driven through its CarControl. The master client keeps the seated driver's
// last input (CharacterDriver's "CmdDrive") and hands it to the controller every frame while
// the driver gives any, and starts the engine exactly while someone sits in the car.
#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "vehicles/vehicle.h"

namespace kelto {

class CarControl;

class Car : public Vehicle {
  KELTO_COMPONENT(Car, Vehicle)
 public:
  static void Describe(TypeBuilder<Car>& type);

  Handle<CarControl> car;  // on the same object, found on start
  Vec2 inputTemp{0, 0};
  bool brakeTemp = false;

  void Drive(Vec2 input, bool brake) override;

  void OnStart() override;
  void OnFrame() override;
};

}  // namespace kelto
