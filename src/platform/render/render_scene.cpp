#include "platform/render/render_scene.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <unordered_map>

#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "platform/render/camera.h"
#include "platform/render/lighting.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/meshes.h"
#include "platform/render/terrain.h"

namespace kelto {

RenderScene& RenderScene::Of(World& world) {
  return world.Local<RenderScene>();
}

RenderSettings* RenderScene::Settings() const {
  RenderSettings* best = nullptr;
  for (RenderSettings* s : settings.Items())
    if (!best || s->Id().index < best->Id().index) best = s;
  return best;
}

namespace {
// An object's own position, rotation and scale, relative to its parent.
glm::mat4 LocalMatrix(const GameObject& o) {
  return glm::translate(glm::mat4(1.0f), o.LocalPosition()) * glm::mat4_cast(o.LocalRotation()) *
         glm::scale(glm::mat4(1.0f), o.LocalScale());
}
}  // namespace

glm::mat4 ModelMatrix(const GameObject& object) {
  return object.Parent() ? ModelMatrix(*object.Parent()) * LocalMatrix(object)
                         : LocalMatrix(object);
}

namespace {

struct Frustum {
  glm::vec4 planes[6];
  explicit Frustum(const glm::mat4& m) {
    // Rows of the view-projection give the clip planes (left, right, bottom, top, near, far).
    glm::vec4 rows[4] = {glm::vec4(m[0][0], m[1][0], m[2][0], m[3][0]),
                         glm::vec4(m[0][1], m[1][1], m[2][1], m[3][1]),
                         glm::vec4(m[0][2], m[1][2], m[2][2], m[3][2]),
                         glm::vec4(m[0][3], m[1][3], m[2][3], m[3][3])};
    planes[0] = rows[3] + rows[0];
    planes[1] = rows[3] - rows[0];
    planes[2] = rows[3] + rows[1];
    planes[3] = rows[3] - rows[1];
    planes[4] = rows[3] + rows[2];
    planes[5] = rows[3] - rows[2];
    for (auto& p : planes) p /= glm::length(glm::vec3(p));
  }
  bool Sees(const Vec3& centre, float radius) const {
    for (const auto& p : planes)
      if (glm::dot(glm::vec3(p), centre) + p.w < -radius) return false;
    return true;
  }
};

// World matrices of the objects above the meshes, each worked out once per plan: a figure's
// two dozen parts hang from a handful of limbs, and every tree's parts from its root.
class ParentMatrices {
 public:
  glm::mat4 Of(const GameObject& object) {
    const GameObject* parent = object.Parent();
    return parent ? Known(*parent) * LocalMatrix(object) : LocalMatrix(object);
  }

