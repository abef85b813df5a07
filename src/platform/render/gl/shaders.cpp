/*
 * Puts together the renderer's GLSL sources and turns pairs of them into linked programs. A lit
 * source is a header of #defines, one shared lighting block and a stage's main, so the vertex and
 * fragment source of a program have to be requested with the same form, shadow taps and surface
 * bits. The sky's vertex source gets its grid size put in front, and the remaining shaders are
 * complete strings. BuildProgram compiles and links such a pair and hands the program to the
 * caller; it needs a current GL context, while the source functions only build strings. Nothing is
 * kept between calls.
 */
#include "platform/render/gl/shaders.h"

#include <algorithm>
#include <vector>

namespace kelto::gl {

namespace {
// Returns a shader name the caller has to delete, or 0 after deleting it here. `error` is written
// only on failure, so an older message in it survives a success.
GLuint Compile(GLenum kind, const std::string& text, std::string& error) {
  GLuint shader = glCreateShader(kind);
  const char* source = text.c_str();
  // The null length array makes GL read up to the terminating zero. GL copies the source during
  // this call, so `text` need not outlive it.
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  // A source that does not compile raises no GL error: the status has to be asked for, or the
  // failure would only show up when linking.
  if (!ok) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // The reported length counts the terminating zero and is 0 when the driver has no log. At
    // least one zeroed char keeps data() a valid, empty string. A failure can therefore leave
    // `error` empty: tell success from failure by the returned name, not by the message.
    std::vector<char> log(std::size_t(std::max(1, length)));
    glGetShaderInfoLog(shader, GLsizei(log.size()), nullptr, log.data());
    error = log.data();
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}
}  // namespace

// Stops at the first stage that fails, so `error` holds the log of one step: the vertex shader,
// the fragment shader or the link. On each failing path the GL objects made so far are deleted
// before returning 0.
GLuint BuildProgram(const std::string& vertex, const std::string& fragment, std::string& error) {
  GLuint vs = Compile(GL_VERTEX_SHADER, vertex, error);
  if (!vs) return 0;
  GLuint fs = Compile(GL_FRAGMENT_SHADER, fragment, error);
  if (!fs) {
    // No program holds the vertex shader yet, so nothing else would release it.
    glDeleteShader(vs);
    return 0;
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  // No attribute is bound by name before this: the sources fix their locations with layout
  // qualifiers, which the vertex arrays have to follow. Uniform locations exist only after a
  // successful link.
  glLinkProgram(program);
  // Deleting an attached shader only marks it; GL frees it together with the program. Doing so
  // before the status is read covers both the success and the failure path.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  // Two stages that compile alone can still fail here, for instance a PER_PIXEL vertex shader with
  // a PIXEL_SHADOW fragment shader, whose inputs have no matching outputs.
  if (!ok) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::vector<char> log(std::size_t(std::max(1, length)));
    glGetProgramInfoLog(program, GLsizei(log.size()), nullptr, log.data());
    error = log.data();
    glDeleteProgram(program);
    return 0;
  }
  // The caller now owns the program and has to delete it. It is not made current here, and its
  // uniforms, samplers included, start at zero.
  return program;
}

namespace {

// The lit program's lighting model, shared by both of its forms: Blinn-Phong with up to four
// directional lights, the first of which (the sun) may be shadowed, ambient light from every
// side or blended from the sky's colour above to the ground's below, emission and distance fog.
const char* const kLitShared = R"(
uniform vec3 uEye;
uniform vec3 uAmbientSky;
uniform vec3 uAmbientGround;
uniform int uLightCount;
uniform vec3 uLightDirection[4];
uniform vec3 uLightColor[4];
uniform vec3 uFogColor;
uniform vec4 uFogTerms;
// Where fog distances are measured along: w 0, from the eye itself; w 1, from the plane through
// it across xyz (an orthographic view, whose eye is one point over a wide picture that is
// everywhere equally far from its viewer).
uniform vec4 uFogAxis;
// The sun's shadow map (SHADOW_TAPS comparisons per point, 0: no shadows): world to map
// coordinates (0..1, depth in z); y a texel in map units, z the normal offset in metres, w the
// strength; uShadowFade the distance from the eye where shadows start to fade out and the one
// where they are gone.
uniform sampler2DShadow uShadowMap;
uniform mat4 uShadowMatrix;
uniform vec4 uShadow;
uniform vec2 uShadowFade;
// Every fog mode in one form (RenderSettings::FogTerms), no branches.
float FogFactor(float d) {
  return clamp(uFogTerms.x + uFogTerms.y * d, 0.0, 1.0) *
         exp2(-(uFogTerms.z * d + uFogTerms.w * d * d));
}
float ShadowTap(vec3 p, float dx, float dy) {
  return texture(uShadowMap, vec3(p.xy + vec2(dx, dy) * uShadow.y, p.z));
}
// How much sunlight reaches a point (1: all). The point is pushed out along its normal, more
// on faces turned from the sun, so surfaces do not shadow themselves. Each tap compares four
// texels bilinearly: one tap has a soft edge a texel wide, 4 and 9 taps wider ones. The taps
// are fixed per program: a software rasteriser would run every branch's taps.
vec3 ShadowCoord(vec3 world, vec3 n) {
  float facing = dot(n, -uLightDirection[0]);
  return (uShadowMatrix * vec4(world + n * uShadow.z * (1.5 - facing), 1.0)).xyz;
}
// How much of the shadow at p shows: none outside the map or past the shadows' reach, else
// the sun's strength (no branches: a software rasteriser runs both sides of one for its whole
// block of pixels anyway).
float ShadowWeight(vec3 p, float eyeDistance) {
  float inside = step(0.0, p.x) * step(p.x, 1.0) * step(0.0, p.y) * step(p.y, 1.0) * step(p.z, 1.0);
  float fade = smoothstep(uShadowFade.x, uShadowFade.y, eyeDistance);
  return inside * (1.0 - fade) * uShadow.w;
}
// The sunlight reaching p from the map alone (1: all).
float ShadowLit(vec3 p) {
#if SHADOW_TAPS == 0
  return 1.0;
#elif SHADOW_TAPS == 1
  float lit = ShadowTap(p, 0.0, 0.0);
#elif SHADOW_TAPS == 4
  float lit = 0.25 * (ShadowTap(p, -0.75, -0.75) + ShadowTap(p, 0.75, -0.75) +
                      ShadowTap(p, -0.75, 0.75) + ShadowTap(p, 0.75, 0.75));
#else
  float lit = 0.0;
  for (int j = -1; j <= 1; ++j)
    for (int i = -1; i <= 1; ++i) lit += ShadowTap(p, float(i) * 1.25, float(j) * 1.25);
  lit /= 9.0;
#endif
#if SHADOW_TAPS != 0
  return lit;
#endif
}
float ShadowAt(vec3 p, float eyeDistance) {
#if SHADOW_TAPS == 0
  return 1.0;
#else
  return mix(1.0, ShadowLit(p), ShadowWeight(p, eyeDistance));
#endif
}
float SunLight(vec3 world, vec3 n, float eyeDistance) {
  return ShadowAt(ShadowCoord(world, n), eyeDistance);
}
// Smooth value noise in [-0.5, 0.5] over the ground plane, cells of 0.6 m: the fine grain.
float GrainHash(vec2 p) {
  vec3 q = fract(vec3(p.xyx) * 0.1031);
  q += dot(q, q.yzx + 33.33);
  return fract((q.x + q.y) * q.z);
}
float GrainAt(vec2 ground) {
  vec2 p = ground * 1.7;
  vec2 i = floor(p), f = p - i;
  f = f * f * (3.0 - 2.0 * f);
  return mix(mix(GrainHash(i), GrainHash(i + vec2(1.0, 0.0)), f.x),
             mix(GrainHash(i + vec2(0.0, 1.0)), GrainHash(i + vec2(1.0, 1.0)), f.x), f.y) - 0.5;
}
// The light on a surface of colour `base` with unit normal `n` in two parts: `sun`, what the
// sun brings (shadows scale it), and `rest`, the ambient light and every other light;
// material: x specular strength, y shininess, z unlit (then all of it is `rest`).
void ShadeParts(vec3 base, vec3 n, vec3 toEye, vec4 material, out vec3 rest, out vec3 sun) {
  rest = mix(uAmbientGround, uAmbientSky, n.y * 0.5 + 0.5) * base;
  sun = vec3(0.0);
  for (int i = 0; i < uLightCount; ++i) {
    vec3 l = -uLightDirection[i];
    float diffuse = max(dot(n, l), 0.0);
    vec3 h = normalize(l + toEye);
#if SPECULAR
    float specular = diffuse > 0.0 ? pow(max(dot(n, h), 0.0), material.y) * material.x : 0.0;
#else
    float specular = 0.0;
#endif
    vec3 light = (base * diffuse + vec3(specular)) * uLightColor[i];
    if (i == 0) sun = light;
    else rest += light;
  }
  if (material.z > 0.5) {
    rest = base;
    sun = vec3(0.0);
  }
}
vec3 Shade(vec3 base, vec3 n, vec3 toEye, vec4 material, float sunLight) {
  vec3 rest, sun;
  ShadeParts(base, n, toEye, material, rest, sun);
  return rest + sun * sunLight;
}
)";

// The mat4 iModel takes locations 3 to 6, one per column, which is why the normal matrix starts at
// 7. PER_PIXEL passes the normal on unnormalised, since its fragments normalise after
// interpolation anyway. PIXEL_SHADOW splits the light: with rest 0.2, sun 0.6, weight 0.5 and no
// fog, vBase is 0.2 + 0.3 = 0.5 and vSun 0.3, so a pixel gets 0.5 in full shadow and 0.8 in full
// sun. A change to this split needs the matching change in the fragment main.
const char* const kLitVertexMain = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in mat4 iModel;
layout(location = 7) in vec3 iNormal0;
layout(location = 8) in vec3 iNormal1;
layout(location = 9) in vec3 iNormal2;
layout(location = 10) in vec4 iColor;
layout(location = 11) in vec4 iMaterial;
layout(location = 12) in vec3 iEmission;
layout(location = 13) in vec4 aColor;
uniform mat4 uViewProjection;
// Per instance values are not interpolated, which saves the rasteriser work per pixel.
#if defined(PER_PIXEL)
out vec3 vWorld;
out vec3 vNormal;
out vec3 vTint;
out float vFog;
flat out vec4 vColor;
flat out vec4 vMaterial;
flat out vec3 vEmission;
#elif defined(PIXEL_SHADOW)
out vec3 vBase;
out vec3 vSun;
out vec3 vShadowCoord;
#if GRAIN
out vec3 vFogPart;
out vec2 vGround;
#endif
flat out vec2 vAlphaGrain;
#else
out vec3 vShaded;
flat out float vAlpha;
#endif
void main() {
  vec4 world = iModel * vec4(aPosition, 1.0);
  vec3 normal = mat3(iNormal0, iNormal1, iNormal2) * aNormal;
  // Fog changes slowly with distance: per vertex even when the light is per pixel.
  float eyeDistance = distance(uEye, world.xyz);
  float fog = FogFactor(mix(eyeDistance, abs(dot(world.xyz - uEye, uFogAxis.xyz)), uFogAxis.w));
#if defined(PER_PIXEL)
  vWorld = world.xyz;
  vNormal = normal;
  vTint = aColor.rgb;
  vFog = fog;
  vColor = iColor;
  vMaterial = iMaterial;
  vEmission = iEmission;
#elif defined(PIXEL_SHADOW)
  vec3 n = normalize(normal);
  vec3 rest, sun;
  ShadeParts(iColor.rgb * aColor.rgb, n, normalize(uEye - world.xyz), iMaterial, rest, sun);
  rest += iEmission;
  // Map coordinates are an affine function of the position: interpolating them is exact.
  vShadowCoord = ShadowCoord(world.xyz, n);
  // The colour is rest + sun * mix(1, lit, weight) under the fog: everything but the map's
  // lit is known here, so a pixel only adds its share of sunlight to a base (fewer values to
  // interpolate, less work per pixel). The weight changes slowly across a face.
#if SHADOW_TAPS == 0
  float weight = 0.0;
#else
  float weight = ShadowWeight(vShadowCoord, eyeDistance);
#endif
#if GRAIN
  // The grain brightens or darkens the lit surface, not the fog over it.
  vFogPart = uFogColor * (1.0 - fog);
  vBase = (rest + sun * (1.0 - weight)) * fog;
  vGround = world.xz;
#else
  vBase = mix(uFogColor, rest + sun * (1.0 - weight), fog);
#endif
  vSun = sun * weight * fog;
  vAlphaGrain = vec2(iColor.a, iMaterial.w);
#else
  vec3 n = normalize(normal);
  vec3 color = Shade(iColor.rgb * aColor.rgb, n, normalize(uEye - world.xyz), iMaterial,
                     SunLight(world.xyz, n, eyeDistance));
  vShaded = mix(uFogColor, color + iEmission, fog);
  vAlpha = iColor.a;
#endif
  gl_Position = uViewProjection * world;
}
)";

