#include "platform/render/blob_shadows.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "platform/render/camera.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/terrain.h"

namespace kelto {

namespace {

// Meshes thinner than this, lying this near the ground, hide their own shadow.
constexpr float kFlatHeight = 0.25f;
constexpr float kNearGround = 0.3f;
// Parts smaller than this (eyes, buttons) throw no shadow one could make out.
constexpr float kSmallestRadius = 0.08f;
// The dot fades from its middle to its rim: a little larger than the shape it stands for.
constexpr float kSoftMargin = 1.35f;
// Lifted over the ground against depth fighting (with the ground batch's depth bias).
constexpr float kLift = 0.03f;

}  // namespace

EffectBatch BuildBlobShadows(World& world, const DrawPlan& plan, const Camera& camera,
                             const BlobShadowView& view) {
  EffectBatch batch;
  batch.texture = EffectBatch::Texture::SoftDot;
  batch.onGround = true;
  const Vec3 sun = glm::normalize(view.sunDirection);
  if (sun.y > -0.05f || view.strength <= 0 || view.reach <= 0) return batch;
  const Terrain* terrain = nullptr;
  const std::vector<MeshRenderer*>& meshes = RenderScene::Of(world).meshes.Items();
  for (const MeshRenderer* mr : meshes)
    if (mr->Kind() == MeshKind::Terrain && mr->gameObject().ActiveInHierarchy())
      if ((terrain = mr->gameObject().GetComponent<Terrain>())) break;
  auto groundAt = [&](float x, float z, float fallback) {
    if (!terrain) return fallback;
    return terrain->gameObject().Position().y + terrain->SampleHeight({x, 0, z});
  };
  const GameObject& eyeObject = camera.gameObject();
  const Vec3 eye = eyeObject.Position(), forward = eyeObject.Forward();
  // Along the ground: the way the shadow falls, and across it.
  const Vec3 along = glm::normalize(Vec3{sun.x, 0, sun.z} + Vec3{1e-4f, 0, 0});
  const Vec3 side{-along.z, 0, along.x};
  const float run = std::sqrt(1 - sun.y * sun.y) / -sun.y;  // metres along per metre of height
  for (const ShadowBlob& blob : plan.blobs) {
    const Vec3 &centre = blob.centre, &extents = blob.extents;
    const float width = std::max(extents.x, extents.z);
    if (std::max(width, extents.y) < kSmallestRadius) continue;
    const float fade = Clamp01((view.reach - Distance(centre, eye)) / (0.2f * view.reach));
    if (fade <= 0) continue;
    const float bottom = centre.y - extents.y;
    const float ground = groundAt(centre.x, centre.z, bottom);
    if (extents.y * 2 < kFlatHeight && bottom - ground < kNearGround) continue;
    // Where the sun throws the middle of the mesh, and how far its top and bottom fall apart.
    const float height = std::max(0.0f, centre.y - ground);
    const Vec3 middle = Vec3{centre.x, ground, centre.z} + along * (height * run);
    if (glm::dot(middle - eye, forward) < -(width + extents.y * run) * kSoftMargin) continue;
    const float halfAlong = (width + extents.y * run) * kSoftMargin;
    const float halfSide = width * kSoftMargin;
    const Vec4 color{0, 0, 0, kBlobShadowOpacity * Clamp01(view.strength) * fade};
    Vec3 corners[4] = {
        middle - along * halfAlong - side * halfSide, middle + along * halfAlong - side * halfSide,
        middle + along * halfAlong + side * halfSide, middle - along * halfAlong + side * halfSide};
    // Each corner on the ground beneath it, so the blob follows a slope.
    for (Vec3& c : corners) c.y = groundAt(c.x, c.z, ground) + kLift;
    batch.Quad(corners[0], corners[1], corners[2], corners[3], color, color, color, color);
  }
  return batch;
}

}  // namespace kelto
