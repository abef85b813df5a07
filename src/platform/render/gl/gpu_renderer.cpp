/*
 * Turns a world into OpenGL draws, one camera after another. Init must succeed first, with a GL
 * context current; RenderWorld then runs each frame, drops stale GPU objects, picks the
 * framebuffer and hands cameras to RenderCamera. There PlanMeshes chooses the meshes,
 * UploadInstances packs their instances into one shared buffer and DrawInstances reads them by a
 * running index, so a plan must be drawn before the next upload replaces it. The sun's shadow map
 * comes before the camera's own picture; sky, transparent meshes and effects follow the opaque
 * ones. GL objects for meshes, sprites and targets are made on first use.
 */
#include "platform/render/gl/gpu_renderer.h"

#include <imgui.h>
#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

#include "platform/engine/content.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/world.h"
#include "platform/render/blob_shadows.h"
#include "platform/render/gl/shaders.h"
#include "platform/render/lighting.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/quality.h"
#include "platform/render/sky_decor.h"
#include "platform/render/terrain.h"
#include "platform/ui/backend/font_atlas.h"
#include "platform/ui/fonts.h"
#include "platform/ui/utf8.h"

namespace kelto::gl {

namespace {

constexpr int64_t kFlushTriangles = 12000;

// CPU time of the calling thread alone: time spent blocked, or in a software rasteriser's own
// threads, does not count. Only the difference of two readings on the same thread means anything.
double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

// Per instance: model matrix, normal matrix, colour, material, emission (36 floats).
struct GpuInstance {
  float model[16];
  float normal[9];
  float color[4];
  float material[4];
  float emission[3];
};
// DrawInstances addresses the fields by float offsets (16 for the normal matrix, 25 colour, 29
// material, 33 emission), so a new field, another order or padding must be matched there. The sum
// is 16 + 9 + 4 + 4 + 3 = 36.
static_assert(sizeof(GpuInstance) == 36 * sizeof(float));

GpuInstance Pack(const MeshInstance& m) {
  GpuInstance g;
  std::memcpy(g.model, &m.model[0][0], sizeof g.model);
  // Normals need the inverse transpose, or uneven scale tilts them off their surface: a scale of
  // (2, 1, 1) stretches positions by 2 along x but must shrink a normal's x to 0.5. The result is
  // not of unit length.
  glm::mat3 n = glm::transpose(glm::inverse(glm::mat3(m.model)));
  std::memcpy(g.normal, &n[0][0], sizeof g.normal);
  std::memcpy(g.color, &m.color[0], sizeof g.color);
  std::memcpy(g.material, &m.material[0], sizeof g.material);
  std::memcpy(g.emission, &m.emission[0], sizeof g.emission);
  return g;
}

// Uploads tightly packed RGBA bytes and leaves the texture bound to the active unit. The caller
// keeps ownership of the pixels, and has to delete the returned texture.
GLuint MakeTexture(int width, int height, const unsigned char* rgba, bool linear = true) {
  GLuint t = 0;
  glGenTextures(1, &t);
  glBindTexture(GL_TEXTURE_2D, t);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  // No mipmaps are uploaded, so the filter must be one without them: GL's default minifying filter
  // expects mipmaps and would leave the texture incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, linear ? GL_LINEAR : GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return t;
}

Vec3 Rgb(const Color& c) {
  return {c.r, c.g, c.b};
}

// The sky's view: the directions through the view's centre and, at a distance of 1, its extent
// along the right and up axes (orthographic: none, every pixel looks along forward); and
// which plain part of the sky covers more of the grid's corners (1 the top, -1 the ground, 0
// neither), the one the camera clears to.
struct SkyView {
  Vec3 forward, right, up;
  int cleared = 0;
};

// Samples the view at the corners of the sky's grid to see how much of it is plain sky or plain
// ground. RenderCamera uses the result twice: for the colour it clears to and for the sky pass
// that leaves that part out.
SkyView SkyViewOf(const Camera& camera) {
  const GameObject& eye = camera.gameObject();
  float tanHalf = camera.Orthographic
                      ? 0.0f
                      : std::tan(glm::radians(std::clamp(camera.FieldOfView, 0.1f, 179.0f)) * 0.5f);
  // Right and up are scaled so that x and y from -1 to 1 span the view at a distance of 1. With a
  // 60 degree field of view and an aspect of 2, up has length 0.577 and right 1.155.
  SkyView v{eye.Forward(), eye.Right() * tanHalf * camera.Aspect(), eye.Up() * tanHalf};
  int top = 0, ground = 0;
  for (int j = 0; j <= kSkyRows; ++j)
    for (int i = 0; i <= kSkyColumns; ++i) {
      float x = float(i) / float(kSkyColumns) * 2 - 1, y = float(j) / float(kSkyRows) * 2 - 1;
      Vec3 direction = v.forward + x * v.right + y * v.up;
      // This is the sine of the elevation, not the angle. Looking level with a 60 degree field of
      // view, the middle of the top edge gives 0.577 / 1.155 = 0.5.
      float elevation = direction.y / glm::length(direction);
      top += elevation >= kSkyTopEdge;
      ground += elevation <= -kSkyGroundEdge;
    }
  // A tie with both counts above zero goes to the ground. Zero means that no corner lies in either
  // plain part, and the sky pass then has to colour everything.
  v.cleared = top == 0 && ground == 0 ? 0 : top > ground ? 1 : -1;
  return v;
}

// A mesh small on screen (a coarser level of detail: its bounds under 64 pixels across) has
// its vertices a few pixels apart, so light computed at them and interpolated looks the same
// as light per pixel, at a fraction of the rasteriser's cost. Larger ones take their shadow
// per pixel, and their light too at the high quality. With neither a shadow to compare nor
// grain, a pixel of the shadow-per-pixel form only adds two interpolated colours: the
// per-vertex form gives the same sum from one.
LitShading ShadingFor(const MeshBatch& batch, bool perPixelLight, bool shadowTaps, bool grain) {
  if (batch.lod > 0) return LitShading::PerVertex;
  if (perPixelLight) return LitShading::PerPixel;
  return shadowTaps || grain ? LitShading::PixelShadow : LitShading::PerVertex;
}

}  // namespace

GpuRenderer::~GpuRenderer() {
  // The deletes need the GL context that made the objects to be current, so the renderer has to be
  // destroyed before that context is.
  Forget();
}

// Can run after an Init that stopped half way: GL's delete calls ignore the name 0, so what was
// not made yet costs nothing.
void GpuRenderer::Forget() {
  for (auto& [key, m] : meshes) {
    glDeleteVertexArrays(1, &m.vao);
    glDeleteBuffers(1, &m.vbo);
    glDeleteBuffers(1, &m.ebo);
  }
  meshes.clear();
  for (auto& [id, t] : targets) {
    glDeleteFramebuffers(1, &t.fbo);
    glDeleteTextures(1, &t.color);
    glDeleteRenderbuffers(1, &t.depth);
  }
  targets.clear();
  glDeleteFramebuffers(1, &scaledView.fbo);
  glDeleteTextures(1, &scaledView.color);
  glDeleteRenderbuffers(1, &scaledView.depth);
  // Clearing the size and names matters: ScaledView returns the stored framebuffer when the size
  // matches, and would otherwise hand out one that was just deleted.
  scaledView = {};
  for (auto& [name, s] : sprites) glDeleteTextures(1, &s.texture);
  sprites.clear();
  GLuint textures[] = {whiteTexture, dotTexture, fontTexture};
  glDeleteTextures(3, textures);
  glDeleteBuffers(1, &instanceBuffer);
  glDeleteBuffers(1, &effectVbo);
  glDeleteBuffers(1, &effectEbo);
  glDeleteVertexArrays(1, &effectVao);
  glDeleteVertexArrays(1, &emptyVao);
  for (auto& forms : lit)
    for (auto& taps : forms)
      for (LitProgram& p : taps) {
        glDeleteProgram(p.id);
        p = {};
      }
  glDeleteProgram(skyProgram);
  glDeleteProgram(effectProgram);
  glDeleteProgram(shadowProgram);
  glDeleteProgram(stretchProgram);
  skyProgram = effectProgram = shadowProgram = stretchProgram = 0;
  glDeleteFramebuffers(1, &shadowFbo);
  glDeleteTextures(1, &shadowTexture);
  shadowFbo = shadowTexture = 0;
  // With the size at 0, the next RenderShadowMap sees a mismatch with the quality's map size and
  // allocates a new texture, rather than assuming storage is still there.
  shadowSize = 0;
}

// Builds every program variant up front, so no shader is compiled in the middle of a frame. At the
// first failure it returns false and leaves the rest unmade; the programs built so far stay in
// their fields for Forget.
bool GpuRenderer::Init(std::string& error) {
  for (LitShading shading : {LitShading::PerVertex, LitShading::PixelShadow, LitShading::PerPixel})
    for (int t = 0; t < 4; ++t)
      for (int surface = 0; surface < kLitSurfaces; ++surface) {
        LitProgram& p = lit[int(shading)][t][surface];
        int taps = kShadowTapCounts[t];
        p.id = BuildProgram(LitVertexShader(shading, taps, surface),
                            LitFragmentShader(shading, taps, surface), error);
        if (!p.id) return false;
        // A variant may lack some of these uniforms. GL then returns -1 and ignores later writes
        // to that location, so one list of lookups serves all the variants.
        p.viewProjection = glGetUniformLocation(p.id, "uViewProjection");
        p.eye = glGetUniformLocation(p.id, "uEye");
        p.ambientSky = glGetUniformLocation(p.id, "uAmbientSky");
        p.ambientGround = glGetUniformLocation(p.id, "uAmbientGround");
        p.shadowMap = glGetUniformLocation(p.id, "uShadowMap");
        p.shadowMatrix = glGetUniformLocation(p.id, "uShadowMatrix");
        p.shadow = glGetUniformLocation(p.id, "uShadow");
        p.shadowFade = glGetUniformLocation(p.id, "uShadowFade");
        p.lightCount = glGetUniformLocation(p.id, "uLightCount");
        p.lightDirection = glGetUniformLocation(p.id, "uLightDirection");
        p.lightColor = glGetUniformLocation(p.id, "uLightColor");
        p.fogColor = glGetUniformLocation(p.id, "uFogColor");
        p.fogTerms = glGetUniformLocation(p.id, "uFogTerms");
        p.fogAxis = glGetUniformLocation(p.id, "uFogAxis");
      }
  skyProgram = BuildProgram(SkyVertexShader(), kSkyFragment, error);
  if (!skyProgram) return false;
  effectProgram = BuildProgram(kEffectVertex, kEffectFragment, error);
  if (!effectProgram) return false;
  shadowProgram = BuildProgram(kShadowVertex, kShadowFragment, error);
  if (!shadowProgram) return false;
  shadowViewProjection = glGetUniformLocation(shadowProgram, "uViewProjection");
  stretchProgram = BuildProgram(kStretchVertex, kStretchFragment, error);
  if (!stretchProgram) return false;
  // The core profile refuses to draw without a vertex array bound. The sky and the stretched view
  // read no vertex attributes, so they bind this empty one.
  glGenVertexArrays(1, &emptyVao);
  glGenBuffers(1, &instanceBuffer);

  glGenVertexArrays(1, &effectVao);
  glGenBuffers(1, &effectVbo);
  glGenBuffers(1, &effectEbo);
  glBindVertexArray(effectVao);
  glBindBuffer(GL_ARRAY_BUFFER, effectVbo);
  // The element buffer binding is stored in the vertex array, so it has to be made while effectVao
  // is bound. The attribute pointers likewise remember effectVbo; DrawEffectBatch can refill both
  // buffers without setting the layout again.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, effectEbo);
  GLsizei stride = sizeof(EffectVertex);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(EffectVertex, position));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(EffectVertex, uv));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(EffectVertex, color));
  glBindVertexArray(0);

  const unsigned char white[4] = {255, 255, 255, 255};
  whiteTexture = MakeTexture(1, 1, white);
  // A soft round spot for particles and decals: full in the middle, fading to the rim.
  std::vector<unsigned char> dot(64 * 64 * 4);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      // Measured at texel centres, so the spot is symmetric: column 0 gives -0.984 and column 63
      // gives 0.984.
      float dx = (float(x) + 0.5f) / 32 - 1, dy = (float(y) + 0.5f) / 32 - 1;
      // Falls from about 1 in the middle to 0 at the rim; the corners lie beyond a distance of 1
      // and clamp to 0.
      float a = Clamp01(1 - std::sqrt(dx * dx + dy * dy));
      unsigned char* p = &dot[std::size_t(y * 64 + x) * 4];
      p[0] = p[1] = p[2] = 255;
      // The cubic flattens the slope at both ends, so neither the middle nor the rim shows an
      // edge: 0.5 gives 0.25 * 2 = 0.5, an alpha of 127, while 0.25 gives only 0.156, an alpha of
      // 39.
      p[3] = (unsigned char)(a * a * (3 - 2 * a) * 255);
    }
  dotTexture = MakeTexture(64, 64, dot.data());
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  // The atlas owns these pixels, so they are not freed here. AppendText takes its glyph
  // coordinates from ui_backend::FindFont and draws them with this texture, so both must speak of
  // the same atlas.
  ui_backend::SharedFontAtlas()->GetTexDataAsRGBA32(&pixels, &w, &h);
  fontTexture = MakeTexture(w, h, pixels);
  return true;
}

