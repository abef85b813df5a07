#pragma once

namespace kelto {
// Registers the vehicles (Vehicle, Seat, CharacterDriver, Car) and the car's parts (CarControl,
// CarDamage, AntiRoll, WheelAlignment, FuelApplying) with the level-data loader.
void RegisterVehicleTypes();
}  // namespace kelto
