/*
 * Turns the fields of box, sphere, capsule, mesh and terrain colliders into validity checks,
 * change hashes, world-space triangles, vertical spans and bounding boxes. Enabling a collider
 * hands it to the internals of its world's PhysicsWorld and disabling takes it out again; the
 * state of that membership lives in the collider's ColliderBackend. Each subclass's Valid runs the
 * base check first and then adds its own. The geometry methods read the current fields without
 * calling Valid, so they expect values it would accept.
 */
#include "platform/physics/collider.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/engine/strings.h"
#include "platform/engine/world.h"
#include "platform/physics/internal/backend.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/shape_geometry.h"

namespace kelto {

using namespace physics_detail;

namespace {

// A fast hash over plain values, four bytes at a time (change detection runs every step for
// every collider, so it must be cheap).
class Hasher {
 public:
  template <class T>
  Hasher& Add(const T& value) {
    // Hashing reads the raw bytes, so a type such as std::vector, whose bytes are pointers rather
    // than contents, is rejected here. Padding bytes would be hashed too, so pass types that have
    // none.
    static_assert(std::is_trivially_copyable_v<T>);
    return AddBytes(&value, sizeof(T));
  }
  Hasher& AddBytes(const void* data, std::size_t size) {
    auto* p = static_cast<const unsigned char*>(data);
    std::size_t i = 0;
    for (; i + 4 <= size; i += 4) {
      uint32_t word;
      // memcpy because the data need not be aligned for a uint32_t.
      std::memcpy(&word, p + i, 4);
      Mix(word);
    }
    // The last one to three bytes are mixed singly. With size 0 neither loop runs, so the data
    // pointer of an empty vector is never read.
    for (; i < size; ++i) Mix(p[i]);
    return *this;
  }
  // The multiplication in Mix carries changes upwards only, so the high bits are folded back into
  // the low ones.
  uint64_t Value() const { return state ^ (state >> 29); }