// Copies a mesh to the GPU and records its layout in a vertex array. Normals and uvs are read at
// every position's index, so they must be at least as many as the positions. Nothing of the mesh
// data but the index count and the parts is kept on this side.
GpuRenderer::GpuMesh GpuRenderer::Upload(const MeshData& data) {
  GpuMesh m;
  std::vector<float> interleaved;
  // Twelve floats a vertex: position 3, normal 3, uv 2, colour 4. The stride and the attribute
  // offsets below follow this order.
  interleaved.reserve(data.positions.size() * 12);
  // Colours are optional. Unless there is exactly one per position they are ignored and the
  // vertices become white.
  const bool colored = data.colors.size() == data.positions.size();
  for (std::size_t i = 0; i < data.positions.size(); ++i) {
    const Vec3 &p = data.positions[i], &n = data.normals[i];
    const Vec2& uv = data.uvs[i];
    const Vec4 c = colored ? data.colors[i] : Vec4(1, 1, 1, 1);
    interleaved.insert(interleaved.end(),
                       {p.x, p.y, p.z, n.x, n.y, n.z, uv.x, uv.y, c.x, c.y, c.z, c.w});
  }
  glGenVertexArrays(1, &m.vao);
  glGenBuffers(1, &m.vbo);
  glGenBuffers(1, &m.ebo);
  glBindVertexArray(m.vao);
  glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(interleaved.size() * sizeof(float)), interleaved.data(),
               GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ebo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(data.indices.size() * sizeof(uint32_t)),
               data.indices.data(), GL_STATIC_DRAW);
  GLsizei stride = 12 * sizeof(float);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, (void*)(3 * sizeof(float)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, (void*)(6 * sizeof(float)));
  // Vertex colour sits at location 13 because 3 to 12 belong to the instance data.
  glEnableVertexAttribArray(13);
  glVertexAttribPointer(13, 4, GL_FLOAT, GL_FALSE, stride, (void*)(8 * sizeof(float)));
  // Instance attributes: pointers are set per draw (DrawInstances); the rate is per instance.
  for (GLuint loc = 3; loc <= 12; ++loc) {
    glEnableVertexAttribArray(loc);
    glVertexAttribDivisor(loc, 1);
  }
  glBindVertexArray(0);
  m.indices = GLsizei(data.indices.size());
  m.parts = data.parts;
  return m;
}