// The inputs repeat the vertex outputs in name, type, flatness and #if conditions; change both
// together. PER_PIXEL turns the normal round on back faces, which only this stage can tell apart.
// Grain is a factor of 1 plus the material's w times noise within half a unit: w 0.2 gives 0.9 to
// 1.1. PER_PIXEL applies it to the base colour before lighting, so highlights and emission keep
// their strength; PIXEL_SHADOW scales the finished light, emission included, and adds the fog's
// part afterwards.
const char* const kLitFragmentMain = R"(
#if defined(PER_PIXEL)
in vec3 vWorld;
in vec3 vNormal;
in vec3 vTint;
in float vFog;
flat in vec4 vColor;
flat in vec4 vMaterial;
flat in vec3 vEmission;
#elif defined(PIXEL_SHADOW)
in vec3 vBase;
in vec3 vSun;
in vec3 vShadowCoord;
#if GRAIN
in vec3 vFogPart;
in vec2 vGround;
#endif
flat in vec2 vAlphaGrain;
#else
in vec3 vShaded;
flat in float vAlpha;
#endif
out vec4 fragColor;
void main() {
#if defined(PER_PIXEL)
  vec3 base = vColor.rgb * vTint;
#if GRAIN
  base *= 1.0 + vMaterial.w * GrainAt(vWorld.xz);
#endif
  vec3 n = normalize(vNormal);
  if (!gl_FrontFacing) n = -n;
  vec3 toEye = uEye - vWorld;
  vec3 color = Shade(base, n, normalize(toEye), vMaterial, SunLight(vWorld, n, length(toEye)));
  fragColor = vec4(mix(uFogColor, color + vEmission, vFog), vColor.a);
#elif defined(PIXEL_SHADOW)
  vec3 color = vBase + vSun * ShadowLit(vShadowCoord);
#if GRAIN
  color = vFogPart + color * (1.0 + vAlphaGrain.y * GrainAt(vGround));
#endif
  fragColor = vec4(color, vAlphaGrain.x);
#else
  fragColor = vec4(vShaded, vAlpha);
#endif
}
)";

