#pragma once
// The colour of a terrain's ground at one point, from its height, its slope and where it lies
// (patches of noise, roads). Plain math, the same on every machine.
#include "platform/engine/math.h"

namespace kelto {

class Terrain;
struct TerrainRoad;

struct GroundPoint {
  Vec2 position;     // x, z in the terrain's own space
  float height = 0;  // metres above the terrain's object
  float slope = 0;   // degrees from level
};

Color PaintGround(const Terrain& terrain, const GroundPoint& point);

// Distance from a point to a road's centre line (a very large number for a road without
// points).
float DistanceToRoad(const TerrainRoad& road, Vec2 point);

}  // namespace kelto
