#pragma once
// Graphics quality: how much the renderer spends on shadows and on far-away props. A world
// keeps its level (World::Local<GraphicsQuality>()); the window reads it every frame, so a
// change shows at once. Headless worlds carry it too (the fade distances are plain data).
#include <optional>
#include <string_view>

#include "platform/engine/field_codec.h"

namespace kelto {

class World;

enum class RenderQuality { Low, Medium, High };
template <>
struct EnumNames<RenderQuality> {
  static constexpr std::pair<std::string_view, RenderQuality> values[] = {
      {"Low", RenderQuality::Low},
      {"Medium", RenderQuality::Medium},
      {"High", RenderQuality::High}};
};

// What one level spends.
struct QualityProfile {
  int shadowMapSize = 2048;     // texels along each side of the sun's shadow map; 0: no map
  float shadowDistance = 60;    // metres from the eye that shadows cover
  int shadowTaps = 4;           // comparisons per pixel (1, 4 or 9), each a bilinear 2x2
  float fadeDistanceScale = 1;  // multiplies every MeshRenderer's FadeDistance
  bool perPixelLight = false;   // light per pixel on meshes large on screen (else per vertex,
                                // with the shadow per pixel)
  bool grain = true;            // the ground's fine grain per pixel
  int shadowInterval = 1;       // frames the shadow map serves (redrawn every frame at 1)
  float renderScale = 1;        // the 3D view's resolution per window pixel along each side
                                // (below 1: drawn smaller and stretched, the UI stays sharp)
  bool blobShadows = false;     // without a shadow map: a soft blob where each mesh's shadow
                                // falls (blob_shadows.h)
  // Meshes under this radius on screen (in the view's pixels) are left out: each costs the
  // vertex stage a pass of its own, however few pixels it covers.
  float smallestRadiusPixels = 0.5f;
  bool specular = true;  // highlights (at low: none, which spares the vertices a power each)
};

QualityProfile ProfileOf(RenderQuality quality);
// "low", "medium", "high" (any case); nothing for other words.
std::optional<RenderQuality> ParseRenderQuality(std::string_view name);
std::string_view RenderQualityName(RenderQuality quality);

// The level a world draws at. Low unless changed: the one that comes nearest the frame-rate
// aim on a software rasteriser with two cores (bench/render/level_bench.cpp).
struct GraphicsQuality {
  RenderQuality level = RenderQuality::Low;
  static GraphicsQuality& Of(World& world);
};

}  // namespace kelto
