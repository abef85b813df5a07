/*
 * Describes how a camera sees the world, and converts points between world, viewport and screen
 * space. Nothing is cached: each call works from the object's current pose, the public fields and
 * the target size, so changes take effect at once. PixelRect sets the aspect, which shapes both
 * the projection matrix and the inverse conversions. The screen functions only rescale pixels to
 * or from that rectangle and leave the rest to their viewport counterparts. Enabled cameras sit in
 * the RenderScene list, from which AllCameras and Main pick.
 */
#include "platform/render/camera.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/engine/game_object.h"
#include "platform/engine/screen.h"
#include "platform/engine/world.h"

namespace kelto {

// Ids come from an atomic counter starting at 1, so textures made on different threads get
// distinct ids and 0 stays the value of an unset one.
std::shared_ptr<RenderTexture> RenderTexture::Create(int width, int height, int depthBits) {
  static std::atomic<UiTextureId> nextId{1};
  std::shared_ptr<RenderTexture> texture(new RenderTexture());
  texture->width = std::clamp(width, 1, 4096);
  texture->height = std::clamp(height, 1, 4096);
  // Rounds up to a supported depth: 1..16 gives 16, and anything above gives 24, even 32.
  texture->depthBits = depthBits <= 0 ? 0 : depthBits <= 16 ? 16 : 24;
  texture->id = nextId++;
  return texture;
}

void Camera::Describe(TypeBuilder<Camera>& type) {
  type.Field("FieldOfView", &Camera::FieldOfView)
      .Field("NearClipPlane", &Camera::NearClipPlane)
      .Field("FarClipPlane", &Camera::FarClipPlane)
      .Field("ViewportPosition", &Camera::ViewportPosition)
      .Field("ViewportSize", &Camera::ViewportSize)
      .Field("Depth", &Camera::Depth)
      .Field("ClearFlags", &Camera::ClearFlags)
      .Field("BackgroundColor", &Camera::BackgroundColor)
      .Field("Orthographic", &Camera::Orthographic)
      .Field("OrthographicSize", &Camera::OrthographicSize)
      .Field("CullingMask", &Camera::CullingMask);
}

void Camera::OnEnable() {
  RenderScene::Of(GetWorld()).cameras.Add(this, renderSlot);
}

void Camera::OnDisable() {
  RenderScene::Of(GetWorld()).cameras.Remove(renderSlot);
}

std::vector<Camera*> Camera::AllCameras(World& world) {
  std::vector<Camera*> cameras;
  for (Camera* c : RenderScene::Of(world).cameras.Items())
    if (c->gameObject().ActiveInHierarchy()) cameras.push_back(c);
  // std::sort is not stable, so equal depths are ordered by id index to keep the drawing order the
  // same from frame to frame.
  std::sort(cameras.begin(), cameras.end(), [](Camera* a, Camera* b) {
    if (a->Depth != b->Depth) return a->Depth < b->Depth;
    return a->Id().index < b->Id().index;
  });
  return cameras;
}

// With several tagged cameras the first in drawing order wins, that is the one with the lowest
// Depth.
Camera* Camera::Main() {
  World* world = World::CurrentOrNull();
  if (!world) return nullptr;
  for (Camera* c : AllCameras(*world))
    if (c->gameObject().CompareTag("MainCamera")) return c;
  return nullptr;
}

Vec2 Camera::TargetSize() const {
  if (target) return {float(target->Width()), float(target->Height())};
  Screen screen = World::CurrentOrNull() ? Screen::Current() : Screen{};
  return {float(std::max(1, screen.width)), float(std::max(1, screen.height))};
}

UiRect Camera::PixelRect() const {
  Vec2 size = TargetSize();
  Vec2 lo = glm::clamp(ViewportPosition, Vec2(0), Vec2(1));
  // Clamps the far corner rather than the size, so a viewport hanging over the edge is cut off:
  // position 0.75 with size 0.5 on 800 pixels starts at 600 and is 200 wide.
  Vec2 hi = glm::clamp(ViewportPosition + ViewportSize, Vec2(0), Vec2(1));
  return {lo.x * size.x, lo.y * size.y, (hi.x - lo.x) * size.x, (hi.y - lo.y) * size.y};
}

float Camera::Aspect() const {
  UiRect r = PixelRect();
  return r.height > 0 ? r.width / r.height : 1.0f;
}

glm::mat4 Camera::ViewMatrix() const {
  const GameObject& o = gameObject();
  // The object's scale is left out on purpose of a rigid view: distances in view space stay in
  // world units.
  glm::mat4 world = glm::translate(glm::mat4(1.0f), o.Position()) * glm::mat4_cast(o.Rotation());
  return glm::inverse(world);
}

glm::mat4 Camera::ProjectionMatrix() const {
  // Near stays positive and far stays beyond it, as the projection divides by their difference.
  float nearPlane = std::max(1e-4f, NearClipPlane);
  float farPlane = std::max(nearPlane + 1e-3f, FarClipPlane);
  float aspect = Aspect();
  if (Orthographic) {
    float h = OrthographicSize;
    return glm::orthoLH_NO(-h * aspect, h * aspect, -h, h, nearPlane, farPlane);
  }
  return glm::perspectiveLH_NO(glm::radians(std::clamp(FieldOfView, 0.1f, 179.0f)), aspect,
                               nearPlane, farPlane);
}

Vec3 Camera::WorldToViewportPoint(const Vec3& p) const {
  glm::vec4 clip = ViewProjection() * glm::vec4(p, 1);
  float depth = (ViewMatrix() * glm::vec4(p, 1)).z;
  // In perspective w is 0 for a point level with the eye, which has no projection; the middle of
  // the view stands in for it.
  if (std::abs(clip.w) < 1e-12f) return {0.5f, 0.5f, depth};
  Vec3 ndc = Vec3(clip) / clip.w;
  return {(ndc.x + 1) * 0.5f, (ndc.y + 1) * 0.5f, depth};
}

Vec3 Camera::WorldToScreenPoint(const Vec3& p) const {
  Vec3 v = WorldToViewportPoint(p);
  UiRect r = PixelRect();
  return {r.x + v.x * r.width, r.y + v.y * r.height, v.z};
}

// Undoes the projection by hand at depth v.z. In perspective half the view's height there is
// tan(fov / 2) · z, about 5.77 at 60 degrees and 10 m. The field of view is clamped as in
// ProjectionMatrix, so that both agree.
Vec3 Camera::ViewportToWorldPoint(const Vec3& v) const {
  float aspect = Aspect();
  float nx = v.x * 2 - 1, ny = v.y * 2 - 1;
  Vec3 view;
  if (Orthographic) {
    view = {nx * OrthographicSize * aspect, ny * OrthographicSize, v.z};
  } else {
    float t = std::tan(glm::radians(std::clamp(FieldOfView, 0.1f, 179.0f)) * 0.5f);
    view = {nx * t * aspect * v.z, ny * t * v.z, v.z};
  }
  return Vec3(glm::inverse(ViewMatrix()) * glm::vec4(view, 1));
}

Vec3 Camera::ScreenToWorldPoint(const Vec3& s) const {
  UiRect r = PixelRect();
  Vec2 v{r.width > 0 ? (s.x - r.x) / r.width : 0.5f, r.height > 0 ? (s.y - r.y) / r.height : 0.5f};
  return ViewportToWorldPoint({v.x, v.y, s.z});
}

ViewRay Camera::ViewportPointToRay(Vec2 v) const {
  // Rays start on the near plane. Orthographic rays all run parallel to forward, while perspective
  // ones fan out from the eye through the point at depth 1.
  Vec3 nearPoint = ViewportToWorldPoint({v.x, v.y, NearClipPlane});
  Vec3 direction = Orthographic
                       ? gameObject().Forward()
                       : Normalized(ViewportToWorldPoint({v.x, v.y, 1}) - gameObject().Position());
  return {nearPoint, direction};
}

ViewRay Camera::ScreenPointToRay(Vec2 s) const {
  UiRect r = PixelRect();
  return ViewportPointToRay(
      {r.width > 0 ? (s.x - r.x) / r.width : 0.5f, r.height > 0 ? (s.y - r.y) / r.height : 0.5f});
}

}  // namespace kelto