// Looks the mesh up by the batch's key and builds and uploads it on first use, so the key must
// change whenever the geometry should. A batch without a sample gets a box; a terrain kind without
// a Terrain component goes through BuildMesh like the other kinds.
GpuRenderer::GpuMesh& GpuRenderer::MeshFor(const MeshBatch& batch) {
  auto it = meshes.find(batch.mesh);
  if (it == meshes.end()) {
    MeshData data;
    const MeshRenderer* sample = batch.sample;
    MeshKind kind = sample ? sample->Kind() : MeshKind::Box;
    const Terrain* terrain = sample ? sample->gameObject().GetComponent<Terrain>() : nullptr;
    if (kind == MeshKind::Terrain && terrain) {
      data = BuildHeightGrid(terrain->Heights(), terrain->Columns(), terrain->Columns(),
                             {terrain->Size.x, terrain->Size.z}, terrain->GroundColors(),
                             Terrain::kChunks, Terrain::kChunkLevels);
    } else {
      data = BuildMesh(kind, sample ? sample->Detail : 0, batch.lod);
    }
    it = meshes.emplace(batch.mesh, Upload(data)).first;
  }
  // RenderWorld drops terrain meshes by this stamp, and the shadow pass renews it too. Other
  // meshes stay until Forget.
  it->second.lastUsed = frame;
  return it->second;
}

// Draws `count` instances starting at `first` in the buffer that UploadInstances filled last.
// `part` and `parts` pick a run of the mesh's parts; a negative part, or a run reaching past the
// last one, draws the whole mesh.
void GpuRenderer::DrawInstances(GpuMesh& mesh, std::size_t first, std::size_t count, int part,
                                int parts) {
  glBindVertexArray(mesh.vao);
  glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer);
  const GLsizei stride = sizeof(GpuInstance);
  // OpenGL 3.3 has no draw call that takes a first instance, so the attribute pointers are moved
  // instead. An instance is 144 bytes: a first of 10 starts reading at byte 1440.
  const std::size_t base = first * sizeof(GpuInstance);
  auto at = [&](std::size_t floats) { return (void*)(base + floats * sizeof(float)); };
  // An attribute holds at most four floats, so a matrix takes one location per column: 3 to 6 for
  // the model matrix, 7 to 9 for the normal matrix.
  for (int c = 0; c < 4; ++c)
    glVertexAttribPointer(GLuint(3 + c), 4, GL_FLOAT, GL_FALSE, stride, at(std::size_t(4 * c)));
  for (int c = 0; c < 3; ++c)
    glVertexAttribPointer(GLuint(7 + c), 3, GL_FLOAT, GL_FALSE, stride,
                          at(std::size_t(16 + 3 * c)));
  glVertexAttribPointer(10, 4, GL_FLOAT, GL_FALSE, stride, at(25));
  glVertexAttribPointer(11, 4, GL_FLOAT, GL_FALSE, stride, at(29));
  glVertexAttribPointer(12, 3, GL_FLOAT, GL_FALSE, stride, at(33));
  GLsizei indices = mesh.indices;
  std::size_t offset = 0;
  if (part >= 0 && std::size_t(part) + std::size_t(parts) <= mesh.parts.size()) {
    const MeshData::Part &from = mesh.parts[std::size_t(part)],
                         &to = mesh.parts[std::size_t(part + parts - 1)];
    // Runs from the start of the first part to the end of the last, so the parts between must lie
    // next to each other in the index buffer. With parts of 600 indices, part 1 and parts 2 give
    // 1800 - 600 = 1200 indices from byte 2400.
    indices = GLsizei(to.first + to.count - from.first);
    offset = from.first * sizeof(uint32_t);
  }
  glDrawElementsInstanced(GL_TRIANGLES, indices, GL_UNSIGNED_INT, (void*)offset, GLsizei(count));
  ++stats.drawCalls;
  stats.instances += int(count);
  // Widened before multiplying, as triangles times instances can outgrow 32 bits.
  int64_t triangles = int64_t(indices / 3) * int64_t(count);
  stats.triangles += triangles;
  // A software rasteriser starts on what is flushed while this thread sets up the rest, so
  // the frame's two halves of work overlap instead of following each other. Each flush costs
  // every rasteriser thread a pass over the tiles; 12k triangles a piece measured best.
  unflushedTriangles += triangles;
  if (unflushedTriangles >= kFlushTriangles) {
    glFlush();
    unflushedTriangles = 0;
  }
}

// Finds or makes the framebuffer behind a render texture. When the size changes, the storage is
// allocated anew under the same GL names, so a name that TextureOf gave out earlier still refers
// to the picture.
GpuRenderer::Target* GpuRenderer::TargetFor(const std::shared_ptr<RenderTexture>& texture) {
  Target& t = targets[texture->UiTexture()];
  if (t.fbo && t.width == texture->Width() && t.height == texture->Height()) return &t;
  if (!t.fbo) {
    glGenFramebuffers(1, &t.fbo);
    glGenTextures(1, &t.color);
    glGenRenderbuffers(1, &t.depth);
  }
  // Held weakly: the renderer does not keep a render texture alive, and RenderWorld frees the GL
  // side once its owners are gone.
  t.texture = texture;
  t.width = texture->Width();
  t.height = texture->Height();
  glBindTexture(GL_TEXTURE_2D, t.color);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t.width, t.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.color, 0);
  // A texture without depth bits gets no depth attachment, and drawing into it then passes every
  // depth test.
  if (texture->DepthBits() > 0) {
    glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
    glRenderbufferStorage(GL_RENDERBUFFER,
                          texture->DepthBits() > 16 ? GL_DEPTH_COMPONENT24 : GL_DEPTH_COMPONENT16,
                          t.width, t.height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depth);
  }
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    Log::Error(Cat("[Render] A ", t.width, "x", t.height, " render texture cannot be drawn into."));
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return &t;
}

// Returns 0 when no camera has drawn into the texture yet or its owners have let it go. The
// expired entry itself stays until the next RenderWorld sweeps it.
GLuint GpuRenderer::TextureOf(UiTextureId id) const {
  auto it = targets.find(id);
  return it == targets.end() || it->second.texture.expired() ? 0 : it->second.color;
}

// Matches a sprite by file name without extension, directly in assets/sprite and not in folders
// below it. Should two files share a stem, the directory's unspecified order decides which is
// taken. Returns null for a sprite that cannot be loaded.
const GpuRenderer::Sprite* GpuRenderer::SpriteNamed(const std::string& name,
                                                    const std::filesystem::path& directory) {
  if (auto it = sprites.find(name); it != sprites.end()) return &it->second;
  // Failures are remembered as well; otherwise a missing sprite would scan the directory and log
  // its warning for every batch in every frame.
  if (std::find(missingSprites.begin(), missingSprites.end(), name) != missingSprites.end())
    return nullptr;
  namespace fs = std::filesystem;
  // Passing an error code makes a missing directory an empty range instead of an exception.
  std::error_code ec;
  for (auto& entry : fs::directory_iterator(directory / "assets" / "sprite", ec)) {
    if (!entry.is_regular_file() || entry.path().stem() != name) continue;
    int w = 0, h = 0, channels = 0;
    // The final 4 asks for RGBA whatever the file holds, which is the layout MakeTexture uploads.
    unsigned char* pixels = stbi_load(entry.path().string().c_str(), &w, &h, &channels, 4);
    // A match that does not decode ends the search, and the name then counts as missing.
    if (!pixels) break;
    Sprite s{MakeTexture(w, h, pixels), w, h};
    stbi_image_free(pixels);
    return &sprites.emplace(name, s).first->second;
  }
  missingSprites.push_back(name);
  Log::Warning(Cat("[Render] Sprite \"", name, "\" cannot be loaded; a plain colour is drawn."));
  return nullptr;
}

