#pragma once
// Sun shadows without a shadow map: a soft dark ellipse on the ground for each opaque mesh
// near the eye (one for a prop's parts while they fit a figure's box: ShadowBlob), where the
// sun throws its shadow and stretched along the sun's way by the mesh's height. Far cheaper than a
// map on a software rasteriser (no caster pass, no shadow taps per pixel), and it still shows where
// things stand. Plain data: works headless.
#include "platform/render/effects.h"
#include "platform/render/render_scene.h"

namespace kelto {

class Camera;
class World;

struct BlobShadowView {
  Vec3 sunDirection{0, -1, 0};  // the way the sunlight travels
  float strength = 1;           // the sun's shadow strength (0..1)
  float reach = 40;             // metres from the eye; the blobs fade out over the last fifth
};

// Blob darkness at its middle for a full-strength sun.
constexpr float kBlobShadowOpacity = 0.5f;

// The blobs of the casters a camera's plan lists (PlanView::blobReach at least the reach),
// as one ground batch, empty when the sun is at or below the horizon. Flat meshes lying on
// the ground (roads, floors) cover their own shadow and have none. Each blob lies on the
// world's terrain, else at the foot of its caster.
EffectBatch BuildBlobShadows(World& world, const DrawPlan& plan, const Camera& camera,
                             const BlobShadowView& view);

}  // namespace kelto
