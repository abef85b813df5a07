/*
 * Turns a renderer's fields into what drawing needs: a mesh key per level of detail, bounds in the
 * object's own space, and the colour and material of one instance. Kind steers the rest: a terrain
 * takes its key and bounds from the Terrain component on the same object, other kinds from their
 * name and built-in mesh. Const methods refresh mutable caches, so even asking for a key may write
 * to the renderer.
 */
#include "platform/render/mesh_renderer.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "platform/render/terrain.h"

namespace kelto {

void MeshRenderer::Describe(TypeBuilder<MeshRenderer>& type) {
  type.Field("Mesh", &MeshRenderer::Mesh)
      .Field("Detail", &MeshRenderer::Detail)
      .Field("Color", &MeshRenderer::Color)
      .Field("Specular", &MeshRenderer::Specular)
      .Field("Smoothness", &MeshRenderer::Smoothness)
      .Field("Emission", &MeshRenderer::Emission)
      .Field("Unlit", &MeshRenderer::Unlit)
      .Field("Grain", &MeshRenderer::Grain)
      .Field("CastShadows", &MeshRenderer::CastShadows)
      .Field("FadeDistance", &MeshRenderer::FadeDistance);
}

MeshKind MeshRenderer::Kind() const {
  // Planning asks several times per renderer and frame; the name rarely changes.
  if (Mesh.name != parsedName) {
    parsedName = Mesh.name;
    // A name that is no known mesh draws as a box.
    parsedKind = MeshKindFromName(Mesh.name).value_or(MeshKind::Box);
  }
  return parsedKind;
}

MeshKey MeshRenderer::Key(int lod) const {
  MeshKind kind = Kind();
  if (kind == MeshKind::Terrain) {
    // The object's index keeps two terrains apart, and the revision gives a reshaped one a new
    // key; the level of detail plays no part.
    if (auto* terrain = gameObject().GetComponent<Terrain>())
      return {Cat("terrain/", gameObject().Id().index, "/", terrain->Revision())};
    return {"terrain/flat"};
  }
  // Clamped as BuildMesh clamps them, so a box with Detail 20 shares the key box/12/0 with Detail
  // 12.
  return {Cat(MeshKindName(kind), "/", std::clamp(Detail, 0, 12), "/",
              std::clamp(lod, 0, kMaxMeshLod))};
}

const MeshKey& MeshRenderer::CachedKey(int lod) const {
  lod = std::clamp(lod, 0, kMaxMeshLod);
  if (Kind() == MeshKind::Terrain) {  // its revision changes as it is reshaped
    // This overwrites a built-in key, so a box at Detail 0 turned terrain and back must not find
    // its old name and detail still matching.
    keysDetail = -1;
    return keys[std::size_t(lod)] = Key(lod);
  }
  if (keysName != Mesh.name || keysDetail != Detail) {
    // Every level is filled at once, because one name and detail vouch for the whole array.
    for (int l = 0; l <= kMaxMeshLod; ++l) keys[std::size_t(l)] = Key(l);
    keysName = Mesh.name;
    keysDetail = Detail;
  }
  return keys[std::size_t(lod)];
}

namespace {
// Bounds of the built-in meshes do not depend on the detail; keep one per kind.
const MeshData& BoundsOf(MeshKind kind) {
  // Map entries stay put as others are added, so the returned references remain valid.
  static std::map<MeshKind, MeshData> meshes;
  auto it = meshes.find(kind);
  if (it == meshes.end()) it = meshes.emplace(kind, BuildMesh(kind, 0)).first;
  return it->second;
}
}  // namespace

Vec3 MeshRenderer::LocalCenter() const {
  // A terrain's origin is a corner, so its centre lies half its size along each axis.
  if (Kind() == MeshKind::Terrain)
    if (auto* terrain = gameObject().GetComponent<Terrain>())
      return {terrain->Size.x * 0.5f, terrain->Size.y * 0.5f, terrain->Size.z * 0.5f};
  return BoundsOf(Kind()).BoundsCenter();
}

float MeshRenderer::LocalRadius() const {
  if (Kind() == MeshKind::Terrain)
    if (auto* terrain = gameObject().GetComponent<Terrain>())
      return glm::length(terrain->Size) * 0.5f;
  // Half the diagonal of the bounding box, so a sphere of radius 0.5 reports about 0.87.
  return BoundsOf(Kind()).BoundsRadius();
}

Vec3 MeshRenderer::LocalExtents() const {
  if (Kind() == MeshKind::Terrain)
    if (auto* terrain = gameObject().GetComponent<Terrain>()) return terrain->Size * 0.5f;
  const MeshData& bounds = BoundsOf(Kind());
  return (bounds.boundsMax - bounds.boundsMin) * 0.5f;
}

MeshInstance MeshRenderer::Instance() const {
  MeshInstance i;
  i.color = {Color.r, Color.g, Color.b, Color.a};
  // Smoothness 0..1 maps to a highlight exponent of 2..2048 (0.3 gives 16).
  float shininess = std::exp2(1 + 10 * Clamp01(Smoothness));
  // Specular has no upper limit here, while Grain is held to 0..1.
  i.material = {std::max(0.0f, Specular), shininess, Unlit ? 1.0f : 0.0f, Clamp01(Grain)};
  i.emission = {Emission.r, Emission.g, Emission.b, 0};
  return i;
}

void MeshRenderer::OnEnable() {
  RenderScene::Of(GetWorld()).meshes.Add(this, renderSlot);
}

void MeshRenderer::OnDisable() {
  RenderScene::Of(GetWorld()).meshes.Remove(renderSlot);
}

}  // namespace kelto
