// The first level in the game window at fixed views: each picture is saved (the test's
// artefacts, under KELTO_LOOK_DIR) and checked by its pixels for what it must show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "apps/kelto/register_types.h"
#include "platform/engine/content.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/world.h"
#include "platform/render/camera.h"
#include "platform/render/color_swatch.h"
#include "platform/render/lighting.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/quality.h"
#include "platform/render/terrain.h"
#include "platform/render/terrain_paint.h"
#include "platform/render/window.h"
#include "support/look_pictures.h"

namespace kelto {
namespace {

using testing::Describe;
using testing::OpenGameWorld;
using testing::ShootLook;

float Luminance(const Color& c) {
  return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b;
}

// The mean colour of a small square around a screen point (y from the bottom).
Color MeanAround(const Pixels& p, Vec3 screen, int half = 3) {
  Color sum{0, 0, 0, 0};
  int n = 0;
  for (int dy = -half; dy <= half; ++dy)
    for (int dx = -half; dx <= half; ++dx) {
      Color c = p.AtScreen(int(screen.x) + dx, int(screen.y) + dy);
      sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b, 1};
      ++n;
    }
  return {sum.r / float(n), sum.g / float(n), sum.b / float(n), 1};
}

class WorldLookTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterAllTypes(); }
  void SetUp() override {
    if (!GameWindow::DisplayAvailable()) GTEST_SKIP() << "no display; run under xvfb-run";
    ASSERT_TRUE(OpenGameWorld(world, scope, window));
    ASSERT_TRUE(world->Scenes().LoadSceneNow("island"));
    GameObject* o = world->CreateObject("Look Camera");
    o->tag = "MainCamera";
    camera = o->AddComponent<Camera>();
    camera->FarClipPlane = 800;
    terrain = nullptr;
    for (MeshRenderer* r : RenderScene::Of(*world).meshes.Items())
      if (auto* t = r->gameObject().GetComponent<Terrain>()) terrain = t;
    ASSERT_TRUE(terrain) << "the first level has a terrain";
  }
  void TearDown() override {
    window.reset();
    scope.reset();
    world.reset();
  }
  void LookFrom(Vec3 from, Vec3 at) {
    camera->gameObject().SetPosition(from);
    camera->gameObject().LookAt(at);
  }
  Vec3 Ground(float x, float z) const {
    Vec3 p{x, 0, z};
    return {x, terrain->gameObject().Position().y + terrain->SampleHeight(p), z};
  }
  const Pixels& Shoot(const std::string& name) {
    return ShootLook(*world, *window, name, KELTO_LOOK_DEFAULT_DIR);
  }
  // The scattered props (trees, bushes, stones) shown or hidden.
  void ShowProps(bool show) {
    for (GameObject* child : terrain->gameObject().Children()) child->SetActive(show);
  }

  std::unique_ptr<World> world;
  std::unique_ptr<World::Scope> scope;
  std::unique_ptr<GameWindow> window;
  Camera* camera = nullptr;
  Terrain* terrain = nullptr;
};

TEST_F(WorldLookTest, ViewsOfTheFirstLevelShowItsTownForestAndCoast) {
  // No checks beyond the pictures being drawn: these are the pictures to look at.
  struct View {
    const char* name;
    Vec3 from, at;
  };
  const View views[] = {
      {"look-town-street", {-30, 2.2f, 1.5f}, {10, 2.5f, 0}},
      {"look-town-above", {-55, 38, -60}, {0, 0, 0}},
      {"look-island", {-230, 90, -230}, {0, 0, 0}},
      {"look-forest", {60, 0, 60}, {120, 0, 110}},
  };
  for (const View& v : views) {
    SCOPED_TRACE(v.name);
    Vec3 from = v.from, at = v.at;
    // Views given at height 0 stand on the ground, eye high.
    if (from.y == 0) from = Ground(from.x, from.z) + Vec3{0, 1.7f, 0};
    if (at.y == 0 && v.at.x != 0) at = Ground(at.x, at.z) + Vec3{0, 1.5f, 0};
    LookFrom(from, at);
    const Pixels& shot = Shoot(v.name);
    ASSERT_FALSE(shot.Empty());
  }
  // The street again at each quality.
  LookFrom(views[0].from, views[0].at);
  for (RenderQuality q : {RenderQuality::Low, RenderQuality::Medium, RenderQuality::High}) {
    GraphicsQuality::Of(*world).level = q;
    ASSERT_FALSE(Shoot(Cat("look-quality-", RenderQualityName(q))).Empty());
  }
}