// The order is fixed by GLSL: #version comes first, the #defines precede the shared block that
// tests them, and that block precedes the main that calls its functions. PixelShadow with 4 taps
// and surface 3 gives PIXEL_SHADOW 1, SHADOW_TAPS 4, GRAIN 1 and SPECULAR 1.
std::string LitSource(LitShading shading, int shadowTaps, int surface, const char* main) {
  // PerVertex defines nothing and so lands in the #else branches of both mains.
  const char* form = shading == LitShading::PerPixel      ? "#define PER_PIXEL 1\n"
                     : shading == LitShading::PixelShadow ? "#define PIXEL_SHADOW 1\n"
                                                          : "";
  // GRAIN and SPECULAR are written out even when 0, because the shaders test their value with #if,
  // whereas the form is tested with defined(). The parentheses around each choice are needed: +
  // binds tighter than ?:.
  return std::string("#version 330 core\n") + form + "#define SHADOW_TAPS " +
         std::to_string(shadowTaps) + "\n#define GRAIN " + (surface & kLitGrain ? "1" : "0") +
         "\n#define SPECULAR " + (surface & kLitSpecular ? "1" : "0") + "\n" + kLitShared + main;
}
}  // namespace

// `shadowTaps` is the number of taps, not an index into kShadowTapCounts. The shared block has
// branches for 0, 1 and 4 and takes other values as nine taps, so passing index 2 instead of its
// count 4 would compile and sample nine times.
std::string LitVertexShader(LitShading shading, int shadowTaps, int surface) {
  return LitSource(shading, shadowTaps, surface, kLitVertexMain);
}

