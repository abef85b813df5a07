#include "platform/render/window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "platform/engine/content.h"
#include "platform/engine/game_object.h"
#include "platform/engine/screen.h"
#include "platform/engine/world.h"
#include "platform/render/camera.h"
#include "platform/render/effects.h"
#include "platform/render/lighting.h"
#include "platform/render/mesh_renderer.h"
#include "platform/ui/graphic.h"
#include "platform/ui/gui.h"
#include "platform/ui/rect_transform.h"

namespace kelto {

// Draws a button and a label in the immediate-mode pass.
class HudProbe : public Component {
  KELTO_COMPONENT(HudProbe, Component)
 public:
  void OnGui() override {
    Gui::Button({500, 20, 120, 60}, "");
    Gui::SetFontSize(20);
    Gui::Label({510, 40, 100, 30}, "GUI");
  }
};

namespace {

// Screen pixels (y from the bottom) compared with a colour, channel by channel, in 0..255.
::testing::AssertionResult ColorNear(const Pixels& p, int x, int y, Color expected, int tolerance) {
  Color c = p.AtScreen(x, y);
  int dr = int(std::lround((c.r - expected.r) * 255)),
      dg = int(std::lround((c.g - expected.g) * 255)),
      db = int(std::lround((c.b - expected.b) * 255));
  if (std::abs(dr) <= tolerance && std::abs(dg) <= tolerance && std::abs(db) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "pixel (" << x << ", " << y << ") is " << int(c.r * 255) << " " << int(c.g * 255) << " "
         << int(c.b * 255) << ", expected " << int(expected.r * 255) << " " << int(expected.g * 255)
         << " " << int(expected.b * 255);
}

// Pixels in a screen rectangle brighter than `level` on every channel (text drawn in white).
int BrightPixels(const Pixels& p, UiRect r, float level) {
  int n = 0;
  for (int y = int(r.y); y < int(r.y + r.height); ++y)
    for (int x = int(r.x); x < int(r.x + r.width); ++x) {
      Color c = p.AtScreen(x, y);
      n += c.r > level && c.g > level && c.b > level;
    }
  return n;
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!GameWindow::DisplayAvailable()) GTEST_SKIP() << "no display; run under xvfb-run";
    std::vector<std::string> errors;
    world =
        std::make_unique<World>(ContentLibrary::Load(ContentLibrary::DefaultDirectory(), errors));
    scope = std::make_unique<World::Scope>(*world);
    std::string error;
    WindowOptions options;
    options.width = 640;
    options.height = 360;
    options.vsync = false;
    options.hidden = true;
    window = GameWindow::Open(*world, options, error);
    ASSERT_TRUE(window) << error;
  }
  void TearDown() override {
    window.reset();
    scope.reset();
    world.reset();
  }
  void Frame() {
    world->Frame(1.0f / 60);
    window->Present();
  }