 private:
  const glm::mat4& Known(const GameObject& object) {
    auto it = known.find(&object);
    if (it != known.end()) return it->second;
    glm::mat4 m = Of(object);
    return known.emplace(&object, m).first->second;
  }
  std::unordered_map<const GameObject*, glm::mat4> known;
};

// The radius of the sphere around a box of half-size `extents` under `m`: the farthest of its
// corners. Per axis, so a thin plane scaled to a stick does not count as its full width.
float BoundingRadius(const glm::mat4& m, const Vec3& extents) {
  Vec3 x = Vec3(m[0]) * extents.x, y = Vec3(m[1]) * extents.y, z = Vec3(m[2]) * extents.z;
  return std::sqrt(std::max({glm::dot(x + y + z, x + y + z), glm::dot(x + y - z, x + y - z),
                             glm::dot(x - y + z, x - y + z), glm::dot(x - y - z, x - y - z)}));
}

// The half size of the world-aligned box around a box of half-size `extents` under `m`.
Vec3 WorldExtents(const glm::mat4& m, const Vec3& extents) {
  Vec3 e{0, 0, 0};
  for (int axis = 0; axis < 3; ++axis)
    for (int i = 0; i < 3; ++i) e[i] += std::abs(m[axis][i]) * extents[axis];
  return e;
}

// A renderer's world matrix and bounds, worked out again only when it or an object above it
// moved (or its mesh changed): most of a level's props stand still, and planning every view
// of every frame would otherwise walk their hierarchies and multiply their matrices again.
const MeshRenderer::Placement& PlacementOf(const MeshRenderer& mr, ParentMatrices& matrices) {
  MeshRenderer::Placement& p = mr.placement;
  const GameObject& o = mr.gameObject();
  const MeshKind kind = mr.Kind();
  if (p.clock && p.kind == kind && o.WorldTransformStamp() <= *p.clock) return p;
  // Read first: a move from here on takes a later stamp than this.
  p.clock = GameObject::TransformClock();
  p.kind = kind;
  p.model = matrices.Of(o);
  // The base of the prop the mesh belongs to (where it fades towards): the top-most object
  // above it that draws nothing itself (a prop may stand on a terrain).
  const GameObject* root = &o;
  while (root->Parent() && !root->Parent()->GetComponent<MeshRenderer>()) root = root->Parent();
  p.prop = root;
  p.base = root == &o ? Vec3(p.model[3]) : Vec3(matrices.Of(*root)[3]);
  p.centre = Vec3(p.model * glm::vec4(mr.LocalCenter(), 1));
  p.radius = BoundingRadius(p.model, mr.LocalExtents());
  p.extents = WorldExtents(p.model, mr.LocalExtents());
  return p;
}

// A figure's two dozen parts throw one shadow between them, not two dozen overlapping ones:
// casters under one prop join the blob it gathered last while their box together stays within
// kBlobGroupExtents; a larger one (a house's wall) starts a blob of its own.
void AddBlob(std::vector<ShadowBlob>& blobs,
             std::unordered_map<const GameObject*, std::size_t>& blobOf, const GameObject* prop,
             const ShadowBlob& blob) {
  auto [it, added] = blobOf.try_emplace(prop, blobs.size());
  if (!added) {
    ShadowBlob& group = blobs[it->second];
    const Vec3 lo = glm::min(group.centre - group.extents, blob.centre - blob.extents);
    const Vec3 hi = glm::max(group.centre + group.extents, blob.centre + blob.extents);
    const Vec3 extents = (hi - lo) * 0.5f;
    if (extents.x <= kBlobGroupExtents.x && extents.y <= kBlobGroupExtents.y &&
        extents.z <= kBlobGroupExtents.z) {
      group = {(lo + hi) * 0.5f, extents};
      return;
    }
    it->second = blobs.size();
  }
  blobs.push_back(blob);
}

}  // namespace

int MeshLodFor(float radiusPixels) {
  return radiusPixels >= 64   ? 0
         : radiusPixels >= 24 ? 1
         : radiusPixels >= 10 ? 2
         : radiusPixels >= 4  ? 3
                              : 4;
}

int TerrainChunkLevel(float cellMetres, float distance, float pixelsPerUnit) {
  int level = 0;
  while (level + 1 < Terrain::kChunkLevels && cellMetres * float(2 << level) * pixelsPerUnit <=
                                                  kTerrainCellPixels * std::max(distance, 1e-3f))
    ++level;
  return level;
}

PlanView ViewOf(const Camera& camera, float fadeDistanceScale) {
  PlanView v;
  v.viewProjection = camera.ViewProjection();
  v.eye = camera.gameObject().Position();
  v.forward = camera.gameObject().Forward();
  float height = camera.PixelRect().height;
  v.orthographic = camera.Orthographic;
  v.pixelsPerUnit =
      camera.Orthographic
          ? height / (2 * std::max(1e-4f, camera.OrthographicSize))
          : height /
                (2 * std::tan(glm::radians(std::clamp(camera.FieldOfView, 0.1f, 179.0f)) * 0.5f));
  v.cullingMask = camera.CullingMask;
  v.fadeDistanceScale = fadeDistanceScale;
  return v;
}

float FadeScale(float fadeDistance, float distance) {
  if (fadeDistance <= 0) return 1;
  return Clamp01((fadeDistance - distance) / (0.2f * fadeDistance));
}

DrawPlan PlanMeshes(World& world, const Camera& camera) {
  return PlanMeshes(world, ViewOf(camera));
}

DrawPlan PlanMeshes(World& world, const PlanView& view) {
  DrawPlan plan;
  Frustum frustum(view.viewProjection);
  const Vec3 eye = view.eye, forward = view.forward;
  const float pixelsPerUnit = view.pixelsPerUnit;
  auto seesLayer = [&](int layer) { return (uint32_t(view.cullingMask) >> (layer & 31)) & 1u; };
  std::map<MeshKey, std::size_t> batchOf;
  struct Far {
    float boxDistance, centreDistance;
    MeshBatch batch;
  };
  std::vector<Far> transparent;
  ParentMatrices matrices;
  // The blob each prop's casters are gathered into last (see kBlobGroupExtents).
  std::unordered_map<const GameObject*, std::size_t> blobOf;
  for (MeshRenderer* mr : RenderScene::Of(world).meshes.Items()) {
    const GameObject& o = mr->gameObject();
    if (!o.ActiveInHierarchy() || !seesLayer(o.layer) ||
        (view.shadowCasters &&
         (!mr->CastShadows || mr->Kind() == MeshKind::Terrain || mr->Color.a < 1))) {
      ++plan.culled;
      continue;
    }
    if (mr->Kind() == MeshKind::Terrain) {
      // Chunk by chunk: most of a terrain lies outside any one view.
      if (const Terrain* terrain = o.GetComponent<Terrain>()) {
        const glm::mat4 model = matrices.Of(o);
        MeshInstance instance = mr->Instance();
        instance.model = model;
        const std::vector<Terrain::ChunkBounds>& chunks = terrain->Chunks();
        const float cell = glm::length(Vec3(model[0])) * terrain->Size.x /
                           float(std::max(1, terrain->Columns() - 1));
        // A band's rows in the terrain's own units, and one more on each side (rows need
        // not divide into bands evenly).
        const float row = terrain->Size.z / float(std::max(1, terrain->Columns() - 1));
        const MeshKey key = mr->Key(0);
        auto seen = [&](Vec3 lo, Vec3 hi, float& nearest) {
          const Vec3 centre = Vec3(model * glm::vec4((lo + hi) * 0.5f, 1));
          const float radius = BoundingRadius(model, (hi - lo) * 0.5f);
          nearest = std::max(0.0f, Distance(centre, eye) - radius);
          return frustum.Sees(centre, radius);
        };
        for (std::size_t c = 0; c < chunks.size(); ++c) {
          const Vec3 lo = chunks[c].min, hi = chunks[c].max;
          float nearest = 0;
          if (!seen(lo, hi, nearest)) continue;
          int level = TerrainChunkLevel(cell, view.orthographic ? 1.0f : nearest, pixelsPerUnit);
          if (level > 0) {
            plan.opaque.push_back(
                {key, 0, level * int(chunks.size()) + int(c), mr, {instance}, nearest});
            continue;
          }
          // The finest chunks lie around the eye, where a view takes in only some of each:
          // band by band, those it sees.
          const int bands = Terrain::kChunkLevels * int(chunks.size()) + int(c) * kHeightGridBands;
          for (int band = 0; band < kHeightGridBands; ++band) {
            const float span = (hi.z - lo.z) / float(kHeightGridBands);
            const Vec3 from{lo.x, lo.y, std::max(lo.z, lo.z + span * float(band) - row)};
            const Vec3 to{hi.x, hi.y, std::min(hi.z, lo.z + span * float(band + 1) + row)};
            if (seen(from, to, nearest))
              plan.opaque.push_back({key, 0, bands + band, mr, {instance}, nearest});
          }
        }
        continue;
      }
    }
    const MeshRenderer::Placement& placed = PlacementOf(*mr, matrices);
    glm::mat4 model = placed.model;
    Vec3 centre = placed.centre, extents = placed.extents;
    float radius = placed.radius;
    if (mr->FadeDistance > 0) {
      // Shrunk towards the base of the prop it belongs to, with every other part of it.
      const Vec3 base = placed.base;
      float s = FadeScale(mr->FadeDistance * view.fadeDistanceScale, Distance(base, eye));
      if (s <= 0) {
        ++plan.culled;
        continue;
      }
      if (s < 1) {
        model = glm::translate(glm::mat4(1.0f), base) * glm::scale(glm::mat4(1.0f), Vec3(s)) *
                glm::translate(glm::mat4(1.0f), -base) * model;
        centre = base + (centre - base) * s;
        extents *= s;
        radius *= s;
      }
    }
    if (view.blobReach > 0 && mr->CastShadows && mr->Color.a >= 1 && !mr->Unlit &&
        Distance(centre, eye) < view.blobReach)
      AddBlob(plan.blobs, blobOf, placed.prop, {centre, extents});
    if (!frustum.Sees(centre, radius)) {
      ++plan.culled;
      continue;
    }
    int lod = 0;
    if (mr->Kind() != MeshKind::Terrain) {
      float depth = view.orthographic ? 1.0f : std::max(1e-3f, glm::dot(centre - eye, forward));
      float radiusPixels = radius * pixelsPerUnit / depth;
      if (radiusPixels < view.smallestRadiusPixels) {
        ++plan.culled;
        continue;
      }
      // Past the last level at which its mesh changes a mesh stays at 2, the coarsest level
      // the renderer's shading tells apart (shadow taps only below 2): a box under four
      // pixels joins those of ten in one draw.
      lod = std::min(MeshLodFor(radiusPixels), std::max(2, MeshLastLod(mr->Kind())));
    }
    MeshInstance instance = mr->Instance();
    instance.model = model;
    const float nearest = std::max(0.0f, Distance(centre, eye) - radius);
    if (instance.color.w < 1) {
      // Ordered by the nearest point of the world box around the mesh, not its middle: the
      // middles of a boundary wall around the eye and of the sea under it can lie equally far
      // away, yet the eye, inside the wall's box, sees the sea through it.
      const Vec3 beyond = glm::max(glm::abs(eye - centre) - extents, Vec3(0.0f));
      transparent.push_back({glm::length(beyond), Distance(centre, eye),
                             MeshBatch{mr->CachedKey(lod), lod, -1, mr, {instance}, nearest}});
      continue;
    }
    const MeshKey& key = mr->CachedKey(lod);
    auto [it, added] = batchOf.try_emplace(key, plan.opaque.size());
    if (added) plan.opaque.push_back({key, lod, -1, mr, {}, nearest});
    MeshBatch& batch = plan.opaque[it->second];
    batch.instances.push_back(instance);
    batch.nearest = std::min(batch.nearest, nearest);
  }
  // Nearest first, within and across batches: hidden fragments then fail the depth test early,
  // which is most of the fill cost on a software rasteriser.
  auto depthOf = [&](const MeshInstance& i) { return glm::dot(Vec3(i.model[3]) - eye, forward); };
  for (MeshBatch& b : plan.opaque)
    std::sort(
        b.instances.begin(), b.instances.end(),
        [&](const MeshInstance& x, const MeshInstance& y) { return depthOf(x) < depthOf(y); });
  // Terrains last: they cover most of the view behind everything else, and what stands on
  // them then hides their pixels before they are shaded. A terrain's chunks by their part,
  // so the finest (the nearest) come first and neighbours in a row of one level follow each
  // other in its index buffer, to be drawn in one call.
  auto isTerrain = [](const MeshBatch& b) { return b.mesh.name.rfind("terrain/", 0) == 0; };
  std::sort(plan.opaque.begin(), plan.opaque.end(), [&](const MeshBatch& a, const MeshBatch& b) {
    if (isTerrain(a) != isTerrain(b)) return isTerrain(b);
    if (isTerrain(a) && a.mesh == b.mesh) return a.part < b.part;
    float da = depthOf(a.instances.front()), db = depthOf(b.instances.front());
    return da != db ? da < db : a.mesh < b.mesh;
  });
  std::stable_sort(transparent.begin(), transparent.end(), [](const Far& a, const Far& b) {
    return a.boxDistance != b.boxDistance ? a.boxDistance > b.boxDistance
                                          : a.centreDistance > b.centreDistance;
  });
  for (auto& t : transparent) plan.transparent.push_back(std::move(t.batch));
  return plan;
}

}  // namespace kelto