// Takes the same three arguments as the vertex shader it is linked with, since they decide which
// inputs are declared.
std::string LitFragmentShader(LitShading shading, int shadowTaps, int surface) {
  return LitSource(shading, shadowTaps, surface, kLitFragmentMain);
}

// The sky is a grid of kSkyColumns x kSkyRows cells over the view at the far plane, coloured
// at its corners: the view direction is a linear function of the screen position (forward +
// x * right + y * up, each scaled to the view's extent), and the gradient only changes
// slowly, so the pixels just interpolate (a software rasteriser pays for every per-pixel
// instruction over the whole sky). Above uEdges.x (the sine of the elevation) the sky has its
// plain top colour, below -uEdges.y the plain ground colour. The camera clears to one of the
// two (uCleared: 1 the top, -1 the ground, 0 neither), and cells wholly in that part are left
// out: the direction cones are convex, so a cell whose four corners are inside is inside.
const char* const kSkyVertexMain = R"(
uniform vec3 uForward;
uniform vec3 uRight;
uniform vec3 uUp;
uniform vec3 uSky;
uniform vec3 uHorizon;
uniform vec3 uGround;
uniform vec2 uEdges;
uniform float uCleared;
out vec3 vColor;
vec2 Corner(int cell, int cx, int cy) {
  return vec2(float(cell % kColumns + cx) / float(kColumns),
              float(cell / kColumns + cy) / float(kRows)) * 2.0 - 1.0;
}
float Elevation(vec2 p) {
  vec3 direction = uForward + p.x * uRight + p.y * uUp;
  return direction.y / length(direction);
}
bool InCleared(float y) {
  return uCleared > 0.0 ? y >= uEdges.x : uCleared < 0.0 && y <= -uEdges.y;
}
void main() {
  int cell = gl_VertexID / 6;
  int corner = gl_VertexID % 6;
  if (uCleared != 0.0 && InCleared(Elevation(Corner(cell, 0, 0))) &&
      InCleared(Elevation(Corner(cell, 1, 0))) && InCleared(Elevation(Corner(cell, 0, 1))) &&
      InCleared(Elevation(Corner(cell, 1, 1)))) {
    // Every vertex of the cell on one point: the rasteriser drops its triangles.
    vColor = vec3(0.0);
    gl_Position = vec4(0.0, 0.0, 1.0, 1.0);
    return;
  }
  // Two triangles per cell: (0,0) (1,0) (1,1) and (0,0) (1,1) (0,1).
  int cx = (corner == 1 || corner == 2 || corner == 4) ? 1 : 0;
  int cy = (corner == 2 || corner == 4 || corner == 5) ? 1 : 0;
  vec2 p = Corner(cell, cx, cy);
  float y = Elevation(p);
  vColor = y >= 0.0 ? mix(uHorizon, uSky, smoothstep(0.0, uEdges.x, y))
                    : mix(uHorizon, uGround, smoothstep(0.0, uEdges.y, -y));
  gl_Position = vec4(p, 1.0, 1.0);
}
)";