 private:
  void Mix(uint64_t word) { state = (state ^ word) * 0x9e3779b97f4a7c15ull; }
  uint64_t state = 14695981039346656037ull;
};

// Takes the hasher by value, so callers may pass the chain built on a temporary. Walkable is not
// mixed in: flipping it alone leaves the hash as it was.
uint64_t BaseHash(const Collider& c, Hasher h) {
  return h.Add(c.IsTrigger).Add(c.Center).Value();
}

float MaxAbs(float a, float b) {
  return std::max(std::abs(a), std::abs(b));
}

// Unit sphere as a small UV mesh (8 × 6), scaled into place.
void AppendSphere(const Vec3& centre, float radius, std::vector<Vec3>& vertices,
                  std::vector<int>& indices) {
  constexpr int kSlices = 8, kStacks = 6;
  // Indices count from what the list already holds, so several shapes can share one pair of lists.
  int base = int(vertices.size());
  // Seven rings of eight points give 56 vertices. The first and last ring are the poles, each
  // repeated eight times, so one triangle of every quad touching a pole has practically no area.
  for (int s = 0; s <= kStacks; ++s) {
    float phi = 3.14159265f * float(s) / kStacks;
    for (int l = 0; l < kSlices; ++l) {
      float theta = 6.2831853f * float(l) / kSlices;
      vertices.push_back(centre + radius * Vec3(std::sin(phi) * std::cos(theta), std::cos(phi),
                                                std::sin(phi) * std::sin(theta)));
    }
  }
  for (int s = 0; s < kStacks; ++s)
    for (int l = 0; l < kSlices; ++l) {
      // The modulo closes the ring: slice 7 connects back to slice 0 instead of running into the
      // next ring.
      int a = base + s * kSlices + l, b = base + s * kSlices + (l + 1) % kSlices;
      int c = a + kSlices, d = b + kSlices;
      indices.insert(indices.end(), {a, c, b, b, c, d});
    }
}

}  // namespace

// --- Collider ---

void Collider::Describe(TypeBuilder<Collider>& type) {
  type.Field("IsTrigger", &Collider::IsTrigger)
      .Field("Center", &Collider::Center)
      .Field("Walkable", &Collider::Walkable);
}

Collider::Collider() : backend(std::make_unique<ColliderBackend>()) {}
// Defined here because the header only forward-declares ColliderBackend, and unique_ptr needs the
// complete type to delete it.
Collider::~Collider() = default;

void Collider::OnEnable() {
  PhysicsWorld::Of(GetWorld()).Internal().AddCollider(*this);
}

void Collider::OnDisable() {
  // The world may have no PhysicsWorld to find at this point; then there is nothing to leave.
  if (auto* physics = GetWorld().FindLocal<PhysicsWorld>())
    physics->Internal().RemoveCollider(*this);
}

RigidBody* Collider::AttachedRigidbody() const {
  // A collider already built into a body's compound knows that body; the walk up the parents
  // serves the others.
  if (backend->body) return backend->body;
  for (const GameObject* o = &gameObject(); o; o = o->Parent())
    if (auto* body = o->GetComponent<RigidBody>())
      return body->Backend() && body->Backend()->registered ? body : nullptr;
  return nullptr;
}

bool Collider::IsRegistered() const {
  return backend->registered && backend->built;
}

Vec3 Collider::WorldCenter() const {
  return gameObject().TransformPoint(Center);
}

// Adds the scale that ShapeHash leaves out. Meshes and terrains override this, because their
// ShapeHash stands on a version counter instead of the data.
uint64_t Collider::ContentHash() const {
  return Hasher().Add(ShapeHash()).Add(gameObject().LossyScale()).Value();
}

// Leaves both outputs untouched, so callers must test the result before reading them.
bool Collider::VerticalSpan(float, float, float&, float&) const {
  return false;
}

// Builds the whole triangle list and takes its extremes. The coarse sphere mesh still gives tight
// bounds, up to rounding, because it has vertices at its ±x, ±y and ±z ends; the same holds for a
// capsule, whose extremes lie on its end spheres.
void Collider::WorldBounds(Vec3& min, Vec3& max) const {
  std::vector<Vec3> vertices;
  std::vector<int> indices;
  AppendTriangles(vertices, indices);
  min = Vec3(kInfinity);
  max = Vec3(-kInfinity);
  for (const Vec3& v : vertices) {
    min = glm::min(min, v);
    max = glm::max(max, v);
  }
  // Without vertices the box would stay inverted at +infinity..-infinity, so it becomes a single
  // point.
  if (vertices.empty()) min = max = WorldCenter();
}

bool Collider::Valid(PhysicsWorld& physics) const {
  if (!IsFinite(Center) || !IsFinite(gameObject().LossyScale())) {
    physics.WarnOnce(Cat("centre:", gameObject().name),
                     Cat("[Physics] Collider on \"", gameObject().name,
                         "\" has a NaN or infinite centre or scale; it is left out."));
    return false;
  }
  return true;
}

// --- BoxCollider ---

void BoxCollider::Describe(TypeBuilder<BoxCollider>& type) {
  type.Field("Size", &BoxCollider::Size);
}

Vec3 BoxCollider::ScaledHalfExtents() const {
  // The absolute value keeps the extents positive under a mirrored scale: size (2, 4, 2) with
  // scale (1, -0.5, 1) gives (1, 1, 1).
  return glm::abs(Size * gameObject().LossyScale()) * 0.5f;
}

uint64_t BoxCollider::ShapeHash() const {
  // The leading number differs for each collider class (1 to 5), so shapes of different classes
  // with equal field bytes start from different hash states. Changing it, or the order of the
  // Adds, changes every resulting value, and stored ContentHash results stop matching.
  return BaseHash(*this, Hasher().Add(1).Add(Size));
}

bool BoxCollider::Valid(PhysicsWorld& physics) const {
  if (!Collider::Valid(physics)) return false;
  Vec3 h = ScaledHalfExtents();
  // Written as a negated "greater than" so that NaN fails as well as zero. One zero scale axis is
  // enough to reject a box.
  if (!IsFinite(Size) || !(h.x > 0 && h.y > 0 && h.z > 0)) {
    physics.WarnOnce(Cat("box:", gameObject().name),
                     Cat("[Physics] BoxCollider on \"", gameObject().name,
                         "\" has a degenerate size; it is left out."));
    return false;
  }
  return true;
}

void BoxCollider::AppendTriangles(std::vector<Vec3>& vertices, std::vector<int>& indices) const {
  int base = int(vertices.size());
  Vec3 half = Size * 0.5f;
  for (int i = 0; i < 8; ++i) {
    // The bits of i choose the signs: bit 0 for x, bit 1 for y, bit 2 for z. Corner 5 is (+x, -y,
    // +z). The face table below depends on this numbering.
    Vec3 local =
        Center + Vec3(i & 1 ? half.x : -half.x, i & 2 ? half.y : -half.y, i & 4 ? half.z : -half.z);
    vertices.push_back(gameObject().TransformPoint(local));
  }
  // Outward faces (counter-clockwise seen from outside in a y-up, right-handed sense).
  static constexpr int kFaces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6},
                                        {0, 1, 4}, {1, 5, 4}, {2, 6, 3}, {3, 6, 7},
                                        {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
  for (auto& f : kFaces) indices.insert(indices.end(), {base + f[0], base + f[1], base + f[2]});
}

bool BoxCollider::VerticalSpan(float x, float z, float& yMin, float& yMax) const {
  return SolidShapeOf(*this).VerticalSpan(x, z, yMin, yMax);
}

// --- SphereCollider ---

void SphereCollider::Describe(TypeBuilder<SphereCollider>& type) {
  type.Field("Radius", &SphereCollider::Radius);
}

float SphereCollider::ScaledRadius() const {
  Vec3 s = gameObject().LossyScale();
  // A sphere stays a sphere under uneven scale: radius 0.5 with scale (1, -3, 2) gives 1.5. It
  // vanishes only when all three axes are zero.
  return std::abs(Radius) * std::max({std::abs(s.x), std::abs(s.y), std::abs(s.z)});
}

uint64_t SphereCollider::ShapeHash() const {
  return BaseHash(*this, Hasher().Add(2).Add(Radius));
}

bool SphereCollider::Valid(PhysicsWorld& physics) const {
  if (!Collider::Valid(physics)) return false;
  if (!std::isfinite(Radius) || !(ScaledRadius() > 0)) {
    physics.WarnOnce(Cat("sphere:", gameObject().name),
                     Cat("[Physics] SphereCollider on \"", gameObject().name,
                         "\" has a degenerate radius; it is left out."));
    return false;
  }
  return true;
}

void SphereCollider::AppendTriangles(std::vector<Vec3>& vertices, std::vector<int>& indices) const {
  AppendSphere(WorldCenter(), ScaledRadius(), vertices, indices);
}

bool SphereCollider::VerticalSpan(float x, float z, float& yMin, float& yMax) const {
  return SolidShapeOf(*this).VerticalSpan(x, z, yMin, yMax);
}

// --- CapsuleCollider ---

void CapsuleCollider::Describe(TypeBuilder<CapsuleCollider>& type) {
  type.Field("Radius", &CapsuleCollider::Radius)
      .Field("Height", &CapsuleCollider::Height)
      .Field("Direction", &CapsuleCollider::Direction);
}

// Radius 0.5, height 2 along y and scale (1, 3, 2) give a radius of 0.5 × 2 = 1 and a cylinder of
// 2 × 3 - 2 = 4. When the caps alone exceed the scaled height, the cylinder is 0 and the shape
// becomes a sphere taller than Height asks for.
void CapsuleCollider::ScaledDimensions(float& radius, float& cylinder) const {
  Vec3 s = gameObject().LossyScale();
  // Valid calls this before it has checked Direction, so the clamp keeps the index into the scale
  // in range.
  int axis = std::clamp(Direction, 0, 2);
  float along = std::abs(s[axis]);
  float across = axis == 0 ? MaxAbs(s.y, s.z) : axis == 1 ? MaxAbs(s.x, s.z) : MaxAbs(s.x, s.y);
  radius = std::abs(Radius) * across;
  cylinder = std::max(0.0f, std::abs(Height) * along - 2 * radius);
}

uint64_t CapsuleCollider::ShapeHash() const {
  return BaseHash(*this, Hasher().Add(3).Add(Radius).Add(Height).Add(Direction));
}

bool CapsuleCollider::Valid(PhysicsWorld& physics) const {
  if (!Collider::Valid(physics)) return false;
  float r, l;
  ScaledDimensions(r, l);
  if (!std::isfinite(Radius) || !std::isfinite(Height) || !(r > 0) || Direction < 0 ||
      Direction > 2) {
    physics.WarnOnce(Cat("capsule:", gameObject().name),
                     Cat("[Physics] CapsuleCollider on \"", gameObject().name,
                         "\" has a degenerate radius, height or direction; it is left out."));
    return false;
  }
  return true;
}

void CapsuleCollider::AppendTriangles(std::vector<Vec3>& vertices,
                                      std::vector<int>& indices) const {
  float r, l;
  ScaledDimensions(r, l);
  Vec3 axis(0);
  axis[std::clamp(Direction, 0, 2)] = 1;
  Vec3 c = WorldCenter();
  // Offset from the centre to one cap's centre. Only the rotation is applied, since l already
  // includes the scale. With l = 4 and r = 1 the spheres sit at -2, 0 and 2 along the axis, 6
  // units from end to end.
  Vec3 a = gameObject().Rotation() * axis * (l * 0.5f);
  // The two caps and a middle ring of spheres approximate the capsule well enough for baking.
  for (float t : {-1.0f, 0.0f, 1.0f}) AppendSphere(c + a * t, r, vertices, indices);
}

bool CapsuleCollider::VerticalSpan(float x, float z, float& yMin, float& yMax) const {
  return SolidShapeOf(*this).VerticalSpan(x, z, yMin, yMax);
}

// --- MeshCollider ---

void MeshCollider::Describe(TypeBuilder<MeshCollider>& type) {
  type.Field("Vertices", &MeshCollider::Vertices).Field("Triangles", &MeshCollider::Triangles);
}

void MeshCollider::SetMesh(std::vector<Vec3> vertices, std::vector<int> triangles) {
  Vertices = std::move(vertices);
  Triangles = std::move(triangles);
  // Lets ShapeHash notice a new mesh with the same counts as the old one. The counter belongs to
  // this collider, so equal ShapeHash values on two mesh colliders do not mean equal meshes.
  ++meshVersion;
}

uint64_t MeshCollider::ShapeHash() const {
  return BaseHash(*this,
                  Hasher().Add(4).Add(Vertices.size()).Add(Triangles.size()).Add(meshVersion));
}

// Hashes the lists themselves and leaves meshVersion out, so setting the same data again gives the
// same value.
uint64_t MeshCollider::ContentHash() const {
  Hasher h;
  h.Add(4).AddBytes(Vertices.data(), Vertices.size() * sizeof(Vec3));
  h.AddBytes(Triangles.data(), Triangles.size() * sizeof(int));
  return BaseHash(*this, h.Add(gameObject().LossyScale()));
}

bool MeshCollider::Valid(PhysicsWorld& physics) const {
  if (!Collider::Valid(physics)) return false;
  if (Vertices.empty() && Triangles.empty()) return false;  // no mesh yet: nothing to report
  // Vertices without triangles fail here; triangles without vertices fail in the index check
  // below. Both are reported, unlike the wholly empty mesh.
  bool ok = !Triangles.empty() && Triangles.size() % 3 == 0;
  for (int i : Triangles) ok = ok && i >= 0 && i < int(Vertices.size());
  for (const Vec3& v : Vertices) ok = ok && IsFinite(v);
  if (!ok) {
    physics.WarnOnce(Cat("mesh:", gameObject().name),
                     Cat("[Physics] MeshCollider on \"", gameObject().name,
                         "\" needs finite vertices and whole triangles of valid indices; it is "
                         "left out."));
  }
  return ok;
}

void MeshCollider::AppendTriangles(std::vector<Vec3>& vertices, std::vector<int>& indices) const {
  int base = int(vertices.size());
  // Center is added before the transform, so it is rotated and scaled along with the vertices.
  for (const Vec3& v : Vertices) vertices.push_back(gameObject().TransformPoint(Center + v));
  for (int i : Triangles) indices.push_back(base + i);
}

// --- TerrainCollider ---

void TerrainCollider::Describe(TypeBuilder<TerrainCollider>& type) {
  type.Field("Resolution", &TerrainCollider::Resolution)
      .Field("Size", &TerrainCollider::Size)
      .Field("Heights", &TerrainCollider::Heights);
}

// Sets both fields together because Valid accepts a non-empty list only when it holds exactly
// resolution × resolution samples.
void TerrainCollider::SetHeights(int resolution, std::vector<float> heights) {
  Resolution = resolution;
  Heights = std::move(heights);
  ++heightsVersion;
}

float TerrainCollider::Sample(int column, int row) const {
  return TerrainGrid::Of(*this).Sample(column, row);
}

// Adds Center straight to the position, unlike WorldCenter, so neither rotation nor scale moves
// the corner.
Vec3 TerrainCollider::Corner() const {
  return gameObject().Position() + Center;
}

// Needs a Resolution of at least 2 and positive Size.x and Size.z. With the corner at x = 0,
// Size.x = 100 and Resolution = 3, x = 75 gives fx = 1.5: column 1 and column 2 weigh half each.
float TerrainCollider::HeightAt(float x, float z) const {
  Vec3 corner = Corner();
  float fx = std::clamp((x - corner.x) / Size.x, 0.0f, 1.0f) * float(Resolution - 1);
  float fz = std::clamp((z - corner.z) / Size.z, 0.0f, 1.0f) * float(Resolution - 1);
  // Stops at the last cell so that c + 1 and r + 1 stay inside the grid. On the far edge of that
  // example fx = 2, which becomes c = 1 with u = 1, the last sample at full weight.
  int c = std::min(int(fx), Resolution - 2), r = std::min(int(fz), Resolution - 2);
  float u = fx - float(c), v = fz - float(r);
  float h = (Sample(c, r) * (1 - u) + Sample(c + 1, r) * u) * (1 - v) +
            (Sample(c, r + 1) * (1 - u) + Sample(c + 1, r + 1) * u) * v;
  return corner.y + h * Size.y;
}

uint64_t TerrainCollider::ShapeHash() const {
  return BaseHash(
      *this, Hasher().Add(5).Add(Resolution).Add(Size).Add(Heights.size()).Add(heightsVersion));
}

uint64_t TerrainCollider::ContentHash() const {
  Hasher h;
  // Uses the world corner where other colliders use the scale, so moving a terrain changes its
  // ContentHash and scaling it does not.
  h.Add(5).Add(Resolution).Add(Size).Add(Corner());
  h.AddBytes(Heights.data(), Heights.size() * sizeof(float));
  return BaseHash(*this, h);
}

bool TerrainCollider::Valid(PhysicsWorld& physics) const {
  if (!Collider::Valid(physics)) return false;
  // The range test on Resolution comes first, so the product is only formed for 2..8193. Size.y
  // may be zero, which makes a flat terrain.
  bool ok = Resolution >= 2 && Resolution <= 8193 && IsFinite(Size) && Size.x > 0 && Size.z > 0 &&
            Size.y >= 0 &&
            (Heights.empty() || Heights.size() == std::size_t(Resolution) * Resolution);
  for (float h : Heights) ok = ok && std::isfinite(h);
  if (!ok) {
    physics.WarnOnce(Cat("terrain:", gameObject().name),
                     Cat("[Physics] TerrainCollider on \"", gameObject().name,
                         "\" needs a resolution of 2..8193, a positive size and resolution² "
                         "finite heights; it is left out."));
  }
  return ok;
}

void TerrainCollider::AppendTrianglesIn(const Vec3& min, const Vec3& max,
                                        std::vector<Vec3>& vertices,
                                        std::vector<int>& indices) const {
  TerrainGrid::Of(*this).AppendTrianglesIn(min, max, vertices, indices);
}

void TerrainCollider::AppendTriangles(std::vector<Vec3>& vertices,
                                      std::vector<int>& indices) const {
  // Passing the terrain's own bounds as the region asks for the whole grid.
  Vec3 lo, hi;
  WorldBounds(lo, hi);
  AppendTrianglesIn(lo, hi, vertices, indices);
}

// This override is required: the base version calls AppendTriangles, which for a terrain calls
// WorldBounds again and would never end.
void TerrainCollider::WorldBounds(Vec3& min, Vec3& max) const {
  Vec3 corner = Corner();
  // Starts inverted, since samples lie in 0..1, so the first one sets both ends. Samples 0.2 and
  // 0.6 with Size.y = 10 and the corner at y = 5 give 7..11.
  float lo = 1, hi = 0;
  if (Heights.empty()) lo = hi = 0;
  for (float h : Heights) {
    lo = std::min(lo, h);
    hi = std::max(hi, h);
  }
  min = corner + Vec3(0, lo * Size.y, 0);
  max = corner + Vec3(Size.x, hi * Size.y, Size.z);
}

}  // namespace kelto
