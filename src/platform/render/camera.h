#pragma once
// Cameras and render textures.
//
// A Camera looks along its object's forward (+z) with up its object's up. Cameras draw in
// Depth order (lower first, so a higher one draws over it), into the screen rectangle
// ViewportPosition / ViewportSize (fractions of the screen, from the bottom-left) or into a
// RenderTexture. ClearFlags: Skybox (the sky gradient of RenderSettings), SolidColor
// (BackgroundColor), DepthOnly (keeps the colour of earlier cameras) or Nothing. Objects on
// layers outside CullingMask (a bit per layer) are not drawn. The main camera is the first
// enabled camera on an object tagged "MainCamera".
//
// The projections below are plain math and work headless (the screen then has its default
// size). Screen points are pixels from the bottom-left; viewport points are 0..1 with z the
// distance in front of the camera.
#include <cstdint>
#include <glm/mat4x4.hpp>
#include <memory>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/render/render_scene.h"
#include "platform/ui/draw_list.h"

namespace kelto {

// A picture a camera renders into, for an Image to show (the minimap, character previews).
// Made and owned by game code; the renderer makes its GPU side on first use.
class RenderTexture {
 public:
  // Width and height are clamped to 1..4096; depth is 0, 16 or 24 bits.
  static std::shared_ptr<RenderTexture> Create(int width, int height, int depthBits = 16);
  int Width() const { return width; }
  int Height() const { return height; }
  int DepthBits() const { return depthBits; }
  // The id an Image shows it by (Image::SetTexture).
  UiTextureId UiTexture() const { return id; }

 private:
  RenderTexture() = default;
  int width = 256, height = 256, depthBits = 16;
  UiTextureId id = 0;
};

struct ViewRay {
  Vec3 origin{0, 0, 0};
  Vec3 direction{0, 0, 1};
  Vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

enum class CameraClearFlags { Skybox, SolidColor, DepthOnly, Nothing };
template <>
struct EnumNames<CameraClearFlags> {
  static constexpr std::pair<std::string_view, CameraClearFlags> values[] = {
      {"Skybox", CameraClearFlags::Skybox},
      {"SolidColor", CameraClearFlags::SolidColor},
      {"DepthOnly", CameraClearFlags::DepthOnly},
      {"Nothing", CameraClearFlags::Nothing}};
};

class Camera : public Component {
  KELTO_COMPONENT(Camera, Component)
 public:
  static void Describe(TypeBuilder<Camera>& type);

  float FieldOfView = 60;  // vertical, degrees
  float NearClipPlane = 0.3f;
  float FarClipPlane = 1000;
  Vec2 ViewportPosition{0, 0};
  Vec2 ViewportSize{1, 1};
  float Depth = 0;
  CameraClearFlags ClearFlags = CameraClearFlags::Skybox;
  kelto::Color BackgroundColor{0.19f, 0.30f, 0.47f, 1};
  bool Orthographic = false;
  float OrthographicSize = 5;  // half the view's height in world units
  int CullingMask = -1;

  // The main camera of the current world, or null.
  static Camera* Main();
  // Every enabled camera of a world, in drawing order.
  static std::vector<Camera*> AllCameras(World& world);

  void SetTargetTexture(std::shared_ptr<RenderTexture> texture) { target = std::move(texture); }
  const std::shared_ptr<RenderTexture>& TargetTexture() const { return target; }

  // The pixel rectangle drawn into (of the screen or the target texture).
  UiRect PixelRect() const;
  float Aspect() const;
  glm::mat4 ViewMatrix() const;
  glm::mat4 ProjectionMatrix() const;
  glm::mat4 ViewProjection() const { return ProjectionMatrix() * ViewMatrix(); }
  bool SeesLayer(int layer) const { return (uint32_t(CullingMask) >> (layer & 31)) & 1u; }

  Vec3 WorldToViewportPoint(const Vec3& world) const;
  Vec3 WorldToScreenPoint(const Vec3& world) const;
  // A viewport point (x, y) at distance z in front of the camera, in the world.
  Vec3 ViewportToWorldPoint(const Vec3& viewport) const;
  Vec3 ScreenToWorldPoint(const Vec3& screen) const;
  ViewRay ViewportPointToRay(Vec2 viewport) const;
  ViewRay ScreenPointToRay(Vec2 screen) const;

  void OnEnable() override;
  void OnDisable() override;

  int renderSlot = -1;

 private:
  Vec2 TargetSize() const;
  std::shared_ptr<RenderTexture> target;
};

}  // namespace kelto