  std::unique_ptr<World> world;
  std::unique_ptr<World::Scope> scope;
  std::unique_ptr<GameWindow> window;
};

TEST_F(WindowTest, ScreenshotShowsTheLitBoxTheLabelsAndTheWidgets) {
  ASSERT_EQ(window->Width(), 640);
  ASSERT_EQ(window->Height(), 360);
  GameObject* cameraObject = world->CreateObject("Main Camera");
  cameraObject->tag = "MainCamera";
  cameraObject->SetPosition({0, 0, -5});
  auto* camera = cameraObject->AddComponent<Camera>();
  camera->ClearFlags = CameraClearFlags::SolidColor;
  camera->BackgroundColor = {0.1f, 0.1f, 0.1f, 1};
  auto* settings = world->CreateObject("Lighting")->AddComponent<RenderSettings>();
  settings->AmbientColor = {0.2f, 0.2f, 0.2f, 1};
  // A light shining straight along the view: the box's front face takes all of it.
  auto* light = world->CreateObject("Sun")->AddComponent<Light>();
  light->Color = {1, 1, 1, 1};
  light->Intensity = 0.8f;

  GameObject* box = world->CreateObject("Box");
  box->SetLocalScale({2, 2, 2});
  auto* renderer = box->AddComponent<MeshRenderer>();
  renderer->Color = {0.8f, 0.2f, 0.2f, 1};
  renderer->Specular = 0;

  // A world label above the box, facing the camera.
  GameObject* label = world->CreateObject("Label");
  label->SetPosition({0, 1.6f, 0});
  auto* text = label->AddComponent<TextMesh>();
  text->Text = "KELTO";
  text->CharacterSize = 0.8f;
  text->FontSize = 48;

  // A widget panel in the top-left corner with a text in it.
  GameObject* canvas = world->CreateObject("Canvas");
  canvas->AddComponent<RectTransform>();
  canvas->AddComponent<Canvas>();
  GameObject* panel = world->CreateObject("Panel", canvas);
  auto* panelRect = panel->AddComponent<RectTransform>();
  panelRect->AnchorMin = panelRect->AnchorMax = panelRect->Pivot = {0, 1};
  panelRect->AnchoredPosition = {10, -10};
  panelRect->SizeDelta = {200, 80};
  panel->AddComponent<Image>()->Color = {0.1f, 0.3f, 0.9f, 1};
  GameObject* caption = world->CreateObject("Caption", panel);
  auto* captionRect = caption->AddComponent<RectTransform>();
  captionRect->AnchorMin = {0, 0};
  captionRect->AnchorMax = {1, 0.5f};
  captionRect->SizeDelta = {0, 0};
  auto* captionText = caption->AddComponent<Text>();
  captionText->Content = "Score <b>42</b>";
  captionText->FontSize = 28;
  captionText->Alignment = TextAnchor::MiddleCenter;

  // A minimap-style picture: a second camera renders a green ball into a texture that an
  // image shows in the bottom-right corner.
  auto texture = RenderTexture::Create(64, 64);
  GameObject* ball = world->CreateObject("Ball");
  ball->SetPosition({1000, 0, 5});
  auto* ballRenderer = ball->AddComponent<MeshRenderer>();
  ballRenderer->Mesh.name = "sphere";
  ballRenderer->Color = {0.1f, 0.9f, 0.2f, 1};
  ballRenderer->Unlit = true;
  ball->SetLocalScale({2, 2, 2});
  GameObject* mapCameraObject = world->CreateObject("Map Camera");
  mapCameraObject->SetPosition({1000, 0, 0});
  auto* mapCamera = mapCameraObject->AddComponent<Camera>();
  mapCamera->ClearFlags = CameraClearFlags::SolidColor;
  mapCamera->BackgroundColor = {0, 0, 0, 1};
  mapCamera->SetTargetTexture(texture);
  GameObject* map = world->CreateObject("Map", canvas);
  auto* mapRect = map->AddComponent<RectTransform>();
  mapRect->AnchorMin = mapRect->AnchorMax = mapRect->Pivot = {1, 0};
  mapRect->AnchoredPosition = {-10, 10};
  mapRect->SizeDelta = {100, 100};
  map->AddComponent<Image>()->SetTexture(texture->UiTexture());

  world->CreateObject("Hud")->AddComponent<HudProbe>();

  // The first frames settle ImGui and the render texture; capture the third.
  Frame();
  Frame();
  window->CaptureNextFrame();
  Frame();
  ASSERT_FALSE(window->LastCapture().Empty());

  // Through a PNG file and back, as `kelto play --screenshot` writes it.
  auto file = std::filesystem::temp_directory_path() / "kelto_window_test.png";
  std::string error;
  ASSERT_TRUE(WritePng(file, window->LastCapture(), error)) << error;
  Pixels shot;
  ASSERT_TRUE(ReadPng(file, shot, error)) << error;
  if (!std::getenv("KELTO_KEEP_SCREENSHOT")) std::filesystem::remove(file);
  ASSERT_EQ(shot.width, 640);
  ASSERT_EQ(shot.height, 360);

  // The box: colour × (ambient 0.2 + light 0.8) = its own colour, in the middle of the screen.
  EXPECT_TRUE(ColorNear(shot, 320, 180, {0.8f, 0.2f, 0.2f, 1}, 3));
  EXPECT_TRUE(ColorNear(shot, 300, 150, {0.8f, 0.2f, 0.2f, 1}, 3));
  // Beside it, the camera's background.
  EXPECT_TRUE(ColorNear(shot, 100, 180, {0.1f, 0.1f, 0.1f, 1}, 2));

  // The world label: white glyphs above the box (the box's top edge is at y 180 + 2 / 2 /
  // tan(30°) / 5 × 180 ≈ 242 on screen; the label's middle sits at 1.6 units up ≈ 280).
  int labelPixels = BrightPixels(shot, {220, 255, 200, 55}, 0.7f);
  EXPECT_GT(labelPixels, 150) << "text pixels where the label is";
  EXPECT_EQ(BrightPixels(shot, {220, 20, 200, 40}, 0.7f), 0) << "and none below the box";

  // The panel keeps its exact colour where no text is; its text adds white pixels.
  EXPECT_TRUE(ColorNear(shot, 15, 345, {0.1f, 0.3f, 0.9f, 1}, 1));
  EXPECT_TRUE(ColorNear(shot, 200, 300, {0.1f, 0.3f, 0.9f, 1}, 1));
  EXPECT_GT(BrightPixels(shot, {10, 270, 200, 40}, 0.85f), 60);

  // The render texture: green in the middle of the picture, black at its corner.
  EXPECT_TRUE(ColorNear(shot, 580, 60, {0.1f, 0.9f, 0.2f, 1}, 3));
  EXPECT_TRUE(ColorNear(shot, 532, 12, {0, 0, 0, 1}, 3));

  // The immediate-mode pass: a grey button (0.28 at 85% over the background) under its bright
  // label (GUI y runs down).
  EXPECT_TRUE(ColorNear(shot, 505, 360 - 25, {0.253f, 0.253f, 0.253f, 1}, 3));
  EXPECT_GT(BrightPixels(shot, {505, 360 - 75, 110, 45}, 0.8f), 20);
}

TEST_F(WindowTest, NearAndFarMeshesShowTheSameLightAndFog) {
  // Big on screen, a mesh is lit per pixel; small, per vertex. A flat face under a light
  // along the view shows colour × (ambient + light) under fog either way.
  GameObject* cameraObject = world->CreateObject("Main Camera");
  cameraObject->tag = "MainCamera";
  auto* camera = cameraObject->AddComponent<Camera>();
  camera->ClearFlags = CameraClearFlags::SolidColor;
  camera->BackgroundColor = {0, 0, 0, 1};
  auto* settings = world->CreateObject("Lighting")->AddComponent<RenderSettings>();
  settings->AmbientColor = {0.2f, 0.2f, 0.2f, 1};
  settings->Fog = true;
  settings->Mode = FogMode::ExponentialSquared;
  settings->FogDensity = 0.05f;
  auto* light = world->CreateObject("Sun")->AddComponent<Light>();
  light->Color = {1, 1, 1, 1};
  light->Intensity = 0.8f;
  struct Case {
    float x, scale;
    const char* mesh;  // and its level of detail
  };
  const Case cases[] = {{-2, 2, "box/0/0"}, {2, 0.5f, "box/0/2"}};
  const Color base{0.8f, 0.2f, 0.2f, 1};
  for (const Case& c : cases) {
    GameObject* box = world->CreateObject("Box");
    box->SetPosition({c.x, 0, 7});
    box->SetLocalScale({c.scale, c.scale, c.scale});
    auto* renderer = box->AddComponent<MeshRenderer>();
    renderer->Color = base;
    renderer->Specular = 0;
  }
  std::vector<std::string> meshes;
  for (const MeshBatch& b : PlanMeshes(*world, *camera).opaque) meshes.push_back(b.mesh.name);
  ASSERT_THAT(meshes, ::testing::UnorderedElementsAre(cases[0].mesh, cases[1].mesh));

  window->CaptureNextFrame();
  Frame();
  const Pixels& shot = window->LastCapture();
  const float pixelsPerUnit = 180 / std::tan(glm::radians(30.0f));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mesh);
    Vec3 face{c.x, 0, 7 - c.scale / 2};
    float f = settings->FogFactor(glm::length(face));
    const Color& fog = settings->FogColor;
    Color expected{fog.r + (base.r - fog.r) * f, fog.g + (base.g - fog.g) * f,
                   fog.b + (base.b - fog.b) * f, 1};
    int x = int(std::lround(320 + c.x / face.z * pixelsPerUnit));
    EXPECT_TRUE(ColorNear(shot, x, 180, expected, 3));
  }
}

