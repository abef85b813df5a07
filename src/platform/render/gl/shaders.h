#pragma once
// The renderer's GLSL programs.
#include <string>

#include "platform/render/gl/gl.h"

namespace kelto::gl {

// Compiles and links a program; 0 with the driver's log in `error` on failure.
GLuint BuildProgram(const std::string& vertex, const std::string& fragment, std::string& error);

// Lit, instanced meshes: per vertex position (0), normal (1), uv (2); per instance the model
// matrix (3..6), the normal matrix (7..9), colour (10), material (11: specular, shininess,
// unlit, grain) and emission (12); per vertex again a colour (13) multiplying the instance's.
// Three forms of one lighting model:
//   PerVertex    light and shadow at the vertices, the fragments only interpolate a colour
//                (meshes small on screen, whose vertices are a few pixels apart);
//   PixelShadow  light at the vertices, the sun's shadow (and the grain) per pixel: exact
//                for flat faces, near it for the rest, at a fraction of the cost;
//   PerPixel     everything per pixel but the fog (the high quality).
// Each form comes with the sun's shadow compared 0 (none), 1, 4 or 9 times per point, and with
// or without each of the surface's extras: the per-pixel grain (material w) and the specular
// highlight (material x and y), bits of a surface index below kLitSurfaces.
enum class LitShading { PerVertex, PixelShadow, PerPixel };
constexpr int kShadowTapCounts[] = {0, 1, 4, 9};
constexpr int kLitGrain = 1, kLitSpecular = 2, kLitSurfaces = 4;
std::string LitVertexShader(LitShading shading, int shadowTaps, int surface);
std::string LitFragmentShader(LitShading shading, int shadowTaps, int surface);
// The sky gradient, drawn as a grid of kSkyColumns x kSkyRows cells over the view at the far
// plane (kSkyVertices vertices). It runs from the horizon colour to the top colour up to a
// sine of the elevation of kSkyTopEdge, and to the ground colour down to -kSkyGroundEdge.
constexpr int kSkyColumns = 8, kSkyRows = 64;
constexpr int kSkyVertices = kSkyColumns * kSkyRows * 6;
constexpr float kSkyTopEdge = 0.45f, kSkyGroundEdge = 0.08f;
std::string SkyVertexShader();
extern const char* const kSkyFragment;
// Depth only, for the sun's shadow map: the lit program's position and model matrix.
extern const char* const kShadowVertex;
extern const char* const kShadowFragment;
// Unlit, textured, vertex-coloured geometry (effects, 3D text): position (0), uv (1),
// colour (2).
extern const char* const kEffectVertex;
extern const char* const kEffectFragment;
// The smaller 3D view stretched over the window: a rectangle over all of it (6 vertices, no
// buffers) whose pixels each take one texel of uView, nothing else. A software rasteriser has
// a fast path for exactly such a copy (one texture read to the colour, no depth, no
// blending), several times cheaper than its general blit. Measured against it at 1280x720 on
// two rasteriser threads (each drawn nine times a frame to lift it over the noise), about 4 ms
// of their CPU a stretch, none of these came out cheaper: a framebuffer blit (nearest: half
// as much again), texelFetch at the pixel's integer coordinate, one triangle over the window
// instead of two, or the view's texture stored in the window's byte order.
extern const char* const kStretchVertex;
extern const char* const kStretchFragment;

}  // namespace kelto::gl