// The grid size comes from the header's constants, so the cells the shader works out from
// gl_VertexID match the kSkyVertices drawn. With 8 columns and 64 rows, vertex 3000 is corner 0 of
// cell 500: column 4, row 62, at (0, 0.9375) on screen. Depth comes out as exactly 1, so a depth
// test against a buffer cleared to 1 has to let equal values pass. Both uEdges have to be above 0,
// as smoothstep is undefined for equal edges.
std::string SkyVertexShader() {
  return "#version 330 core\nconst int kColumns = " + std::to_string(kSkyColumns) +
         ";\nconst int kRows = " + std::to_string(kSkyRows) + ";\n" + kSkyVertexMain;
}

// The gradient is already in the interpolated corner colours; alpha 1 makes the sky opaque.
const char* const kSkyFragment = R"(#version 330 core
in vec3 vColor;
out vec4 fragColor;
void main() {
  fragColor = vec4(vColor, 1.0);
}
)";

// Position and model matrix sit at the lit program's locations, so the same vertex arrays and
// instance data can feed both. The inner parentheses keep it to two matrix-vector products instead
// of a matrix product per vertex.
const char* const kShadowVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 3) in mat4 iModel;
uniform mat4 uViewProjection;
void main() {
  gl_Position = uViewProjection * (iModel * vec4(aPosition, 1.0));
}
)";

