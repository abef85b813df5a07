#pragma once
// One stage of the battle royale's shrinking area, as the level sets it. A stage first waits
// `Time` seconds with the new safe circle shown and the damage boundary still on the previous
// circle, then closes the boundary onto the new circle over `EscapeTime` seconds. Stage 0 shows
// no area and deals no damage; its Radius is the first boundary's.
#include <cstdint>

#include "platform/engine/component_type.h"

namespace kelto {

struct DeadArea {
  float Time = 0;        // seconds from the stage's start until it shrinks
  float EscapeTime = 0;  // seconds the shrinking lasts
  float Radius = 0;      // this stage's safe circle
  uint8_t Damage = 0;    // hit points a second outside the boundary while the stage is current
  bool AirDrop = false;  // a supply aeroplane flies to the new centre when the stage begins

  static void Describe(RecordBuilder<DeadArea>& r) {
    r.Field("Time", &DeadArea::Time)
        .Field("EscapeTime", &DeadArea::EscapeTime)
        .Field("Radius", &DeadArea::Radius)
        .Field("Damage", &DeadArea::Damage)
        .Field("AirDrop", &DeadArea::AirDrop);
  }
};

}  // namespace kelto
