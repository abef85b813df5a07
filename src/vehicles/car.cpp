/*
 * Holds the latest driving input between calls of Drive and passes it to the car's controller from
 * the master's frame step.
 */
#include "vehicles/car.h"

#include "platform/audio/audio.h"
#include "platform/engine/game_object.h"
#include "platform/net/network_client.h"
#include "vehicles/car_control.h"

namespace kelto {

void Car::Describe(TypeBuilder<Car>& type) {
  type.Field("car", &Car::car);
}

void Car::OnStart() {
  if (!Audiosource) Audiosource = gameObject().GetComponent<AudioSource>();
  if (!car) car = gameObject().GetComponent<CarControl>();
  Vehicle::OnStart();
}

void Car::Drive(Vec2 input, bool brake) {
  inputTemp = input;
  brakeTemp = brake;
  // An all-zero input without brake ends control, so the frame step stops feeding the controller.
  incontrol = input.x != 0 || input.y != 0 || brake;
}

void Car::OnFrame() {
  if (Net().IsMasterClient()) {
    if (CarControl* control = car.Get()) {
      // The controller clears its input after each master frame, so a held input has to be handed
      // over again every time.
      if (incontrol) control->Controller(inputTemp, brakeTemp);
      control->IsEngineStarted = hasDriver;
    }
  }
  VehicleUpdate();
}

}  // namespace kelto
