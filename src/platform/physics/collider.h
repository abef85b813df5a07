#pragma once
// Collider components: the shapes of the physics world (physics.h states how they move).
//
// Every collider has a centre (local to its object, in the object's unscaled axes but scaled
// with it), a trigger flag (triggers report overlaps and never push anything) and the
// component's enabled flag (a disabled collider is out of the world). The object's lossy scale
// scales the shape: boxes per axis; spheres by the largest axis; capsules' radius by the larger
// of the two cross axes and their height by their own axis.
//
// A collider belongs to the nearest RigidBody on its object or an ancestor (when that body is
// enabled): it then moves with the body as one compound shape. Triangle meshes and terrains are
// always static, as are triggers (they follow their object even under a body).
//
// `Walkable` marks static geometry that navigation may walk on; every other static, solid
// collider is an obstacle to navigation (platform/nav bakes both).
//
// Shape fields may be changed at run time; the change takes effect at the next physics step.
// Invalid shapes (a size, radius or height that is negative, zero where it must not be, or not
// finite; a mesh index outside its vertices) are logged once and leave the collider out of the
// world until they are fixed.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/math.h"

namespace kelto {

class RigidBody;
class PhysicsWorld;
namespace physics_detail {
struct ColliderBackend;
}

enum class ShapeKind { Box, Sphere, Capsule, Mesh, Terrain, Controller };

class Collider : public Component {
  KELTO_COMPONENT(Collider, Component)
 public:
  static void Describe(TypeBuilder<Collider>& type);
  Collider();
  ~Collider() override;

  bool IsTrigger = false;
  Vec3 Center{0, 0, 0};
  bool Walkable = false;

  virtual ShapeKind Kind() const = 0;
  // The enabled body this collider moves with, or null (static or a trigger).
  RigidBody* AttachedRigidbody() const;
  // In the physics world now (enabled on an active object, with a valid shape).
  bool IsRegistered() const;

  // Triangles of the shape in world space, appended to the lists (navigation, tools).
  virtual void AppendTriangles(std::vector<Vec3>& vertices, std::vector<int>& indices) const = 0;
  // For closed solids (box, sphere, capsule): where the vertical line through (x, z) is inside
  // the shape, in world space. False when it misses, and always for open surfaces (meshes,
  // terrains), which only their triangles describe.
  virtual bool VerticalSpan(float x, float z, float& yMin, float& yMax) const;
  // World-space bounding box of the shape.
  virtual void WorldBounds(Vec3& min, Vec3& max) const;
  // Hash of the fields that shape the collider (not the object's scale, which the physics step
  // compares on its own), for change detection.
  virtual uint64_t ShapeHash() const = 0;
  // The shape's full data and the object's scale, even where ShapeHash takes a shortcut (meshes
  // and terrains hash their data only here); slower, for caches that outlive the process.
  virtual uint64_t ContentHash() const;

  // The world position of Center.
  Vec3 WorldCenter() const;

  void OnEnable() override;
  void OnDisable() override;

  // Module-internal.
  physics_detail::ColliderBackend& Backend() { return *backend; }

 protected:
  // Checks the fields; false (with a warning once) when the shape cannot be built.
  virtual bool Valid(PhysicsWorld& physics) const;

 private:
  friend class PhysicsWorld;
  std::unique_ptr<physics_detail::ColliderBackend> backend;
};

class BoxCollider : public Collider {
  KELTO_COMPONENT(BoxCollider, Collider)
 public:
  static void Describe(TypeBuilder<BoxCollider>& type);
  Vec3 Size{1, 1, 1};

  ShapeKind Kind() const override { return ShapeKind::Box; }
  void AppendTriangles(std::vector<Vec3>& vertices, std::vector<int>& indices) const override;
  bool VerticalSpan(float x, float z, float& yMin, float& yMax) const override;
  uint64_t ShapeHash() const override;
  // Half extents in world units (scale applied).
  Vec3 ScaledHalfExtents() const;

