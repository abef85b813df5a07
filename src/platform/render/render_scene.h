#pragma once
// The drawable things of one world, listed as they are enabled (so the renderer never searches
// the object tree), and the draw plan of a camera: what it sees, grouped so that each mesh is
// drawn once for all of its instances. Both are plain data and work without a window.
#include <cstdint>
#include <glm/mat4x4.hpp>
#include <map>
#include <string>
#include <vector>

#include "platform/engine/math.h"

namespace kelto {

class World;
class Camera;
class MeshRenderer;
class Light;
class RenderSettings;
class TextMesh;
class LineRenderer;
class TrailRenderer;
class ParticleEmitter;
class Decal;
class SkidMarks;

// A list whose members know their slot, so removal is constant time (order is not kept).
template <class T>
class RenderList {
 public:
  void Add(T* item, int& slot) {
    if (slot >= 0) return;
    slot = int(items.size());
    items.push_back(item);
    slots.push_back(&slot);
  }
  void Remove(int& slot) {
    if (slot < 0 || slot >= int(items.size())) return;
    std::size_t last = items.size() - 1;
    items[std::size_t(slot)] = items[last];
    slots[std::size_t(slot)] = slots[last];
    *slots[std::size_t(slot)] = slot;
    items.pop_back();
    slots.pop_back();
    slot = -1;
  }
  const std::vector<T*>& Items() const { return items; }

 private:
  std::vector<T*> items;
  std::vector<int*> slots;
};

struct RenderScene {
  static RenderScene& Of(World& world);

  RenderList<MeshRenderer> meshes;
  RenderList<Camera> cameras;
  RenderList<Light> lights;
  RenderList<RenderSettings> settings;
  RenderList<TextMesh> texts;
  RenderList<LineRenderer> lines;
  RenderList<TrailRenderer> trails;
  RenderList<ParticleEmitter> particles;
  RenderList<Decal> decals;
  RenderList<SkidMarks> skidMarks;

  // The scene's lighting settings (the first enabled RenderSettings), or null.
  RenderSettings* Settings() const;
};

// What identifies a mesh on the GPU: its kind and detail, or a terrain's own heights.
struct MeshKey {
  std::string name;  // "box/0/0", "sphere/2/1" (kind/detail/lod), "terrain/<object id>/<revision>"
  friend bool operator<(const MeshKey& a, const MeshKey& b) { return a.name < b.name; }
  friend bool operator==(const MeshKey&, const MeshKey&) = default;
};

// One drawn copy of a mesh, laid out for the GPU (28 floats).
struct MeshInstance {
  glm::mat4 model{1.0f};
  glm::vec4 color{1, 1, 1, 1};
  glm::vec4 material{0.2f, 16, 0, 0};  // specular strength, shininess, unlit (1), grain
  glm::vec4 emission{0, 0, 0, 0};
};

struct MeshBatch {
  MeshKey mesh;
  int lod = 0;
  int part = -1;  // a terrain's chunk at its level of detail (MeshData::parts), or -1: whole
  const MeshRenderer* sample = nullptr;  // one of its renderers (to build the mesh from)
  std::vector<MeshInstance> instances;
  // How near to the eye any of its instances' bounds come (0 when the eye is inside one): a
  // batch wholly past the shadows' reach is drawn without them.
  float nearest = 0;
};

// An opaque shadow caster near the eye, for shadows drawn without a map (blob_shadows.h):
// the world-aligned box around its bounds. The casters of one prop (the meshes under one base
// object, MeshRenderer's fading) share a blob while their box together stays within
// kBlobGroupExtents (half sizes, metres: a standing figure fits, a house's wall does not).
struct ShadowBlob {
  Vec3 centre, extents;
};
constexpr Vec3 kBlobGroupExtents{1.0f, 1.25f, 1.0f};

struct DrawPlan {
  std::vector<MeshBatch> opaque;  // one batch per mesh, sorted by mesh
  // One instance per batch, farthest first by the nearest point of each one's world box.
  std::vector<MeshBatch> transparent;
  std::vector<ShadowBlob> blobs;  // casters within PlanView::blobReach, seen or not
  std::size_t culled = 0;         // renderers outside the view or its layers
};

// The model matrix of an object (position, rotation, scale through its parents).
glm::mat4 ModelMatrix(const class GameObject& object);

// A view to plan meshes for: a camera's, or the sun's when it draws its shadow map.
struct PlanView {
  glm::mat4 viewProjection{1.0f};
  Vec3 eye{0, 0, 0};        // where distances (level of detail, fading) are measured from
  Vec3 forward{0, 0, 1};    // the view's depth axis
  float pixelsPerUnit = 1;  // at a depth of 1 (perspective) or anywhere (orthographic)
  bool orthographic = false;
  int cullingMask = -1;
  float fadeDistanceScale = 1;  // the graphics quality's
  bool shadowCasters = false;   // only opaque casters, no terrain
  // Meshes whose bounding sphere covers a smaller radius than this (in pixels) are left out:
  // they would touch hardly a pixel, yet cost as much work per vertex as any other.
  float smallestRadiusPixels = 0;
  // Opaque casters whose middle lies this near the eye are listed in DrawPlan::blobs, also
  // those just outside the view (their shadow may fall into it); 0: none.
  float blobReach = 0;
};
PlanView ViewOf(const Camera& camera, float fadeDistanceScale = 1);

// Everything `camera` draws of the world's mesh renderers. Meshes small on screen are drawn
// at a coarser level of detail (MeshLodFor).
DrawPlan PlanMeshes(World& world, const Camera& camera);
DrawPlan PlanMeshes(World& world, const PlanView& view);
// How much of a mesh with `fadeDistance` (already scaled) is left at `distance`: 1 up to four
// fifths of it, falling to 0 at its end (0 for distances beyond); 1 without a fade distance.
float FadeScale(float fadeDistance, float distance);
// The level of detail for a mesh whose bounding sphere covers `radiusPixels` on screen:
// 0 from 64 pixels up, 1 from 24, 2 from 10, 3 from 4, else 4.
int MeshLodFor(float radiusPixels);
// The level of detail of a terrain chunk whose nearest point is `distance` from the eye, for a
// grid of `cellMetres` between its points: the coarsest (up to Terrain::kChunkLevels - 1) whose
// triangles stay within kTerrainCellPixels across on screen. Far hills keep their outline;
// what they lose is bumps a few pixels high.
constexpr float kTerrainCellPixels = 24;
int TerrainChunkLevel(float cellMetres, float distance, float pixelsPerUnit);

}  // namespace kelto