// Draws one frame of the world into a window of width by height and leaves the window's
// framebuffer bound with a full viewport.
void GpuRenderer::RenderWorld(World& world, int width, int height) {
  // Counted before anything is drawn, since both the meshes' last use and the reuse of the shadow
  // map compare against this number.
  ++frame;
  stats = {};
  const double started = ThreadCpuMs();
  // Render textures whose owners let them go.
  for (auto it = targets.begin(); it != targets.end();) {
    if (it->second.texture.expired() && it->second.fbo) {
      glDeleteFramebuffers(1, &it->second.fbo);
      glDeleteTextures(1, &it->second.color);
      glDeleteRenderbuffers(1, &it->second.depth);
      it = targets.erase(it);
    } else {
      ++it;
    }
  }
  // Terrain meshes not drawn for a while (their terrain changed or went away).
  for (auto it = meshes.begin(); it != meshes.end();) {
    // The difference has to exceed 120 frames, about two seconds at 60 frames a second, so a
    // terrain that is out of view for a moment is not uploaded again. Only keys starting with
    // "terrain/" are dropped.
    if (it->first.name.rfind("terrain/", 0) == 0 && frame - it->second.lastUsed > 120) {
      glDeleteVertexArrays(1, &it->second.vao);
      glDeleteBuffers(1, &it->second.vbo);
      glDeleteBuffers(1, &it->second.ebo);
      it = meshes.erase(it);
    } else {
      ++it;
    }
  }
  World::Scope scope(world);
  std::vector<Camera*> cameras = Camera::AllCameras(world);
  // The window is cleared only when the first camera drawing to it leaves parts of it alone.
  const Camera* first = nullptr;
  for (Camera* c : cameras)
    if (!c->TargetTexture()) {
      first = c;
      break;
    }
  UiRect full{0, 0, float(width), float(height)};
  bool covered = first && first->PixelRect() == full &&
                 (first->ClearFlags == CameraClearFlags::Skybox ||
                  first->ClearFlags == CameraClearFlags::SolidColor);
  const float renderScale = ProfileOf(GraphicsQuality::Of(world).level).renderScale;
  const GLuint view = ScaledView(width, height, renderScale);
  const int viewWidth = view ? scaledView.width : width;
  const int viewHeight = view ? scaledView.height : height;
  // Taken from the rounded size rather than from renderScale, so a camera covering the window also
  // covers the view exactly. A width of 1365 at 0.75 rounds to 1024, and 1365 * (1024 / 1365) is
  // 1024 again.
  const Vec2 scale{float(viewWidth) / float(width), float(viewHeight) / float(height)};
  glBindFramebuffer(GL_FRAMEBUFFER, view);
  glViewport(0, 0, viewWidth, viewHeight);
  // A clear obeys the scissor and the depth mask, and both may still hold what an earlier draw
  // left.
  glDisable(GL_SCISSOR_TEST);
  if (!covered) {
    glClearColor(0, 0, 0, 1);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  // A camera drawing to the window under a later one that covers all of it and clears it
  // would only be drawn over.
  std::size_t from = 0;
  for (std::size_t i = 0; i < cameras.size(); ++i) {
    const Camera* c = cameras[i];
    if (!c->TargetTexture() && c->PixelRect() == full &&
        (c->ClearFlags == CameraClearFlags::Skybox ||
         c->ClearFlags == CameraClearFlags::SolidColor))
      from = i;
  }
  for (std::size_t i = 0; i < cameras.size(); ++i)
    if (i >= from || cameras[i]->TargetTexture()) RenderCamera(world, *cameras[i], view, scale);
  // The last camera's scissor would otherwise cut the stretched picture down to its rectangle.
  glDisable(GL_SCISSOR_TEST);
  if (view) {
    // Stretched over the whole window, each window pixel taking the nearest of the view's (a
    // quarter of the reads of a linear stretch, for edges a little less smooth); the UI is
    // drawn over it at full resolution.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    glUseProgram(stretchProgram);
    glUniform1i(glGetUniformLocation(stretchProgram, "uView"), 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, scaledView.color);
    glBindVertexArray(emptyVao);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    ++stats.drawCalls;
    glBindVertexArray(0);
    glDepthMask(GL_TRUE);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, width, height);
  // Planning is timed apart, in the shadow pass and in each camera's pass, so it is taken out
  // here. Time that the rasteriser's own threads spend is in neither figure.
  stats.drawMs = ThreadCpuMs() - started - stats.planMs;
}

// Returns the framebuffer of a reduced view, or 0, the window itself, when no reduction applies. A
// scale of 0.75 turns 1280 by 720 into 960 by 540.
GLuint GpuRenderer::ScaledView(int width, int height, float scale) {
  // Written as a negation so that a scale that is not a number also draws at full size.
  if (!(scale < 1) || width <= 0 || height <= 0 || scaledViewBroken) return 0;
  // At least a quarter of each side, which is a sixteenth of the pixels.
  scale = std::max(scale, 0.25f);
  int w = std::max(1, int(std::lround(float(width) * scale)));
  int h = std::max(1, int(std::lround(float(height) * scale)));
  Target& t = scaledView;
  if (t.fbo && t.width == w && t.height == h) return t.fbo;
  if (!t.fbo) {
    glGenFramebuffers(1, &t.fbo);
    glGenTextures(1, &t.color);
    glGenRenderbuffers(1, &t.depth);
  }
  t.width = w;
  t.height = h;
  glBindTexture(GL_TEXTURE_2D, t.color);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
  glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.color, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depth);
  bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (complete) return t.fbo;
  Log::Error(Cat("[Render] A ", w, "x", h, " view cannot be drawn into; drawing at full size."));
  // Keeps later frames from trying again and logging the same error each time.
  scaledViewBroken = true;
  return 0;
}

// Packs opaque instances first and transparent ones after them, each in the plan's order. The draw
// loops rely on exactly this order: they only count instances as they go, so a batch skipped
// without counting shifts all that follow.
void GpuRenderer::UploadInstances(const DrawPlan& plan) {
  std::vector<GpuInstance> packed;
  packed.reserve(plan.opaque.size() * 4 + plan.transparent.size());
  for (const MeshBatch& b : plan.opaque)
    for (const MeshInstance& i : b.instances) packed.push_back(Pack(i));
  for (const MeshBatch& b : plan.transparent)
    for (const MeshInstance& i : b.instances) packed.push_back(Pack(i));
  glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer);
  std::size_t bytes = packed.size() * sizeof(GpuInstance);
  // At least doubles when it grows and does not shrink here, so a slowly growing scene seldom
  // changes the buffer's size: from 10,000 bytes, a need of 12,000 gives 20,000.
  if (bytes > instanceCapacity) instanceCapacity = std::max(bytes, instanceCapacity * 2);
  // Orphan the old storage so the driver need not wait for earlier draws.
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(instanceCapacity), nullptr, GL_STREAM_DRAW);
  if (bytes) glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), packed.data());
}