TEST_F(WindowTest, SkyShowsItsGradientWhicheverPartTheCameraClearsTo) {
  GameObject* cameraObject = world->CreateObject("Main Camera");
  cameraObject->AddComponent<Camera>();  // clears to the sky by default
  auto* settings = world->CreateObject("Lighting")->AddComponent<RenderSettings>();
  const Color sky = settings->SkyColor, horizon = settings->HorizonColor,
              ground = settings->GroundColor;
  struct Case {
    float pitch;  // degrees, down positive
    int y;        // screen row from the bottom
    Color expected;
  };
  const Case cases[] = {
      {0, 180, horizon},  // level: the horizon across the middle,
      {0, 355, sky},      // the plain top above 27 degrees (the sky pass draws it)
      {0, 5, ground},     // and the plain ground below (cleared to)
      {-60, 180, sky},    // looking up, the top is cleared to
      {-60, 5, sky},      // (all of it)
      {60, 180, ground},  // looking down, the ground
      {60, 355, ground},  // (all of it)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Cat("pitch ", c.pitch, " row ", c.y));
    cameraObject->SetEulerAngles({c.pitch, 0, 0});
    window->CaptureNextFrame();
    Frame();
    EXPECT_TRUE(ColorNear(window->LastCapture(), 320, c.y, c.expected, 3));
  }
}

