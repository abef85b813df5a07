#pragma once
// Where aeroplanes appear: a random point on the circle of radius x scale around this marker,
// raised by Offset. Aeroplanes then fly across the map towards their target.
#include "platform/engine/component.h"
#include "platform/engine/math.h"

namespace kelto {

class AirplaneSpawner : public Component {
  KELTO_COMPONENT(AirplaneSpawner, Component)
 public:
  static void Describe(TypeBuilder<AirplaneSpawner>& type);

  Vec3 Offset{0, 1, 0};

  Vec3 SpawnPoint();
  // A random direction on the horizontal unit circle scaled by `radius`; (0, 0) when the draw
  // falls on the centre itself, which has no direction.
  Vec2 RandomOnUnitCircle2(float radius);
};

}  // namespace kelto