// Draws the depth of the opaque casters as the sun sees them and fills `out` with what the lit
// programs need to read the map. Returns false, leaving `out` alone, for an orthographic camera, a
// quality without a shadow map or a framebuffer that cannot be used.
bool GpuRenderer::RenderShadowMap(World& world, const Camera& camera, const Vec3& sunDirection,
                                  ShadowView& out) {
  const QualityProfile quality = ProfileOf(GraphicsQuality::Of(world).level);
  if (quality.shadowMapSize <= 0 || camera.Orthographic) return false;
  // The map is allocated only when the quality asks for another size; otherwise the same texture
  // serves every frame and every camera.
  if (shadowSize != quality.shadowMapSize) {
    if (!shadowTexture) {
      glGenTextures(1, &shadowTexture);
      glGenFramebuffers(1, &shadowFbo);
    }
    shadowSize = quality.shadowMapSize;
    glBindTexture(GL_TEXTURE_2D, shadowTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, shadowSize, shadowSize, 0,
                 GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    // Linear filtering of a comparing texture blends four comparisons: the soft edge.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Reads of the texture return the result of comparing a reference depth with the stored one,
    // instead of the depth itself.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTexture, 0);
    // The framebuffer has depth only. Without these two calls OpenGL 3.3 would expect a colour
    // attachment and report it incomplete.
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      Log::Error(Cat("[Render] A ", shadowSize, "-texel shadow map cannot be drawn into."));
      // No map in use has this size, so the next call sets the texture up again instead of drawing
      // into an incomplete framebuffer.
      shadowSize = 0;
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      return false;
    }
  }
  // The sphere around the first shadowDistance metres of the view. Its size depends only on
  // the camera's lens, not on where it looks, and its centre moves in whole texels of the map:
  // so shadow edges stay put while the camera turns and moves.
  const GameObject& eye = camera.gameObject();
  float tanHalf = std::tan(glm::radians(std::clamp(camera.FieldOfView, 0.1f, 179.0f)) * 0.5f);
  // The square of how far a corner of the view lies off its axis per metre of depth. A 60 degree
  // field of view at 16:9 gives 0.333 * (1 + 3.16) = 1.39, so a corner 10 m ahead is 11.8 m off
  // the axis.
  float k2 = tanHalf * tanHalf * (1 + camera.Aspect() * camera.Aspect());
  float nearD = std::max(0.01f, camera.NearClipPlane);
  float farD = std::max(nearD + 0.1f, std::min(quality.shadowDistance, camera.FarClipPlane));
  // The point on the axis equally far from the near and the far corners, which gives the smallest
  // sphere. For wide lenses it would lie beyond the far plane and is held there: with 1.39 the
  // factor is 1.19, so a far distance of 50 keeps the centre at 50 with a radius of about 59.
  float along = std::min(farD, (1 + k2) * (farD + nearD) * 0.5f);
  float radius = std::sqrt(std::max((farD - along) * (farD - along) + farD * farD * k2,
                                    (along - nearD) * (along - nearD) + nearD * nearD * k2));
  Vec3 centre = eye.Position() + eye.Forward() * along;
  // With a shadow interval of 2, every other frame the map of the frame before serves again,
  // with the view it was drawn for: shadows of moving things trail by one frame, and the map
  // costs half as much. Only for the camera it was drawn for, never twice in a row, and not
  // when the view jumped (the old map would not cover the new one).
  if (quality.shadowInterval > 1 && lastShadow.camera == camera.Id() &&
      lastShadow.frame == frame - 1 && lastShadow.size == shadowSize &&
      Distance(lastShadow.centre, centre) < radius * 0.1f &&
      ++lastShadow.reuses < quality.shadowInterval) {
    lastShadow.frame = frame;
    out = lastShadow.view;
    return true;
  }
  Vec3 f = glm::normalize(sunDirection);
  // With the sun nearly overhead the usual up is almost parallel to its direction and their cross
  // product nearly vanishes, so another axis takes its place.
  Vec3 up = std::abs(f.y) > 0.99f ? Vec3{0, 0, 1} : Vec3{0, 1, 0};
  Vec3 r = glm::normalize(glm::cross(up, f)), u = glm::cross(f, r);
  // Metres covered by one texel: a radius of 64 on a 2048 map gives 0.0625. A centre at 10.03
  // along an axis then snaps to 160 texels, which is 10.0.
  float texel = 2 * radius / float(shadowSize);
  float cx = std::round(glm::dot(centre, r) / texel) * texel;
  float cy = std::round(glm::dot(centre, u) / texel) * texel;
  float cz = glm::dot(centre, f);
  // Casters up to this far towards the sun outside the sphere still throw shadow into it.
  constexpr float kCasterReach = 80;
  // Depth grows along the sunlight, so casters between the sun and the sphere lie at smaller
  // values and only the near side needs the extra reach.
  float zNear = cz - radius - kCasterReach, zFar = cz + radius;
  glm::mat4 m(0.0f);
  for (int i = 0; i < 3; ++i) {
    // An orthographic projection written out by columns: the sphere's edge lands on -1 and 1
    // across the map. In depth, a centre at 0 with a radius of 50 spans -130 to 50, and these map
    // to -1 and 1.
    m[i][0] = r[i] / radius;
    m[i][1] = u[i] / radius;
    m[i][2] = f[i] * 2 / (zFar - zNear);
  }
  m[3][0] = -cx / radius;
  m[3][1] = -cy / radius;
  m[3][2] = -(zFar + zNear) / (zFar - zNear);
  m[3][3] = 1;
  // Moves clip space's -1 to 1 onto the 0 to 1 in which the map's texels and depths are addressed:
  // -1 becomes 0, 0 becomes 0.5.
  glm::mat4 bias(0.5f);
  bias[3] = glm::vec4(0.5f, 0.5f, 0.5f, 1);
  bias[0][1] = bias[0][2] = bias[1][0] = bias[1][2] = bias[2][0] = bias[2][1] = 0;
  bias[0][3] = bias[1][3] = bias[2][3] = 0;
  out.toMap = bias * m;
  out.texel = 1.0f / float(shadowSize);
  out.texelMetres = texel;
  lastShadow = {camera.Id(), frame, shadowSize, 0, centre, out};

  PlanView view;
  view.viewProjection = m;
  view.eye = eye.Position();
  view.forward = f;
  view.orthographic = true;
  // Texels per metre, so the plan measures sizes in the map rather than on the screen: 2048 texels
  // over 128 m give 16.
  view.pixelsPerUnit = float(shadowSize) / (2 * radius);
  view.cullingMask = camera.CullingMask;
  view.fadeDistanceScale = quality.fadeDistanceScale;
  view.shadowCasters = true;
  // A caster under a texel across leaves no shadow one could make out, only a faint smudge.
  view.smallestRadiusPixels = 0.5f;
  const double planStarted = ThreadCpuMs();
  DrawPlan plan = PlanMeshes(world, view);
  // This fills the shared instance buffer, so RenderCamera has to plan and upload its own meshes
  // after this pass, not before.
  UploadInstances(plan);
  stats.planMs += ThreadCpuMs() - planStarted;

  glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
  glViewport(0, 0, shadowSize, shadowSize);
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glClear(GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  // Closed meshes only need their faces turned to the sun (the nearest depth is on one of
  // those): half the triangles to rasterise. Planes and quads cast from either side.
  glDisable(GL_BLEND);
  glEnable(GL_POLYGON_OFFSET_FILL);
  // Pushes the stored depth a little away from the sun, more so on slopes. Without it a lit
  // surface would compare against its own rounded depth and shade itself in stripes.
  glPolygonOffset(1.5f, 2.0f);
  glUseProgram(shadowProgram);
  glUniformMatrix4fv(shadowViewProjection, 1, GL_FALSE, &m[0][0]);
  glCullFace(GL_BACK);
  glFrontFace(GL_CCW);
  std::size_t first = 0;
  for (const MeshBatch& b : plan.opaque) {
    if (b.sample && MeshIsClosed(b.sample->Kind()))
      glEnable(GL_CULL_FACE);
    else
      glDisable(GL_CULL_FACE);
    DrawInstances(MeshFor(b), first, b.instances.size());
    first += b.instances.size();
    stats.shadowCasters += int(b.instances.size());
  }
  glDisable(GL_POLYGON_OFFSET_FILL);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  return true;
}

// Draws one camera's whole picture. The window's rectangle is scaled to the framebuffer in use.
// State is set anew at each stage instead of taken over, as the shadow, sky and effect passes all
// change it.
void GpuRenderer::RenderCamera(World& world, const Camera& camera, GLuint windowFbo, Vec2 scale) {
  ++stats.cameras;
  UiRect rect = camera.PixelRect();
  // A render texture has its own size, so the window's reduced resolution does not apply to it.
  if (camera.TargetTexture()) scale = {1, 1};
  rect = {rect.x * scale.x, rect.y * scale.y, rect.width * scale.x, rect.height * scale.y};
  GLint x = GLint(std::lround(rect.x)), y = GLint(std::lround(rect.y));
  GLsizei w = GLsizei(std::lround(rect.width)), h = GLsizei(std::lround(rect.height));
  if (w <= 0 || h <= 0) return;
  RenderScene& scene = RenderScene::Of(world);
  static const RenderSettings defaults;
  const RenderSettings& settings = scene.Settings() ? *scene.Settings() : defaults;
  const QualityProfile quality = ProfileOf(GraphicsQuality::Of(world).level);

  Vec3 directions[kMaxDirectionalLights], colors[kMaxDirectionalLights];
  int count = 0;
  const Light* sun = nullptr;
  std::vector<Light*> lights(scene.lights.Items().begin(), scene.lights.Items().end());
  // Sorted by id so that the sun, the first active light, stays the same one whatever order the
  // lights come in. It alone casts shadows, and its direction and colour sit at index 0.
  std::sort(lights.begin(), lights.end(),
            [](Light* a, Light* b) { return a->Id().index < b->Id().index; });
  for (Light* light : lights) {
    if (count == kMaxDirectionalLights) break;
    if (!light->gameObject().ActiveInHierarchy()) continue;
    if (count == 0) sun = light;
    directions[count] = light->gameObject().Forward();
    colors[count] = Rgb(light->Color) * light->Intensity;
    ++count;
  }

  // The sun's shadow map first: it has a framebuffer of its own. Pictures for render
  // textures (maps, previews) go without.
  ShadowView shadow;
  // The order of the tests matters: RenderShadowMap comes last and so does its work only when the
  // light and the camera call for shadows.
  bool shadowed = sun && sun->CastShadows && sun->ShadowStrength > 0 && !camera.TargetTexture() &&
                  RenderShadowMap(world, camera, directions[0], shadow);

  if (const auto& texture = camera.TargetTexture()) {
    Target* target = TargetFor(texture);
    glBindFramebuffer(GL_FRAMEBUFFER, target->fbo);
  } else {
    glBindFramebuffer(GL_FRAMEBUFFER, windowFbo);
  }
  glViewport(x, y, w, h);
  glScissor(x, y, w, h);
  // The viewport does not limit a clear, the scissor does. Without it a camera with a small
  // rectangle would wipe the pictures of the cameras beside it.
  glEnable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  const SkyView sky = camera.ClearFlags == CameraClearFlags::Skybox ? SkyViewOf(camera) : SkyView{};
  switch (camera.ClearFlags) {
    case CameraClearFlags::SolidColor: {
      const Color& c = camera.BackgroundColor;
      glClearColor(c.r, c.g, c.b, c.a);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      break;
    }
    case CameraClearFlags::Skybox: {
      // Clearing is nearly free; shading is not. The sky's larger plain part comes from the
      // clear, and the sky pass leaves it out.
      if (sky.cleared == 0) {
        // No colour clear is needed here, as the sky pass fills every pixel that the opaque meshes
        // leave open.
        glClear(GL_DEPTH_BUFFER_BIT);
        break;
      }
      Vec3 c = Rgb(sky.cleared > 0 ? settings.SkyColor : settings.GroundColor);
      glClearColor(c.x, c.y, c.z, 1);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      break;
    }
    case CameraClearFlags::DepthOnly: glClear(GL_DEPTH_BUFFER_BIT); break;
    case CameraClearFlags::Nothing: break;
  }
  glm::mat4 viewProjection = camera.ViewProjection();
  Vec3 eye = camera.gameObject().Position();

  // --- opaque meshes, one instanced draw per mesh ---
  // Levels of detail by the pixels actually drawn.
  PlanView planView = ViewOf(camera, quality.fadeDistanceScale);
  // At a vertical scale of 0.75 a mesh that would be 80 pixels across counts as 60, so it may take
  // a coarser level than at full size.
  planView.pixelsPerUnit *= scale.y;
  planView.smallestRadiusPixels = quality.smallestRadiusPixels;  // an eye or a button far away
  // Blob shadows stand in only when no shadow map was drawn, so a mesh does not get both.
  const bool blobShadows = !shadowed && quality.blobShadows && sun && sun->CastShadows &&
                           sun->ShadowStrength > 0 && !camera.TargetTexture() &&
                           !camera.Orthographic;
  if (blobShadows) planView.blobReach = std::min(quality.shadowDistance, camera.FarClipPlane);
  const double planStarted = ThreadCpuMs();
  DrawPlan plan = PlanMeshes(world, planView);
  UploadInstances(plan);
  stats.planMs += ThreadCpuMs() - planStarted;

  Vec3 ambientSky = Rgb(settings.AmbientColor);
  // Without hemisphere ambient both ends get the same colour, which makes the ambient light even
  // from all sides.
  Vec3 ambientGround =
      settings.HemisphereAmbient ? Rgb(settings.AmbientGroundColor) : Rgb(settings.AmbientColor);
  Vec3 fogColor = Rgb(settings.FogColor);
  const Vec4 fogTerms = settings.FogTerms();
  const Vec4 fogAxis(camera.gameObject().Forward(), camera.Orthographic ? 1.0f : 0.0f);
  // The shadow map stays on unit 1, where uShadowMap is pointed below; unit 0 is made active again
  // because the sprite and effect textures are bound there.
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, shadowed ? shadowTexture : 0);
  glActiveTexture(GL_TEXTURE0);
  const float shadowEnd = std::min(quality.shadowDistance, camera.FarClipPlane);
  int tapIndex = 0;
  for (int t = 0; t < 4 && shadowed; ++t)
    if (kShadowTapCounts[t] == quality.shadowTaps) tapIndex = t;
  const int surface = (quality.grain ? kLitGrain : 0) | (quality.specular ? kLitSpecular : 0);
  const bool grain = quality.grain;
  // The programs this camera may use: each form with the quality's taps, and without any.
  std::vector<const LitProgram*> used;
  // Uniforms belong to a program, so each one that programFor can return has to be given this
  // camera's values. Entry 0 is not added twice when the quality itself uses it.
  for (auto& forms : lit) {
    used.push_back(&forms[tapIndex][surface]);
    if (tapIndex != 0) used.push_back(&forms[0][surface]);
  }
  for (const LitProgram* program : used) {
    const LitProgram& p = *program;
    glUseProgram(p.id);
    glUniformMatrix4fv(p.viewProjection, 1, GL_FALSE, &viewProjection[0][0]);
    glUniform3fv(p.eye, 1, &eye.x);
    glUniform3fv(p.ambientSky, 1, &ambientSky.x);
    glUniform3fv(p.ambientGround, 1, &ambientGround.x);
    glUniform1i(p.lightCount, count);
    glUniform3fv(p.lightDirection, kMaxDirectionalLights, &directions[0].x);
    glUniform3fv(p.lightColor, kMaxDirectionalLights, &colors[0].x);
    glUniform3fv(p.fogColor, 1, &fogColor.x);
    glUniform4fv(p.fogTerms, 1, &fogTerms.x);
    glUniform4fv(p.fogAxis, 1, &fogAxis.x);
    glUniform1i(p.shadowMap, 1);
    glUniformMatrix4fv(p.shadowMatrix, 1, GL_FALSE, &shadow.toMap[0][0]);
    glUniform4f(p.shadow, float(kShadowTapCounts[tapIndex]), shadow.texel,
                shadow.texelMetres * 1.5f, sun ? Clamp01(sun->ShadowStrength) : 0.0f);
    glUniform2f(p.shadowFade, shadowEnd * 0.8f, shadowEnd);
  }
  GLuint current = lit[int(LitShading::PerPixel)][tapIndex][surface].id;

  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CCW);
  glDisable(GL_BLEND);
  std::size_t first = 0;
  // Must pick only among the programs collected in `used`; any other would draw with the values of
  // an earlier camera, or with none.
  auto programFor = [&](const MeshBatch& b) {
    // Meshes a few pixels across (level of detail 2 and up) show no shadow one could see on
    // them, and their vertices are shaded on the thread that plans the frame. Those wholly
    // past the shadows' reach (far terrain chunks, a distant wood) have none to show.
    int taps = b.lod >= 2 || b.nearest >= shadowEnd ? 0 : tapIndex;
    return lit[int(ShadingFor(b, quality.perPixelLight, taps != 0, grain))][taps][surface].id;
  };
  auto useLit = [&](const MeshBatch& b) {
    GLuint program = programFor(b);
    if (program != current) glUseProgram(current = program);
  };
  for (std::size_t i = 0; i < plan.opaque.size();) {
    const MeshBatch& b = plan.opaque[i];
    useLit(b);
    GpuMesh& mesh = MeshFor(b);
    // A terrain's chunks that follow each other in its index buffer (neighbours in a row of
    // one level) and take the same program go in one call: each call costs the rasteriser's
    // thread a fixed price, whatever it draws. Their instances are the terrain's one.
    std::size_t next = i + 1;
    int parts = 1;
    // Three chunks with parts 4, 5 and 6 in a row end the loop with `parts` at 3 and are drawn as
    // one call from part 4. A gap in the numbers, another mesh or another program ends the run.
    while (b.part >= 0 && next < plan.opaque.size() && plan.opaque[next].mesh == b.mesh &&
           plan.opaque[next].part == b.part + parts && programFor(plan.opaque[next]) == current)
      ++parts, ++next;
    DrawInstances(mesh, first, b.instances.size(), b.part, parts);
    // The call used only the first batch's instances, but UploadInstances packed those of each
    // merged batch, so all of them are counted past.
    for (; i < next; ++i) first += plan.opaque[i].instances.size();
  }

  // --- the sky behind everything drawn so far ---
  if (camera.ClearFlags == CameraClearFlags::Skybox) {
    glUseProgram(skyProgram);
    glUniform3fv(glGetUniformLocation(skyProgram, "uForward"), 1, &sky.forward.x);
    glUniform3fv(glGetUniformLocation(skyProgram, "uRight"), 1, &sky.right.x);
    glUniform3fv(glGetUniformLocation(skyProgram, "uUp"), 1, &sky.up.x);
    Vec3 top = Rgb(settings.SkyColor), horizon = Rgb(settings.HorizonColor),
         ground = Rgb(settings.GroundColor);
    glUniform3fv(glGetUniformLocation(skyProgram, "uSky"), 1, &top.x);
    glUniform3fv(glGetUniformLocation(skyProgram, "uHorizon"), 1, &horizon.x);
    glUniform3fv(glGetUniformLocation(skyProgram, "uGround"), 1, &ground.x);
    glUniform2f(glGetUniformLocation(skyProgram, "uEdges"), kSkyTopEdge, kSkyGroundEdge);
    glUniform1f(glGetUniformLocation(skyProgram, "uCleared"), float(sky.cleared));
    // The depth buffer was cleared to 1, the farthest value, and a strict comparison would reject
    // a sky drawn at that depth. Drawn after the opaque meshes, the sky is shaded only where they
    // left gaps.
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glBindVertexArray(emptyVao);
    glDrawArrays(GL_TRIANGLES, 0, kSkyVertices);
    ++stats.drawCalls;
    glDepthFunc(GL_LESS);
    // A light's forward is the way it shines, so the negated direction points towards the sun.
    if (sun) DrawSkyDecor(settings, camera, -directions[0], colors[0], viewProjection, world);
  }

  // --- blob shadows on the ground, where the quality draws no shadow map ---
  if (blobShadows) {
    std::vector<EffectBatch> blobs(1);
    blobs[0] =
        BuildBlobShadows(world, plan, camera, {directions[0], sun->ShadowStrength, shadowEnd});
    if (!blobs[0].indices.empty()) {
      DrawEffectBatches(blobs, viewProjection, world);
      // DrawEffectBatches leaves blending on, depth writes off and perhaps a depth offset; the
      // passes after this one must not inherit them.
      glDisable(GL_POLYGON_OFFSET_FILL);
      glDepthMask(GL_TRUE);
      glDisable(GL_BLEND);
    }
  }

  // --- transparent meshes, farthest first ---
  if (!plan.transparent.empty()) {
    // The sky and blob passes may have bound another program since. No program has the id 0, so
    // the first useLit is sure to bind one.
    current = 0;
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    // Alpha has factors of its own so that the target gathers coverage: 0.5 over 0.5 gives 0.5 +
    // 0.5 * 0.5 = 0.75. Using the colour factors would give 0.5.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Depth is tested but not written, so transparent surfaces do not hide one another, and the
    // order from far to near decides the blend.
    glDepthMask(GL_FALSE);
    glEnable(GL_CULL_FACE);
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer);
    for (const MeshBatch& b : plan.transparent) {
      useLit(b);
      DrawInstances(MeshFor(b), first, b.instances.size());
      // Goes on from where the opaque loop stopped, matching the order in the instance buffer.
      first += b.instances.size();
    }
  }

  DrawEffects(world, camera, viewProjection);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glBindVertexArray(0);
}

