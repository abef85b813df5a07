/*
 * Touches the static type of each vehicle component and discards the results, since the calls
 * matter only for their effect; a component type absent from this list is not registered by this
 * function.
 */
#include "vehicles/register.h"

#include "vehicles/anti_roll.h"
#include "vehicles/car.h"
#include "vehicles/car_control.h"
#include "vehicles/car_damage.h"
#include "vehicles/character_driver.h"
#include "vehicles/fuel_applying.h"
#include "vehicles/seat.h"
#include "vehicles/vehicle.h"
#include "vehicles/wheel_alignment.h"

namespace kelto {

void RegisterVehicleTypes() {
  (void)Vehicle::StaticType();
  (void)Seat::StaticType();
  (void)CharacterDriver::StaticType();
  (void)Car::StaticType();
  (void)CarControl::StaticType();
  (void)CarDamage::StaticType();
  (void)AntiRoll::StaticType();
  (void)WheelAlignment::StaticType();
  (void)FuelApplying::StaticType();
}

}  // namespace kelto
