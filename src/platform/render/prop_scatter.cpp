/*
 * Picks random spots on a terrain, throws out the unsuitable ones and puts template instances on
 * the rest. OnCreate asks Places for the positions of each entry in Props, then draws turns and
 * sizes from a second generator. Both generators are seeded from Seed and the entry's index, so
 * reordering Props changes the scatter.
 */
#include "platform/render/prop_scatter.h"

#include <cmath>

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/engine/world.h"
#include "platform/render/terrain.h"
#include "platform/render/terrain_paint.h"

namespace kelto {

void ScatterProp::Describe(RecordBuilder<ScatterProp>& r) {
  r.Field("Template", &ScatterProp::Template)
      .Field("Count", &ScatterProp::Count)
      .Field("MinScale", &ScatterProp::MinScale)
      .Field("MaxScale", &ScatterProp::MaxScale)
      .Field("MaxSlope", &ScatterProp::MaxSlope)
      .Field("Clumping", &ScatterProp::Clumping);
}

void PropScatter::Describe(TypeBuilder<PropScatter>& type) {
  type.Field("Props", &PropScatter::Props)
      .Field("Seed", &PropScatter::Seed)
      .Field("RoadClearance", &PropScatter::RoadClearance)
      .Field("FlatClearance", &PropScatter::FlatClearance)
      .Field("EdgeMargin", &PropScatter::EdgeMargin);
}

std::vector<Vec3> PropScatter::Places(const Terrain& terrain, const ScatterProp& prop,
                                      int index) const {
  std::vector<Vec3> places;
  Random random(uint64_t(Seed) * 1000003u + uint64_t(index) * 7919u + 1);
  const Vec3 corner = terrain.gameObject().Position();
  // Compared with heights measured from the terrain's corner, so corner.y is left out here and
  // added only to the finished place.
  const float dry = terrain.WaterLevel + terrain.SandHeight + 0.3f;
  // A negative count gives no places. The tries are bounded too, so crowded or wet ground can
  // yield fewer places than asked for.
  int count = std::clamp(prop.Count, 0, 5000);
  // A few tries per prop: some spots are wet, steep or on a road.
  for (int tries = 0; int(places.size()) < count && tries < count * 20; ++tries) {
    Vec2 local{random.Range(EdgeMargin, terrain.Size.x - EdgeMargin),
               random.Range(EdgeMargin, terrain.Size.z - EdgeMargin)};
    if (prop.Clumping > 0) {
      // Woods some sixty metres across, with clearings between.
      float wood = TerrainNoise(local.x / 60, local.y / 60, Seed + 5, 2, 0.5f);
      // Noise of 0.525 gives t = 0.5, which smooths to 0.5; with Clumping 0.5 the spot is then
      // kept three times in four.
      float t = Clamp01((wood - 0.4f) / 0.25f);
      if (random.Value() > LerpF(1, t * t * (3 - 2 * t), Clamp01(prop.Clumping))) continue;
    }
    Vec3 world = corner + Vec3{local.x, 0, local.y};
    float height = terrain.SampleHeight(world);
    if (height < dry) continue;
    // The normal's y is the cosine of the slope. Rounding could push it past 1, where acos gives
    // NaN; that compares false with MaxSlope and would let the spot through.
    float slope = glm::degrees(std::acos(std::clamp(terrain.SampleNormal(world).y, -1.0f, 1.0f)));
    if (slope > prop.MaxSlope) continue;
    bool clear = true;
    // Distances are taken in the terrain's own x and z, hence local and not world. A road 6 wide
    // with a clearance of 3 turns away spots up to 6 from its middle.
    for (const TerrainRoad& road : terrain.Roads)
      clear = clear && DistanceToRoad(road, local) > road.Width * 0.5f + RoadClearance;
    for (const TerrainFlat& flat : terrain.Flats)
      clear = clear && glm::length(local - flat.Center) > flat.Radius + FlatClearance;
    if (!clear) continue;
    // Sunk a little, so a prop on a slope has no gap under its downhill side.
    places.push_back({world.x, corner.y + height - 0.1f, world.z});
  }
  return places;
}

void PropScatter::OnCreate() {
  const Terrain* terrain = gameObject().GetComponent<Terrain>();
  if (!terrain) {
    Log::Warning(Cat("[Render] PropScatter on \"", gameObject().name,
                     "\" has no Terrain beside it; nothing is scattered."));
    return;
  }
  World& world = GetWorld();
  for (std::size_t i = 0; i < Props.size(); ++i) {
    const ScatterProp& prop = Props[i];
    if (!prop.Template.IsSet()) continue;
    Random look(uint64_t(Seed) * 31u + i);
    for (const Vec3& place : Places(*terrain, prop, int(i))) {
      Quat turn = glm::angleAxis(glm::radians(look.Range(0.0f, 360.0f)), Vec3{0, 1, 0});
      GameObject* o = world.Instantiate(prop.Template.name, place, turn, &gameObject());
      // Gives up on this entry only; the next one in Props still gets its turn.
      if (!o) break;  // reported by Instantiate
      float s = look.Range(prop.MinScale, prop.MaxScale);
      o->SetLocalScale(o->LocalScale() * s);
    }
  }
}

}  // namespace kelto
