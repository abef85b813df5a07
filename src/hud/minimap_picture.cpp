#include "hud/minimap_picture.h"

#include <algorithm>
#include <map>
#include <string>

#include "core/level_manager.h"
#include "platform/engine/world.h"
#include "platform/physics/physics.h"
#include "platform/render/camera.h"
#include "platform/render/window.h"

namespace kelto {

namespace {

// Pixels along each edge of a level's picture.
constexpr int kPictureSize = 512;
// The camera stands this far above the highest point a grid of downward rays meets over the
// level (hills, roofs, treetops), and sees this far down: it keeps close to the ground, since
// the scene's distance fog counts from the view's plane.
constexpr float kAboveTop = 10;
constexpr float kCameraDepth = 300;
constexpr int kProbes = 12;           // rays along each side of the level
constexpr float kProbeHeight = 1000;  // where they start
// The sea's colour where the view reaches past the level's ground.
constexpr Color kSea{0.137f, 0.314f, 0.431f, 1};

struct MinimapPictures {
  std::map<std::string, std::shared_ptr<RenderTexture>, std::less<>> byLevel;
};

// Removes the picture's camera once it has drawn (two frames on: made during a frame's hooks,
// it draws in that frame's render step and the next).
class MinimapPictureCamera : public Component {
  KELTO_COMPONENT(MinimapPictureCamera, Component)
 public:
  int64_t madeAt = 0;
  void OnLateFrame() override {
    if (GetWorld().time.frameCount > madeAt + 1) GetWorld().Destroy(&gameObject());
  }
};

float HighestPoint(float size) {
  float top = 0;
  for (int i = 0; i <= kProbes; ++i)
    for (int j = 0; j <= kProbes; ++j) {
      Vec3 from{size * (float(i) / kProbes - 0.5f), kProbeHeight,
                size * (float(j) / kProbes - 0.5f)};
      if (auto hit = Physics::Raycast(from, Vec3(0, -1, 0), 2 * kProbeHeight, kAllLayers,
                                      QueryTriggers::Ignore))
        top = std::max(top, hit->point.y);
    }
  return top;
}

}  // namespace

std::shared_ptr<RenderTexture> MinimapPicture(World& world, const LevelPreset& level) {
  if (!GameWindow::DrawsWorld(world)) return nullptr;
  auto& pictures = world.Local<MinimapPictures>().byLevel;
  if (auto it = pictures.find(level.LevelName); it != pictures.end()) return it->second;
  auto picture = RenderTexture::Create(kPictureSize, kPictureSize, 24);
  GameObject* rig = world.CreateObject("Minimap picture camera");
  rig->SetPosition({0, HighestPoint(level.MinimapSize) + kAboveTop, 0});
  rig->SetRotation(LookRotation(Vec3(0, -1, 0), Vec3(0, 0, 1)));
  auto* camera = rig->AddComponent<Camera>();
  camera->Orthographic = true;
  camera->OrthographicSize = level.MinimapSize / 2;
  camera->NearClipPlane = 1;
  camera->FarClipPlane = kCameraDepth;
  camera->ClearFlags = CameraClearFlags::SolidColor;
  camera->BackgroundColor = kSea;
  camera->Depth = -100;  // before the player's view, which it does not touch
  camera->SetTargetTexture(picture);
  rig->AddComponent<MinimapPictureCamera>()->madeAt = world.time.frameCount;
  pictures.emplace(level.LevelName, picture);
  return picture;
}

}  // namespace kelto