TEST_F(WorldLookTest, ShadowIsDarkerUnderAnObjectThanBesideIt) {
  // A pillar on the town's road: its shadow falls along the sun's direction onto the road,
  // whose colour is the same on both sides of it.
  const Vec3 base = Ground(-6, 0);
  GameObject* pillar = world->CreateObject("Pillar");
  pillar->SetPosition(base + Vec3{0, 1.5f, 0});
  pillar->SetLocalScale({0.8f, 3, 0.8f});
  pillar->AddComponent<MeshRenderer>()->Color = {0.7f, 0.7f, 0.7f, 1};
  Vec3 sun{0, -1, 0};
  for (Light* l : RenderScene::Of(*world).lights.Items()) sun = l->gameObject().Forward();
  ASSERT_LT(sun.y, -0.2f) << "the sun is up";
  Vec3 across = glm::normalize(Vec3{sun.x, 0, sun.z});
  // Half way along the shadow of the pillar's top, and as far on the sunny side.
  float reach = 1.5f * std::sqrt(1 - sun.y * sun.y) / -sun.y;
  Vec3 shaded = base + across * reach, sunny = base - across * reach;
  LookFrom(base + Vec3{-7, 12, 0.5f}, base);
  const Pixels& shot = Shoot("look-shadow");
  Color dark = MeanAround(shot, camera->WorldToScreenPoint(shaded));
  Color lit = MeanAround(shot, camera->WorldToScreenPoint(sunny));
  EXPECT_LT(Luminance(dark), 0.8f * Luminance(lit))
      << "in the shadow " << Describe(dark) << ", in the sun " << Describe(lit);
  // The shadow's side edge is soft: walking from its middle sideways into the sun, some
  // pixels are neither shadow nor sun.
  Vec3 side = glm::normalize(glm::cross(across, Vec3{0, 1, 0}));
  int between = 0;
  for (int i = 0; i <= 60; ++i) {
    Vec3 p = shaded + side * (float(i) * 0.02f);
    float l = Luminance(
        shot.AtScreen(int(camera->WorldToScreenPoint(p).x), int(camera->WorldToScreenPoint(p).y)));
    between += l > Luminance(dark) + 0.04f && l < Luminance(lit) - 0.04f;
  }
  EXPECT_GE(between, 2) << "the shadow's edge is a hard step";
}

TEST_F(WorldLookTest, SteepSlopesShowRockAndFlatGroundGrass) {
  ShowProps(false);
  // The steepest and a level spot of dry land, away from roads and the town.
  const Vec3 corner = terrain->gameObject().Position();
  float dry = terrain->WaterLevel + terrain->SandHeight + 2;
  Vec3 steep{}, flat{};
  float steepest = 0, levelest = 90;
  for (float z = 20; z < terrain->Size.z - 20; z += 3)
    for (float x = 20; x < terrain->Size.x - 20; x += 3) {
      Vec3 p = corner + Vec3{x, 0, z};
      if (terrain->SampleHeight(p) < dry) continue;
      bool clear = true;
      for (const TerrainRoad& road : terrain->Roads)
        clear = clear && DistanceToRoad(road, {x, z}) > road.Width + 8;
      for (const TerrainFlat& f : terrain->Flats)
        clear = clear && glm::length(Vec2{x, z} - f.Center) > f.Radius * 1.6f;
      if (!clear) continue;
      float slope = glm::degrees(std::acos(terrain->SampleNormal(p).y));
      if (slope > steepest) steepest = slope, steep = Ground(p.x, p.z);
      if (slope < levelest) levelest = slope, flat = Ground(p.x, p.z);
    }
  ASSERT_GT(steepest, terrain->RockSlope + 6) << "the level has steep faces";
  ASSERT_LT(levelest, 5) << "and level ground";
  struct Case {
    const char* name;
    Vec3 point;
    bool rock;
  };
  for (const Case& c :
       {Case{"look-slope-rock", steep, true}, Case{"look-flat-grass", flat, false}}) {
    SCOPED_TRACE(c.name);
    Vec3 n = terrain->SampleNormal(c.point);
    LookFrom(c.point + n * 6.0f + Vec3{0, 1, 0}, c.point);
    Color g = MeanAround(Shoot(c.name), {640, 360, 0}, 6);
    float chroma = std::max({g.r, g.g, g.b}) - std::min({g.r, g.g, g.b});
    if (c.rock) {
      EXPECT_LT(chroma, 0.1f) << "rock is grey: " << Describe(g);
    } else {
      EXPECT_GT(g.g, g.r * 1.08f) << "grass is green: " << Describe(g);
      EXPECT_GT(g.g, g.b * 1.4f) << "grass is green: " << Describe(g);
    }
  }
}

TEST_F(WorldLookTest, ZoneWallTintsWhatLiesBehindIt) {
  // From the middle of the town down onto open ground 60 metres away; then the same with the
  // zone's wall 30 metres out. Houses and props are hidden so only the ground lies behind.
  ShowProps(false);
  ASSERT_TRUE(world->Find("Town"));
  world->Find("Town")->SetActive(false);
  LookFrom(Ground(0, 0) + Vec3{0, 12, 0}, Ground(60, 0));
  Color before = MeanAround(Shoot("look-no-zone"), {640, 330, 0}, 8);
  GameObject* wall = world->Instantiate("ZoneWall", Ground(0, 0) - Vec3{0, 10, 0});
  ASSERT_TRUE(wall);
  wall->SetLocalScale({60, 40, 60});
  Color after = MeanAround(Shoot("look-zone-wall"), {640, 330, 0}, 8);
  EXPECT_GT(after.b - before.b, 0.06f) << Describe(before) << " -> " << Describe(after);
  EXPECT_GT((after.b - after.r) - (before.b - before.r), 0.06f)
      << Describe(before) << " -> " << Describe(after);
}

