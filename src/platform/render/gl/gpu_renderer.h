#pragma once
// Draws a world's cameras with OpenGL: instanced lit meshes, the sky, transparent meshes,
// effects and 3D text. Owns every GPU object (meshes, textures, render targets) and keeps them
// across frames. Needs a current GL 3.3 context.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/render/camera.h"
#include "platform/render/effects.h"
#include "platform/render/gl/gl.h"
#include "platform/render/gl/shaders.h"
#include "platform/render/lighting.h"
#include "platform/render/meshes.h"
#include "platform/render/render_scene.h"

namespace kelto {
class World;
}

namespace kelto::gl {

class GpuRenderer {
 public:
  GpuRenderer() = default;
  ~GpuRenderer();
  GpuRenderer(const GpuRenderer&) = delete;
  GpuRenderer& operator=(const GpuRenderer&) = delete;

  // False with a message when the shaders do not build.
  bool Init(std::string& error);
  // Draws every enabled camera of the world, in depth order, into the window's framebuffer of
  // `width` x `height` pixels or into its render texture.
  void RenderWorld(World& world, int width, int height);

  // The GL texture behind a renderer texture id (0 when not made yet), and a sprite's.
  GLuint TextureOf(UiTextureId id) const;
  struct Sprite {
    GLuint texture = 0;
    int width = 0, height = 0;
  };
  const Sprite* SpriteNamed(const std::string& name, const std::filesystem::path& contentDirectory);

  struct Stats {
    int drawCalls = 0;
    int instances = 0;
    int64_t triangles = 0;
    int cameras = 0;
    int shadowCasters = 0;  // instances drawn into the shadow map
    // CPU time of the calling thread (milliseconds): planning the views and packing their
    // instances, and issuing the draws (a software rasteriser shades vertices and sets up
    // triangles there; its threads fill the pixels).
    double planMs = 0;
    double drawMs = 0;
  };
  const Stats& LastStats() const { return stats; }

 private:
  struct GpuMesh {
    GLuint vao = 0, vbo = 0, ebo = 0;
    GLsizei indices = 0;
    std::vector<MeshData::Part> parts;
    int64_t lastUsed = 0;
  };
  struct Target {
    std::weak_ptr<RenderTexture> texture;
    GLuint fbo = 0, color = 0, depth = 0;
    int width = 0, height = 0;
  };

  GpuMesh& MeshFor(const MeshBatch& batch);
  GpuMesh Upload(const MeshData& data);
  // `count` instances from `first` of the whole mesh, or of `parts` parts from `part` on
  // (which lie one after the other in its index buffer).
  void DrawInstances(GpuMesh& mesh, std::size_t first, std::size_t count, int part = -1,
                     int parts = 1);
  Target* TargetFor(const std::shared_ptr<RenderTexture>& texture);
  // `scale` maps window pixels to those of `windowFbo`, where cameras drawing to the window
  // draw (the window's own framebuffer at 1, else the smaller view stretched over it).
  void RenderCamera(World& world, const Camera& camera, GLuint windowFbo, Vec2 scale);
  // The framebuffer of the 3D view drawn below the window's resolution (0: drawn at full).
  GLuint ScaledView(int width, int height, float scale);
  // Draws the sun's shadow map for a camera's view; false when the view has no shadows.
  struct ShadowView {
    glm::mat4 toMap{1.0f};  // world to map coordinates (0..1)
    float texel = 0;        // one texel in map units
    float texelMetres = 0;  // and in metres
  };
  bool RenderShadowMap(World& world, const Camera& camera, const Vec3& sunDirection,
                       ShadowView& out);
  void UploadInstances(const DrawPlan& plan);
  void DrawSkyDecor(const RenderSettings& settings, const Camera& camera, const Vec3& sun,
                    const Vec3& sunColor, const glm::mat4& viewProjection, World& world);
  void DrawEffects(World& world, const Camera& camera, const glm::mat4& viewProjection);
  void AppendText(EffectBatch& batch, const TextMesh& text);
  // Draws effect batches blended over the scene, depth-tested without writing depth.
  void DrawEffectBatches(const std::vector<EffectBatch>& batches, const glm::mat4& viewProjection,
                         World& world);
  void DrawEffectBatch(const EffectBatch& batch, World& world);
  void Forget();

  // The lit program in each of its forms (by LitShading, then by the index of its shadow
  // taps in kShadowTapCounts, then by its surface's extras, kLitGrain and kLitSpecular), with
  // its uniforms.
  struct LitProgram {
    GLuint id = 0;
    GLint viewProjection = -1, eye = -1, ambientSky = -1, ambientGround = -1, lightCount = -1,
          lightDirection = -1, lightColor = -1, fogColor = -1, fogTerms = -1, fogAxis = -1,
          shadowMap = -1, shadowMatrix = -1, shadow = -1, shadowFade = -1;
  };
  LitProgram lit[3][4][kLitSurfaces];
  GLuint shadowProgram = 0;
  GLint shadowViewProjection = -1;
  GLuint shadowFbo = 0, shadowTexture = 0;
  int shadowSize = 0;
  // What the shadow map holds: drawn for which camera, in which frame, at what size, served
  // again how many times since, around which centre.
  struct ShadowDrawn {
    ObjectId camera{};
    int64_t frame = -2;
    int size = 0;
    int reuses = 0;
    Vec3 centre{0, 0, 0};
    ShadowView view;
  };
  ShadowDrawn lastShadow;
  GLuint skyProgram = 0, effectProgram = 0, stretchProgram = 0;
  GLuint emptyVao = 0;
  GLuint instanceBuffer = 0;
  std::size_t instanceCapacity = 0;
  GLuint effectVao = 0, effectVbo = 0, effectEbo = 0;
  GLuint whiteTexture = 0, dotTexture = 0, fontTexture = 0;
  std::map<MeshKey, GpuMesh> meshes;
  std::map<UiTextureId, Target> targets;
  Target scaledView;              // the window's cameras below full resolution
  bool scaledViewBroken = false;  // the driver refused it: drawn at full resolution
  std::map<std::string, Sprite, std::less<>> sprites;
  std::vector<std::string> missingSprites;
  int64_t frame = 0;
  int64_t unflushedTriangles = 0;  // drawn since the last glFlush
  Stats stats;
};

}  // namespace kelto::gl
