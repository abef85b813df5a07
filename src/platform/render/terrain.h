#pragma once
// A height-field terrain. The grid covers Size.x by Size.z from the object's position (its
// corner) with Resolution x Resolution points; heights run from 0 to Size.y. They come from
// the Heightmap texture (content/assets/texture/, grey levels, bilinear) when set, otherwise
// from smooth noise of Seed, Octaves and Roughness (the same terrain on every peer). A
// MeshRenderer with the "terrain" mesh on the same object draws it.
//
// Shaping: with IslandFalloff (a fraction of the half-size) the land sinks to height 0 over
// that band towards the edges, so the sea surrounds it; Flats level round areas (towns) to a
// height, blending back over four fifths of their radius.
//
// Painting: the ground's colour per grid point comes from its height and slope (terrain_paint.h):
// sand up to a little above WaterLevel, grass and dry grass in patches, dirt, rock on faces
// steeper than RockSlope degrees, and the Roads drawn over it; a fine noise keeps large areas
// from being one flat colour. A TerrainCollider on the same object is given the same heights.
#include <cstdint>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/engine/refs.h"

namespace kelto {

// A road painted on the ground: a polyline of points (x, z in the terrain's own space, from
// its corner) of Width metres.
struct TerrainRoad {
  std::vector<Vec2> Points;
  float Width = 5;
  static void Describe(RecordBuilder<TerrainRoad>& r);
};

// A round area levelled to Height metres (above the terrain's object).
struct TerrainFlat {
  Vec2 Center{0, 0};
  float Radius = 10;
  float Height = 5;
  static void Describe(RecordBuilder<TerrainFlat>& r);
};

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
  float IslandFalloff = 0;
  std::vector<TerrainFlat> Flats;
  // Painting (colours multiply the MeshRenderer's, which terrains leave white).
  bool Painted = true;
  float WaterLevel = -1000;  // metres above the object; sand reaches SandHeight above it
  float SandHeight = 1.2f;
  float RockSlope = 34;  // degrees
  kelto::Color GrassColor{0.38f, 0.58f, 0.25f, 1};
  kelto::Color DryGrassColor{0.62f, 0.62f, 0.32f, 1};
  kelto::Color DirtColor{0.50f, 0.40f, 0.28f, 1};
  kelto::Color RockColor{0.50f, 0.49f, 0.47f, 1};
  kelto::Color SandColor{0.84f, 0.77f, 0.56f, 1};
  kelto::Color RoadColor{0.55f, 0.47f, 0.36f, 1};
  std::vector<TerrainRoad> Roads;

  // Heights of the grid, row-major (rows along z); rebuilt when a field changed.
  const std::vector<float>& Heights() const;
  int Columns() const;
  // Height above the object's y of the surface at a world position (x and z), 0 outside.
  float SampleHeight(const Vec3& worldPosition) const;
  // A number that changes whenever the heights or the paint do (the renderer rebuilds its
  // mesh then).
  uint64_t Revision() const;
  // The mesh is drawn in kChunks x kChunks square parts, each culled on its own; their bounds
  // in the object's space (row-major, rows along z).
  static constexpr int kChunks = 8;
  // Each chunk comes at this many levels of detail (meshes.h, BuildHeightGrid): the renderer
  // draws far chunks coarser; the collider keeps every point.
  static constexpr int kChunkLevels = 3;
  struct ChunkBounds {
    Vec3 min, max;
  };
  // Kept with the heights (planning asks every frame).
  const std::vector<ChunkBounds>& Chunks() const;
  // The ground's colour at every grid point (empty when not Painted).
  std::vector<Vec4> GroundColors() const;
  // The surface's unit normal at a world position (x and z).
  Vec3 SampleNormal(const Vec3& worldPosition) const;

  void OnCreate() override;

 private:
  struct Cache {
    uint64_t key = 0;
    std::vector<float> heights;
    int columns = 0;
    uint64_t chunksKey = 0;  // the key `chunks` were worked out for
    std::vector<ChunkBounds> chunks;
  };
  uint64_t Key() const;
  mutable Cache cache;
};

// Smooth value noise in [0, 1] (fractal sum of `octaves`).
float TerrainNoise(float x, float z, int seed, int octaves, float roughness);

}  // namespace kelto
