#include <cmath>

#include "platform/render/mesh_renderer.h"
#include "render_fixture.h"

namespace kelto::testing {
namespace {

class CameraTest : public RenderTest {};

TEST_F(CameraTest, ProjectsPointsToViewportAndScreen) {
  Camera* camera = MakeCamera();
  camera->FieldOfView = 60;
  const float half = std::tan(glm::radians(30.0f));  // half the view's height at distance 1
  const float aspect = 800.0f / 600.0f;
  struct Case {
    Vec3 world;
    Vec3 viewport;
  };
  const Case cases[] = {
      {{0, 0, 10}, {0.5f, 0.5f, 10}},
      {{0, 10 * half, 10}, {0.5f, 1, 10}},
      {{-10 * half * aspect, 0, 10}, {0, 0.5f, 10}},
      {{5 * half * aspect, -5 * half, 10}, {0.75f, 0.25f, 10}},
  };
  for (const Case& c : cases) {
    ExpectNear(camera->WorldToViewportPoint(c.world), c.viewport);
    ExpectNear(camera->ViewportToWorldPoint(c.viewport), c.world);
  }
  ExpectNear(camera->WorldToScreenPoint({0, 10 * half, 10}), {400, 600, 10});

  // A ray through a pixel passes through the world point that projects to it.
  Vec3 target{3, -1, 7};
  Vec3 screen = camera->WorldToScreenPoint(target);
  ViewRay ray = camera->ScreenPointToRay({screen.x, screen.y});
  Vec3 toTarget = Normalized(target - ray.origin);
  EXPECT_GT(glm::dot(toTarget, ray.direction), 0.99999f);
  ExpectNear(ray.origin, Normalized(target) * (camera->NearClipPlane / Normalized(target).z));
}

TEST_F(CameraTest, FollowsItsObjectAndViewportRectangle) {
  // Turned a quarter to the right, the camera looks along +x.
  Camera* camera = MakeCamera({0, 2, 0}, {0, 90, 0});
  ExpectNear(camera->WorldToViewportPoint({10, 2, 0}), {0.5f, 0.5f, 10});
  ExpectNear(camera->ScreenPointToRay({400, 300}).direction, {1, 0, 0});
  // Points behind the camera have a negative distance.
  EXPECT_LT(camera->WorldToViewportPoint({-10, 2, 0}).z, 0);

  // Drawing into the bottom-right quarter: the view's centre is that quarter's centre.
  camera->ViewportPosition = {0.5f, 0};
  camera->ViewportSize = {0.5f, 0.5f};
  Vec3 screen = camera->WorldToScreenPoint({10, 2, 0});
  EXPECT_NEAR(screen.x, 600, 1e-3f);
  EXPECT_NEAR(screen.y, 150, 1e-3f);
  EXPECT_FLOAT_EQ(camera->Aspect(), 800.0f / 600.0f);

  // Orthographic: OrthographicSize is half the view's height in world units.
  camera->ViewportPosition = {0, 0};
  camera->ViewportSize = {1, 1};
  camera->Orthographic = true;
  camera->OrthographicSize = 5;
  ExpectNear(camera->WorldToViewportPoint({50, 4, 0}), {0.5f, 0.7f, 50});
  ExpectNear(camera->ScreenPointToRay({400, 0}).direction, {1, 0, 0});
}

TEST_F(CameraTest, MainCameraIsTheTaggedOneAndCamerasDrawInDepthOrder) {
  Camera* plain = MakeCamera({}, {}, "Plain");
  plain->Depth = -5;
  EXPECT_EQ(Camera::Main(), nullptr);
  Camera* tagged = MakeCamera({}, {}, "Tagged");
  tagged->gameObject().tag = "MainCamera";
  tagged->Depth = 3;
  Camera* overlay = MakeCamera({}, {}, "Overlay");
  overlay->Depth = 1;
  EXPECT_EQ(Camera::Main(), tagged);
  EXPECT_THAT(Camera::AllCameras(world), ::testing::ElementsAre(plain, overlay, tagged));
  tagged->SetEnabled(false);
  EXPECT_EQ(Camera::Main(), nullptr);
  EXPECT_THAT(Camera::AllCameras(world), ::testing::ElementsAre(plain, overlay));
}

TEST_F(CameraTest, RenderTextureSetsTheAspectAndHasItsOwnId) {
  auto a = RenderTexture::Create(256, 128);
  auto b = RenderTexture::Create(0, 99999, 7);
  EXPECT_NE(a->UiTexture(), b->UiTexture());
  EXPECT_NE(a->UiTexture(), 0u);
  EXPECT_EQ(b->Width(), 1);
  EXPECT_EQ(b->Height(), 4096);
  EXPECT_EQ(b->DepthBits(), 16);
  Camera* camera = MakeCamera();
  camera->SetTargetTexture(a);
  EXPECT_FLOAT_EQ(camera->Aspect(), 2);
  EXPECT_EQ(camera->PixelRect(), (UiRect{0, 0, 256, 128}));
}

class PlanTest : public RenderTest {
 protected:
  MeshRenderer* Renderer(const char* mesh, int detail, Vec3 at, Color color = {1, 1, 1, 1}) {
    GameObject* o = world.CreateObject("Thing");
    o->SetPosition(at);
    auto* r = o->AddComponent<MeshRenderer>();
    r->Mesh.name = mesh;
    r->Detail = detail;
    r->Color = color;
    return r;
  }
};

TEST_F(PlanTest, GroupsInstancesByMeshWhateverTheirMaterial) {
  Camera* camera = MakeCamera({0, 5, -50});
  const char* kinds[] = {"box", "sphere", "capsule", "cylinder", "plane"};
  for (int i = 0; i < 2000; ++i) {
    int kind = i % 5, detail = (i / 5) % 4;
    MeshRenderer* r =
        Renderer(kinds[kind], detail, {float(i % 40) - 20, float(i / 40 % 10), float(i / 400)});
    r->Color = {float(i % 7) / 7, 0.5f, 0.5f, 1};
    r->Specular = float(i % 3);
  }
  DrawPlan plan = PlanMeshes(world, *camera);
  ASSERT_EQ(plan.opaque.size(), 20u) << "five meshes at four details";
  std::size_t total = 0;
  for (const MeshBatch& b : plan.opaque) {
    EXPECT_EQ(b.instances.size(), 100u) << b.mesh.name;
    total += b.instances.size();
  }
  EXPECT_EQ(total, 2000u);
  EXPECT_EQ(plan.culled, 0u);
}

TEST_F(PlanTest, LeavesOutWhatTheCameraCannotSeeAndSortsTransparentFarFirst) {
  Camera* camera = MakeCamera();
  Renderer("box", 0, {0, 0, 10});
  Renderer("box", 0, {0, 0, -10});   // behind
  Renderer("box", 0, {500, 0, 10});  // far outside the view
  Renderer("box", 0, {0, 0, 2000});  // beyond the far plane
  Renderer("sphere", 0, {0, 0, 5})->SetEnabled(false);
  MeshRenderer* hidden = Renderer("box", 0, {1, 0, 10});
  hidden->gameObject().layer = 9;
  camera->CullingMask = ~(1 << 9);
  Renderer("box", 0, {0, 1, 20}, {1, 0, 0, 0.5f});
  Renderer("box", 0, {0, 1, 40}, {0, 1, 0, 0.5f});
  // A box just outside the view's edge still shows when its corner reaches in.
  Renderer("box", 0, {std::tan(glm::radians(30.0f)) * 10 * 800 / 600 + 0.6f, 0, 10});

  DrawPlan plan = PlanMeshes(world, *camera);
  ASSERT_EQ(plan.opaque.size(), 1u);
  EXPECT_EQ(plan.opaque[0].instances.size(), 2u);
  EXPECT_EQ(plan.culled, 4u);
  ASSERT_EQ(plan.transparent.size(), 2u);
  EXPECT_EQ(plan.transparent[0].instances[0].color, glm::vec4(0, 1, 0, 0.5f)) << "farthest first";
  // The instance carries the whole transform.
  EXPECT_EQ(plan.opaque[0].instances[0].model[3], glm::vec4(0, 0, 10, 1));
}

TEST_F(PlanTest, TranslucentWallAroundTheEyeIsDrawnOverTheSeaBeyondIt) {
  // A wide translucent ring around the eye and a sea plane under it, their middles equally
  // far away: the eye looks through the wall at the sea, so the wall is blended last.
  Camera* camera = MakeCamera({535, 1.7f, 0}, {0, 90, 0});
  MeshRenderer* wall = Renderer("tube", 6, {0, 51, 0}, {0.3f, 0.5f, 1, 0.35f});
  wall->gameObject().SetLocalScale({1120, 480, 1120});
  MeshRenderer* sea = Renderer("plane", 0, {0, 0, 0}, {0.1f, 0.4f, 0.5f, 0.86f});
  sea->gameObject().SetLocalScale({140, 1, 140});
  DrawPlan plan = PlanMeshes(world, *camera);
  ASSERT_EQ(plan.transparent.size(), 2u);
  EXPECT_EQ(plan.transparent.back().sample, wall);
}

TEST_F(PlanTest, FollowsAMeshWhoseObjectOrParentMovedOrChangedMeshSinceTheLastPlan) {
  Camera* camera = MakeCamera();
  GameObject* prop = world.CreateObject("Prop");
  MeshRenderer* part = Renderer("box", 0, {0, 0, 0});
  part->gameObject().SetParent(prop, false);
  part->gameObject().SetLocalPosition({0, 0, 10});
  auto drawnAt = [&] {
    DrawPlan plan = PlanMeshes(world, *camera);
    return plan.opaque.empty() ? Vec3(-1) : Vec3(plan.opaque[0].instances[0].model[3]);
  };
  ExpectNear(drawnAt(), {0, 0, 10});
  ExpectNear(drawnAt(), {0, 0, 10});
  prop->SetPosition({1, 2, 0});
  ExpectNear(drawnAt(), {1, 2, 10});
  part->gameObject().SetLocalPosition({0, 0, 20});
  ExpectNear(drawnAt(), {1, 2, 20});
  prop->SetPosition({0, 0, -100});  // now behind the camera
  EXPECT_EQ(drawnAt(), Vec3(-1));
  // A far mesh changed to a wide one whose bounds reach into the view again.
  prop->SetPosition({0, 0, 0});
  part->gameObject().SetLocalPosition({12, 0, 10});
  EXPECT_EQ(drawnAt(), Vec3(-1));
  part->Mesh.name = "plane";
  ExpectNear(drawnAt(), {12, 0, 10});
}

TEST_F(PlanTest, LeavesOutMeshesBelowTheSmallestRadius) {
  Camera* camera = MakeCamera();
  // About 30, 2.6 and 0.5 pixels in radius at this lens (520 pixels per unit at a depth of 1).
  Renderer("sphere", 0, {0, 0, 15});
  Renderer("sphere", 0, {0, 0, 200});
  Renderer("sphere", 0, {0, 0, 600})->gameObject().SetLocalScale(Vec3(0.5f));
  PlanView view = ViewOf(*camera);
  EXPECT_EQ(PlanMeshes(world, view).culled, 0u) << "nothing is too small by default";
  view.smallestRadiusPixels = 1;
  DrawPlan plan = PlanMeshes(world, view);
  EXPECT_EQ(plan.culled, 1u);
  std::size_t drawn = 0;
  for (const MeshBatch& b : plan.opaque) drawn += b.instances.size();
  EXPECT_EQ(drawn, 2u);
}

TEST_F(PlanTest, SmallOnScreenMeansCoarser) {
  Camera* camera = MakeCamera();
  Renderer("sphere", 2, {0, 0, 2});     // fills much of the view
  Renderer("sphere", 2, {0, 0, 15});    // its bounding sphere: about 30 pixels in radius
  Renderer("sphere", 2, {0, 0, 90});    // about six pixels
  Renderer("sphere", 2, {0, 0, 200});   // one or two pixels
  Renderer("terrain", 0, {0, 0, 300});  // one mesh whatever the distance (its chunks differ)
  // A plane (10 wide) scaled to a 1 x 1 tile counts as its scaled size (about 12 pixels in
  // radius here), not its full width (which would be the finest level).
  Renderer("plane", 3, {0, -3, 30})->gameObject().SetLocalScale({0.1f, 1, 0.1f});
  DrawPlan plan = PlanMeshes(world, *camera);
  std::vector<std::string> keys;
  for (auto& b : plan.opaque) keys.push_back(b.mesh.name);
  EXPECT_THAT(keys, ::testing::ElementsAre("sphere/2/0", "sphere/2/1", "plane/3/2", "sphere/2/3",
                                           "sphere/2/4", "terrain/flat"))
      << "nearest first";
  EXPECT_EQ(MeshLodFor(64), 0);
  EXPECT_EQ(MeshLodFor(63), 1);
  EXPECT_EQ(MeshLodFor(24), 1);
  EXPECT_EQ(MeshLodFor(23), 2);
  EXPECT_EQ(MeshLodFor(10), 2);
  EXPECT_EQ(MeshLodFor(9), 3);
  EXPECT_EQ(MeshLodFor(4), 3);
  EXPECT_EQ(MeshLodFor(3.9f), 4);
}

}  // namespace
}  // namespace kelto::testing