TEST_F(WindowTest, ScreenFollowsTheWindowAndCamerasDrawInDepthOrder) {
  EXPECT_EQ(Screen::Current().width, 640);
  EXPECT_EQ(Screen::Current().height, 360);
  GameObject* a = world->CreateObject("Back");
  auto* back = a->AddComponent<Camera>();
  back->ClearFlags = CameraClearFlags::SolidColor;
  back->BackgroundColor = {1, 0, 0, 1};
  back->Depth = 0;
  GameObject* b = world->CreateObject("Inset");
  auto* inset = b->AddComponent<Camera>();
  inset->ClearFlags = CameraClearFlags::SolidColor;
  inset->BackgroundColor = {0, 0, 1, 1};
  inset->Depth = 1;
  inset->ViewportPosition = {0.5f, 0};
  inset->ViewportSize = {0.5f, 0.5f};
  window->CaptureNextFrame();
  Frame();
  const Pixels& shot = window->LastCapture();
  EXPECT_TRUE(ColorNear(shot, 100, 300, {1, 0, 0, 1}, 1));
  EXPECT_TRUE(ColorNear(shot, 500, 60, {0, 0, 1, 1}, 1)) << "the later camera draws over";
  // Swapping depths hides the inset under the full-screen camera.
  inset->Depth = -1;
  window->CaptureNextFrame();
  Frame();
  EXPECT_TRUE(ColorNear(window->LastCapture(), 500, 60, {1, 0, 0, 1}, 1));
}

