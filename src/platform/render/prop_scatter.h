#pragma once
// Scatters prop templates (trees, bushes, rocks) over the Terrain on its own object when it is
// created: the same places on every peer (from Seed), on dry ground (above the terrain's sand),
// not too steep, clear of its roads and of its flats (towns), each turned and sized at random.
// The props become children of the terrain's object; their meshes are drawn instanced like
// any others, so a forest costs a few draw calls.
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/engine/refs.h"

namespace kelto {

class Terrain;

struct ScatterProp {
  TemplateRef Template;
  int Count = 10;
  float MinScale = 0.8f;
  float MaxScale = 1.2f;
  float MaxSlope = 25;  // degrees
  // 0: spread evenly; towards 1, gathered where a broad noise is high (woods and clearings).
  float Clumping = 0;
  static void Describe(RecordBuilder<ScatterProp>& r);
};

class PropScatter : public Component {
  KELTO_COMPONENT(PropScatter, Component)
 public:
  static void Describe(TypeBuilder<PropScatter>& type);

  std::vector<ScatterProp> Props;
  int Seed = 1;
  float RoadClearance = 3;  // metres beyond a road's edge
  float FlatClearance = 4;  // metres beyond a flat's radius
  float EdgeMargin = 8;     // metres from the terrain's sides

  // Where props of `prop` would stand (world positions), the scatter's pure part.
  std::vector<Vec3> Places(const Terrain& terrain, const ScatterProp& prop, int index) const;

  void OnCreate() override;
};

}  // namespace kelto