// Depth is written without any help from the fragment shader, so main stays empty and no colour
// output is declared.
const char* const kShadowFragment = R"(#version 330 core
void main() {}
)";

// There is no model matrix: positions arrive in world space, so geometry from different places can
// share one draw.
const char* const kEffectVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProjection;
out vec2 vUv;
out vec4 vColor;
void main() {
  vUv = aUv;
  vColor = aColor;
  gl_Position = uViewProjection * vec4(aPosition, 1.0);
}
)";

// The texture is sampled for every fragment, so plain coloured geometry needs a white one bound.
// Alpha up to 0.003 is below one step of an 8-bit channel (1/255, about 0.0039); such fragments
// are dropped before blending.
const char* const kEffectFragment = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() {
  vec4 c = texture(uTexture, vUv) * vColor;
  if (c.a <= 0.003) discard;
  fragColor = c;
}
)";

// Positions come from gl_VertexID alone, yet a core profile still wants a vertex array bound, even
// an empty one. Vertex 4 gives uv (1,1) and clip position (1,1), vertex 5 gives (0,1) and (-1,1):
// the view keeps its orientation, bottom row at the bottom.
const char* const kStretchVertex = R"(#version 330 core
out vec2 vUv;
void main() {
  // Two triangles: (0,0) (1,0) (1,1) and (0,0) (1,1) (0,1).
  int corner = gl_VertexID % 6;
  vec2 p = vec2((corner == 1 || corner == 2 || corner == 4) ? 1.0 : 0.0,
                (corner == 2 || corner == 4 || corner == 5) ? 1.0 : 0.0);
  vUv = p;
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Alpha is copied along with the colour, so with blending on the view's alpha would mix in what
// lies below. The texture's own filter decides how its texels are enlarged.
const char* const kStretchFragment = R"(#version 330 core
in vec2 vUv;
uniform sampler2D uView;
out vec4 fragColor;
void main() {
  fragColor = texture(uView, vUv);
}
)";

}  // namespace kelto::gl