TEST_F(WorldLookTest, CharactersStandOutFromTheGroundAliveAndDead) {
  // A standing figure and a dead one in the street, seen from a few metres.
  const Vec3 spot = Ground(-8, 1);
  ASSERT_TRUE(world->Instantiate("CharacterFigure", spot, glm::angleAxis(2.6f, Vec3{0, 1, 0})));
  ASSERT_TRUE(
      world->Instantiate("DeadBody", Ground(-7, 3.2f), glm::angleAxis(1.2f, Vec3{0, 1, 0})));
  // A third in the second team's clothes.
  const Vec3 other = Ground(-9.5f, 2.5f);
  GameObject* rival =
      world->Instantiate("CharacterFigure", other, glm::angleAxis(3.6f, Vec3{0, 1, 0}));
  ASSERT_TRUE(rival && rival->GetComponent<ColorSwatch>());
  rival->GetComponent<ColorSwatch>()->SetChoice(1);
  LookFrom(spot + Vec3{-2.6f, 1.9f, -2.6f}, spot + Vec3{0.4f, 0.6f, 0.8f});
  const Pixels& shot = Shoot("look-characters");
  Color rivalShirt = MeanAround(shot, camera->WorldToScreenPoint(other + Vec3{0, 1.35f, 0}), 2);
  EXPECT_GT(rivalShirt.r, rivalShirt.b + 0.15f)
      << "the rival's shirt is red: " << Describe(rivalShirt);
  // The shirt's blue stands out of the road and grass: many pixels of it where the standing
  // figure is, and some where the dead one lies.
  auto shirtPixels = [&](Vec3 world, float radius) {
    Vec3 c = camera->WorldToScreenPoint(world);
    int n = 0, r = int(radius);
    for (int y = int(c.y) - r; y <= int(c.y) + r; ++y)
      for (int x = int(c.x) - r; x <= int(c.x) + r; ++x) {
        Color p = shot.AtScreen(x, y);
        n += p.b > p.r + 0.12f && p.b > p.g + 0.05f;
      }
    return n;
  };
  EXPECT_GT(shirtPixels(spot + Vec3{0, 1.3f, 0}, 60), 800) << "the standing figure";
  EXPECT_GT(shirtPixels(Ground(-7, 3.2f) + Vec3{0, 0.2f, 0}, 90), 300) << "the dead one";
}

TEST_F(WorldLookTest, EffectsShowOverTheTown) {
  // An explosion and a supply crate's smoke marker in the street, an impact on the road, a
  // muzzle flash, a tracer flying and an aeroplane's trail in the sky.
  const Vec3 blast = Ground(4, -2), marker = Ground(-3, 5),
             gun = Ground(-9, -2.5f) + Vec3{0, 1.4f, 0};
  LookFrom(Ground(-16, -3) + Vec3{0, 2.2f, 0}, Ground(0, 0) + Vec3{0, 2.5f, 0});
  Color before =
      MeanAround(Shoot("look-no-effects"), camera->WorldToScreenPoint(blast + Vec3{0, 1, 0}), 6);
  ASSERT_TRUE(world->Instantiate("ExplosionFx", blast));
  ASSERT_TRUE(world->Instantiate("SmokeMarker", marker));
  ASSERT_TRUE(world->Instantiate("HitPuffGround", Ground(-4, -1)));
  GameObject* plane = world->Instantiate("PlaneTrail", {80, 40, -60});
  ASSERT_TRUE(plane);
  GameObject* tracer = nullptr;
  // Three quarters of a second: the smoke spreads, the aeroplane (80 m/s) draws its trail; in
  // the last frames a shot is fired (300 m/s).
  for (int i = 0; i < 45; ++i) {
    plane->SetPosition(plane->Position() + Vec3{0, 0, 1.3f});
    if (i == 40) {
      ASSERT_TRUE(world->Instantiate("MuzzleFlash", gun, glm::angleAxis(1.45f, Vec3{0, 1, 0})));
      tracer = world->Instantiate("Tracer", gun);
      ASSERT_TRUE(tracer);
    }
    if (tracer) tracer->SetPosition(tracer->Position() + Vec3{5, 0, 0.4f});
    world->Frame(1.0f / 60);
    window->Present();
  }
  const Pixels& shot = Shoot("look-effects");
  Color after = MeanAround(shot, camera->WorldToScreenPoint(blast + Vec3{0, 1, 0}), 6);
  EXPECT_GT(std::abs(Luminance(after) - Luminance(before)), 0.05f)
      << "the blast's fire and smoke: " << Describe(before) << " -> " << Describe(after);
  // The marker's smoke is red above the crate's place.
  Color smoke = MeanAround(shot, camera->WorldToScreenPoint(marker + Vec3{0, 1.5f, 0}), 3);
  EXPECT_GT(smoke.r, smoke.g + 0.1f) << Describe(smoke);
}

}  // namespace
}  // namespace kelto
