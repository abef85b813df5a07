#pragma once
// A height-field terrain. The grid covers Size.x by Size.z from the object's position (its
// corner) with Resolution x Resolution points; heights run from 0 to Size.y. They come from
// the Heightmap texture (content/assets/texture/, grey levels, bilinear) when set, otherwise
// from smooth noise of Seed, Octaves and Roughness (the same terrain on every peer). A
// MeshRenderer with the "terrain" mesh on the same object draws it.
#include <cstdint>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/engine/refs.h"

namespace kelto {

class Terrain : public Component {
  KELTO_COMPONENT(Terrain, Component)
 public:
  static void Describe(TypeBuilder<Terrain>& type);

  Vec3 Size{100, 10, 100};
  int Resolution = 65;
  TextureRef Heightmap;
  int Seed = 1;
  int Octaves = 4;
  float Roughness = 0.5f;

  // Heights of the grid, row-major (rows along z); rebuilt when a field changed.
  const std::vector<float>& Heights() const;
  int Columns() const;
  // Height above the object's y of the surface at a world position (x and z), 0 outside.
  float SampleHeight(const Vec3& worldPosition) const;
  // A number that changes whenever the heights do (the renderer rebuilds its mesh then).
  uint64_t Revision() const;

 private:
  struct Cache {
    uint64_t key = 0;
    std::vector<float> heights;
    int columns = 0;
  };
  uint64_t Key() const;
  mutable Cache cache;
};

// Smooth value noise in [0, 1] (fractal sum of `octaves`).
float TerrainNoise(float x, float z, int seed, int octaves, float roughness);

}  // namespace kelto
