#pragma once
// Draws a procedural mesh (meshes.h) with a simple material: Color (its alpha below 1 makes the
// mesh transparent), a specular highlight of strength Specular whose tightness grows with
// Smoothness, an Emission added on top, or no lighting at all (Unlit). Renderers with the same
// mesh are drawn together in one instanced call whatever their materials.
//
// Grain (0..1) varies the brightness in smooth patches of about half a metre by up to that
// fraction: the fine texture of large surfaces such as the ground, where the colour changes only
// slowly.
//
// Opaque meshes cast the sun's shadow unless CastShadows is off. With a FadeDistance (metres,
// scaled by the graphics quality) the mesh is left out beyond it, and over its last fifth it
// shrinks away towards the base of its prop (the top-most object above it that draws nothing
// itself), so the parts of one prop (a tree's trunk and crown) vanish together and without a
// pop; distances are measured from that base too.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/engine/component.h"
#include "platform/engine/refs.h"
#include "platform/render/meshes.h"
#include "platform/render/render_scene.h"

namespace kelto {

class MeshRenderer : public Component {
  KELTO_COMPONENT(MeshRenderer, Component)
 public:
  static void Describe(TypeBuilder<MeshRenderer>& type);

  MeshRef Mesh{"box"};
  int Detail = 0;
  kelto::Color Color;
  float Specular = 0.2f;
  float Smoothness = 0.3f;
  kelto::Color Emission{0, 0, 0, 1};
  bool Unlit = false;
  float Grain = 0;
  bool CastShadows = true;
  float FadeDistance = 0;  // 0: always drawn

  MeshKind Kind() const;
  // The GPU mesh for this renderer at a level of detail (0 full, up to kMaxMeshLod).
  MeshKey Key(int lod = 0) const;
  // The same for a built-in mesh, kept until its name or detail changes (planning asks for
  // every renderer in view each frame); terrains build theirs each time (Key).
  const MeshKey& CachedKey(int lod) const;
  // Bounds of the mesh in the object's own space: the centre, the radius of a sphere around
  // them and the half-size of their box.
  Vec3 LocalCenter() const;
  float LocalRadius() const;
  Vec3 LocalExtents() const;
  MeshInstance Instance() const;

  void OnEnable() override;
  void OnDisable() override;

  int renderSlot = -1;
  // Where planning last found it in the world (render_scene.cpp): kept while the transform
  // clock read before it was worked out is not below the object's world stamp.
  struct Placement {
    std::optional<uint64_t> clock;  // none: never worked out
    MeshKind kind = MeshKind::Box;
    glm::mat4 model{1.0f};
    const GameObject* prop = nullptr;  // the object `base` is the position of
    Vec3 base{0, 0, 0}, centre{0, 0, 0}, extents{0, 0, 0};
    float radius = 0;
  };
  mutable Placement placement;

 private:
  mutable std::string parsedName;  // the Mesh name parsedKind was read from
  mutable MeshKind parsedKind = MeshKind::Box;
  mutable std::array<MeshKey, kMaxMeshLod + 1> keys;  // by level of detail, for keysName/Detail
  mutable std::string keysName;
  mutable int keysDetail = -1;
};

}  // namespace kelto