// Builds the decor at 0.9 of the far plane's distance, so that it is not clipped away, and blends
// it over the sky. The depth comparison is put back to GL_LESS for the passes that follow;
// blending and the depth mask are left as DrawEffectBatches sets them.
void GpuRenderer::DrawSkyDecor(const RenderSettings& settings, const Camera& camera,
                               const Vec3& sun, const Vec3& sunColor,
                               const glm::mat4& viewProjection, World& world) {
  const GameObject& eye = camera.gameObject();
  std::vector<EffectBatch> batches = BuildSkyDecor(settings, eye.Position(), eye.Right(), eye.Up(),
                                                   sun, sunColor, camera.FarClipPlane * 0.9f);
  if (batches.empty()) return;
  glDepthFunc(GL_LEQUAL);
  DrawEffectBatches(batches, viewProjection, world);
  glDepthFunc(GL_LESS);
}

// Adds one quad per visible glyph to the batch. The text is parsed into coloured runs, split into
// lines and measured, all in font pixels; only the finished corners are scaled to world units and
// moved by the object's transform.
void GpuRenderer::AppendText(EffectBatch& batch, const TextMesh& text) {
  if (text.Text.empty() || text.CharacterSize <= 0) return;
  float size = float(std::clamp(text.FontSize, 4, 200));
  ImFont* font = ui_backend::FindFont({}, false, size);
  // Glyph metrics come in font pixels at the baked size; a line is CharacterSize world units.
  float unit = text.CharacterSize / font->FontSize;
  TextStyle style{text.Color, font->FontSize, false, false};
  auto runs = ParseRichText(text.Text, style, text.RichText);
  // Lines of runs, measured.
  struct Piece {
    std::string text;
    Color color;
  };
  // Starts with one line, so a run can be added to lines.back() at once. A run that does not begin
  // on a new line carries on the line of the run before it.
  std::vector<std::vector<Piece>> lines(1);
  for (auto& run : runs) {
    std::size_t start = 0;
    // The equal case ends the walk after a trailing newline: the rest is empty and no piece is
    // added, but the blank line stays and counts towards the height. "a\n\nb" gives three lines.
    while (start <= run.text.size()) {
      std::size_t nl = run.text.find('\n', start);
      std::string part =
          run.text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
      if (!part.empty()) lines.back().push_back({part, run.color});
      if (nl == std::string::npos) break;
      lines.emplace_back();
      start = nl + 1;
    }
  }
  auto widthOf = [&](const std::vector<Piece>& line) {
    float w = 0;
    // The huge width and the wrap width of 0 keep ImGui from clipping or wrapping, so the full
    // advance of each piece is measured.
    for (auto& p : line) w += font->CalcTextSizeA(font->FontSize, 1e9f, 0, p.text.c_str()).x;
    return w;
  };
  float widest = 0;
  for (auto& line : lines) widest = std::max(widest, widthOf(line));
  float lineHeight = font->FontSize * text.LineSpacing;
  float total = lineHeight * float(lines.size());
  // Reads the anchor as row * 3 + column, so the enum's order matters: 4 gives column 1 and row 1,
  // the block centred on the object.
  int column = int(text.Anchor) % 3, row = int(text.Anchor) / 3;
  // Block origin (top-left) relative to the anchor point, in font pixels, y up.
  float left = column == 0 ? 0 : column == 1 ? -widest * 0.5f : -widest;
  float top = row == 0 ? 0 : row == 1 ? total * 0.5f : total;
  const GameObject& o = text.gameObject();
  for (std::size_t li = 0; li < lines.size(); ++li) {
    float lineWidth = widthOf(lines[li]);
    // Aligns each line within the widest one. With a widest line of 100 pixels, one of 60 starts
    // at 0, 20 or 40 for left, centre or right.
    float x = left + (text.Alignment == TextAlignment::Left     ? 0
                      : text.Alignment == TextAlignment::Center ? (widest - lineWidth) * 0.5f
                                                                : widest - lineWidth);
    float lineTop = top - lineHeight * float(li);
    for (auto& piece : lines[li]) {
      Vec4 c{piece.color.r, piece.color.g, piece.color.b, piece.color.a};
      for (std::size_t i = 0; i < piece.text.size();) {
        uint32_t cp;
        i = utf8::Decode(piece.text, i, cp);
        // Code points above 0xFFFF are swapped for the replacement character U+FFFD, as they would
        // be cut to a wrong character where ImWchar has 16 bits.
        const ImFontGlyph* g = font->FindGlyph(ImWchar(cp <= 0xFFFF ? cp : 0xFFFD));
        if (!g) continue;
        // Glyphs without a picture, such as a space, add no quad but still move the pen on below.
        if (g->Visible) {
          // ImGui glyph boxes are y-down from the line top.
          Vec3 a = o.TransformPoint({(x + g->X0) * unit, (lineTop - g->Y1) * unit, 0});
          Vec3 b = o.TransformPoint({(x + g->X1) * unit, (lineTop - g->Y1) * unit, 0});
          Vec3 cc = o.TransformPoint({(x + g->X1) * unit, (lineTop - g->Y0) * unit, 0});
          Vec3 d = o.TransformPoint({(x + g->X0) * unit, (lineTop - g->Y0) * unit, 0});
          // The first corner is the glyph's lower left, and ImGui's Y1 and V1 belong to the lower
          // edge, so the two v coordinates go in swapped. Otherwise each letter would stand on its
          // head.
          batch.Quad(a, b, cc, d, c, c, c, c, {g->U0, g->V1}, {g->U1, g->V0});
        }
        x += g->AdvanceX;
      }
    }
  }
}