TEST_F(WindowTest, OrthographicViewFromAboveIsFoggedEvenlyAcrossIt) {
  // A map's picture: a kilometre-wide ground seen straight down from 50 m under a thin fog.
  // Every point of it is 50 m from the view's plane, so its corners show the same colour as
  // its middle, not the fog of their distance from the eye's one point.
  GameObject* cameraObject = world->CreateObject("Main Camera");
  cameraObject->SetPosition({0, 50, 0});
  cameraObject->SetRotation(LookRotation(Vec3(0, -1, 0), Vec3(0, 0, 1)));
  auto* camera = cameraObject->AddComponent<Camera>();
  camera->Orthographic = true;
  camera->OrthographicSize = 500;
  camera->ClearFlags = CameraClearFlags::SolidColor;
  camera->BackgroundColor = {0, 0, 0, 1};
  auto* settings = world->CreateObject("Lighting")->AddComponent<RenderSettings>();
  settings->Fog = true;
  settings->Mode = FogMode::ExponentialSquared;
  settings->FogDensity = 0.0021f;
  GameObject* ground = world->CreateObject("Ground");
  ground->SetLocalScale({200, 1, 200});
  auto* renderer = ground->AddComponent<MeshRenderer>();
  renderer->Mesh.name = "plane";
  renderer->Color = {0.2f, 0.6f, 0.2f, 1};
  renderer->Unlit = true;
  window->CaptureNextFrame();
  Frame();
  const Pixels& shot = window->LastCapture();
  const Color middle = shot.AtScreen(320, 180);
  EXPECT_GT(middle.g, middle.b + 0.2f) << "the ground's green";
  for (auto [x, y] : {std::pair{8, 8}, std::pair{632, 352}})
    EXPECT_TRUE(ColorNear(shot, x, y, middle, 3));
}

TEST_F(WindowTest, TranslucentTubeTintsTheViewFromInsideAndOutside) {
  // A wide translucent tube around the origin (a ring-shaped boundary) over a black
  // background: whether the eye stands inside it or outside, looking at its wall, the wall's
  // tint covers the middle of the view.
  GameObject* cameraObject = world->CreateObject("Main Camera");
  auto* camera = cameraObject->AddComponent<Camera>();
  camera->ClearFlags = CameraClearFlags::SolidColor;
  camera->BackgroundColor = {0, 0, 0, 1};
  camera->FarClipPlane = 1000;
  GameObject* tube = world->CreateObject("Wall");
  auto* renderer = tube->AddComponent<MeshRenderer>();
  renderer->Mesh.name = "tube";
  renderer->Detail = 6;
  renderer->Color = {0.3f, 0.5f, 1.0f, 0.35f};
  renderer->Unlit = true;
  renderer->CastShadows = false;
  struct Case {
    const char* where;
    float radius;
    Vec3 eye, at;
  };
  const Case cases[] = {
      {"inside, facing its near wall", 100, {75, 1, 0}, {120, 1, 0}},
      {"inside, facing across it", 100, {75, 1, 0}, {-100, 1, 0}},
      {"outside, facing it", 100, {130, 1, 0}, {0, 1, 0}},
      {"inside a wide one, facing its wall", 560, {535, 1, 0}, {600, 1, 0}},
      {"inside a wide one, at an angle", 560, {0, 1, 535}, {60, 1, 600}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    tube->SetLocalScale({2 * c.radius, 80, 2 * c.radius});
    cameraObject->SetPosition(c.eye);
    cameraObject->LookAt(c.at);
    window->CaptureNextFrame();
    Frame();
    Color middle = window->LastCapture().AtScreen(320, 180);
    EXPECT_GT(middle.b, 0.25f) << "the wall's blue";
    EXPECT_GT(middle.b, middle.r + 0.1f);
  }
}

}  // namespace
}  // namespace kelto