 protected:
  bool Valid(PhysicsWorld& physics) const override;
};

class SphereCollider : public Collider {
  KELTO_COMPONENT(SphereCollider, Collider)
 public:
  static void Describe(TypeBuilder<SphereCollider>& type);
  float Radius = 0.5f;

  ShapeKind Kind() const override { return ShapeKind::Sphere; }
  void AppendTriangles(std::vector<Vec3>& vertices, std::vector<int>& indices) const override;
  bool VerticalSpan(float x, float z, float& yMin, float& yMax) const override;
  uint64_t ShapeHash() const override;
  float ScaledRadius() const;

 protected:
  bool Valid(PhysicsWorld& physics) const override;
};

class CapsuleCollider : public Collider {
  KELTO_COMPONENT(CapsuleCollider, Collider)
 public:
  static void Describe(TypeBuilder<CapsuleCollider>& type);
  float Radius = 0.5f;
  float Height = 2;   // end to end, caps included
  int Direction = 1;  // axis: 0 x, 1 y, 2 z

  ShapeKind Kind() const override { return ShapeKind::Capsule; }
  void AppendTriangles(std::vector<Vec3>& vertices, std::vector<int>& indices) const override;
  bool VerticalSpan(float x, float z, float& yMin, float& yMax) const override;
  uint64_t ShapeHash() const override;
  // Radius and cylinder length (height minus both caps) in world units.
  void ScaledDimensions(float& radius, float& cylinder) const;

 protected:
  bool Valid(PhysicsWorld& physics) const override;
};

// A static triangle mesh in the object's local space (scaled with it). Without vertices and
// triangles it is simply not in the world yet.
class MeshCollider : public Collider {
  KELTO_COMPONENT(MeshCollider, Collider)
 public:
  static void Describe(TypeBuilder<MeshCollider>& type);
  std::vector<Vec3> Vertices;
  std::vector<int> Triangles;  // three vertex indices per triangle

  void SetMesh(std::vector<Vec3> vertices, std::vector<int> triangles);

  ShapeKind Kind() const override { return ShapeKind::Mesh; }
  void AppendTriangles(std::vector<Vec3>& vertices, std::vector<int>& indices) const override;
  // Cheap: counts and the SetMesh version (change the lists through SetMesh at run time).
  uint64_t ShapeHash() const override;
  uint64_t ContentHash() const override;

 protected:
  bool Valid(PhysicsWorld& physics) const override;

 private:
  uint64_t meshVersion = 0;
};

// A heightfield terrain. Its corner is the object's position (plus Center); it spans Size.x
// along x and Size.z along z; Heights holds Resolution × Resolution samples in 0..1, row by row
// (row r at z = r / (Resolution − 1) × Size.z), each scaled by Size.y. No heights: flat at 0.
// Terrains ignore rotation and scale.
class TerrainCollider : public Collider {
  KELTO_COMPONENT(TerrainCollider, Collider)
 public:
  static void Describe(TypeBuilder<TerrainCollider>& type);
  int Resolution = 2;
  Vec3 Size{100, 10, 100};
  std::vector<float> Heights;

  void SetHeights(int resolution, std::vector<float> heights);
  // Height of the surface (bilinear between samples) in world space; the corner's height
  // outside the terrain's area is clamped to the edge.
  float HeightAt(float x, float z) const;
  float Sample(int column, int row) const;  // 0..1

  ShapeKind Kind() const override { return ShapeKind::Terrain; }
  void AppendTriangles(std::vector<Vec3>& vertices, std::vector<int>& indices) const override;
  // Only the cells inside [min, max] (x and z), for tiled navigation builds.
  void AppendTrianglesIn(const Vec3& min, const Vec3& max, std::vector<Vec3>& vertices,
                         std::vector<int>& indices) const;
  void WorldBounds(Vec3& min, Vec3& max) const override;
  // Cheap: sizes and the SetHeights version (change the heights through SetHeights at run time).
  uint64_t ShapeHash() const override;
  uint64_t ContentHash() const override;
  Vec3 Corner() const;

 protected:
  bool Valid(PhysicsWorld& physics) const override;

 private:
  uint64_t heightsVersion = 0;
};

}  // namespace kelto