// Expects DrawEffectBatches to have bound the program and effectVao and turned blending on:
// binding the element buffer here changes whichever vertex array is bound.
void GpuRenderer::DrawEffectBatch(const EffectBatch& b, World& world) {
  // Stays in place for untextured batches and for sprites that cannot be loaded.
  GLuint texture = whiteTexture;
  switch (b.texture) {
    case EffectBatch::Texture::None: break;
    case EffectBatch::Texture::SoftDot: texture = dotTexture; break;
    case EffectBatch::Texture::Font: texture = fontTexture; break;
    case EffectBatch::Texture::Sprite:
      if (const Sprite* s = SpriteNamed(b.sprite, world.Content().Directory()))
        texture = s->texture;
      break;
  }
  glBindTexture(GL_TEXTURE_2D, texture);
  // Additive batches add their light and leave the target's alpha as it was; the others blend over
  // the picture and gather coverage as transparent meshes do.
  if (b.additive)
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
  else
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  if (b.onGround) {
    glEnable(GL_POLYGON_OFFSET_FILL);
    // Negative values pull the mark towards the eye in the depth test only, so that it wins over
    // the ground it lies on instead of flickering through it.
    glPolygonOffset(-1, -4);
  } else {
    glDisable(GL_POLYGON_OFFSET_FILL);
  }
  glBindBuffer(GL_ARRAY_BUFFER, effectVbo);
  // Gives the buffer new storage for each batch, so a draw still waiting on the earlier contents
  // is not disturbed.
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(b.vertices.size() * sizeof(EffectVertex)),
               b.vertices.data(), GL_STREAM_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, effectEbo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(b.indices.size() * sizeof(uint32_t)),
               b.indices.data(), GL_STREAM_DRAW);
  glDrawElements(GL_TRIANGLES, GLsizei(b.indices.size()), GL_UNSIGNED_INT, nullptr);
  ++stats.drawCalls;
}

// Draws the world's effects, with all 3D text this camera sees gathered in one batch. That batch
// goes last, so text blends over the other effects, and the font costs a single draw call.
void GpuRenderer::DrawEffects(World& world, const Camera& camera, const glm::mat4& viewProjection) {
  std::vector<EffectBatch> batches = BuildEffectGeometry(world, camera);
  EffectBatch text;
  text.texture = EffectBatch::Texture::Font;
  for (TextMesh* t : RenderScene::Of(world).texts.Items())
    if (t->gameObject().ActiveInHierarchy() && camera.SeesLayer(t->gameObject().layer))
      AppendText(text, *t);
  if (!text.indices.empty()) batches.push_back(std::move(text));
  if (batches.empty()) return;
  DrawEffectBatches(batches, viewProjection, world);
  // The last batch may have been a ground mark, whose depth offset would otherwise stay on for
  // later draws.
  glDisable(GL_POLYGON_OFFSET_FILL);
}

// Draws the batches in the order given, since blending depends on it. Depth writes are left off,
// blending on and the depth offset as the last batch set it; callers put back what their next pass
// needs.
void GpuRenderer::DrawEffectBatches(const std::vector<EffectBatch>& batches,
                                    const glm::mat4& viewProjection, World& world) {
  glUseProgram(effectProgram);
  glUniformMatrix4fv(glGetUniformLocation(effectProgram, "uViewProjection"), 1, GL_FALSE,
                     &viewProjection[0][0]);
  glUniform1i(glGetUniformLocation(effectProgram, "uTexture"), 0);
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(effectVao);
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  // Effects are flat pieces with no inside, so both faces are drawn; a label or mark does not
  // vanish when seen from its other side.
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  for (const EffectBatch& b : batches) DrawEffectBatch(b, world);
}

}  // namespace kelto::gl
