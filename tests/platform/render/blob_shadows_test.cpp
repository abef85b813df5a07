#include "platform/render/blob_shadows.h"

#include <cmath>

#include "platform/render/mesh_renderer.h"
#include "render_fixture.h"

namespace kelto::testing {
namespace {

class BlobShadowsTest : public RenderTest {
 protected:
  BlobShadowsTest() { camera = MakeCamera({0, 5, -20}); }
  // A box of `size` whose bottom stands at `bottom`.
  MeshRenderer* Box(Vec3 bottom, Vec3 size) {
    GameObject* o = world.CreateObject("Box");
    o->SetPosition(bottom + Vec3{0, size.y * 0.5f, 0});
    o->SetLocalScale(size);
    return o->AddComponent<MeshRenderer>();
  }
  static Vec3 MiddleOf(const EffectBatch& b, std::size_t quad = 0) {
    Vec3 sum{0, 0, 0};
    for (std::size_t i = 0; i < 4; ++i) sum += b.vertices[quad * 4 + i].position;
    return sum * 0.25f;
  }
  EffectBatch Blobs(const BlobShadowView& view) {
    PlanView plan = ViewOf(*camera);
    plan.blobReach = view.reach;
    return BuildBlobShadows(world, PlanMeshes(world, plan), *camera, view);
  }
  Camera* camera = nullptr;
  // The sun 45 degrees up, shining towards +x: a shadow runs one metre along per metre up.
  const Vec3 sun = glm::normalize(Vec3{1, -1, 0});
};

TEST_F(BlobShadowsTest, FallsWhereTheSunThrowsTheMeshAndDarkensByItsStrength) {
  Box({0, 0, 0}, {1, 4, 1});
  EffectBatch b = Blobs({sun, 0.5f, 40});
  ASSERT_EQ(b.vertices.size(), 4u);
  EXPECT_TRUE(b.onGround);
  EXPECT_EQ(b.texture, EffectBatch::Texture::SoftDot);
  // The box's middle is 2 m up: its shadow's middle lies 2 m along the sun's way.
  ExpectNear(MiddleOf(b), {2, 0.03f, 0}, 0.01f);
  // Longer along the sun (the box's height laid down) than across it.
  float along = std::abs(b.vertices[1].position.x - b.vertices[0].position.x);
  float across = std::abs(b.vertices[3].position.z - b.vertices[0].position.z);
  EXPECT_GT(along, across * 2);
  EXPECT_NEAR(b.vertices[0].color.w, kBlobShadowOpacity * 0.5f, 1e-4f);
}

TEST_F(BlobShadowsTest, NoneForFlatGroundMeshesFarOnesOrALowSun) {
  Box({0, 0, 0}, {6, 0.1f, 6});  // a floor on the ground hides its own shadow
  Box({0, 0, 80}, {1, 2, 1});
  MeshRenderer* glass = Box({3, 0, 0}, {1, 2, 1});
  glass->Color.a = 0.5f;
  MeshRenderer* noCast = Box({-3, 0, 0}, {1, 2, 1});
  noCast->CastShadows = false;
  EXPECT_TRUE(Blobs({sun, 1, 40}).vertices.empty());
  // The far box throws one with a longer reach; the sun on the horizon casts nothing.
  EXPECT_EQ(Blobs({sun, 1, 200}).vertices.size(), 4u);
  EXPECT_TRUE(Blobs({{1, 0, 0}, 1, 200}).vertices.empty());
}

TEST_F(BlobShadowsTest, AFiguresPartsThrowOneBlobAHousesWallsOneEach) {
  // Parts under one base that draws nothing: a figure's legs and body, a house's two walls.
  auto prop = [&](const char* name, Vec3 at, std::vector<std::pair<Vec3, Vec3>> parts) {
    GameObject* root = world.CreateObject(name);
    root->SetPosition(at);
    for (auto [bottom, size] : parts) Box(at + bottom, size)->gameObject().SetParent(root);
  };
  prop("Figure", {0, 0, 0},
       {{{-0.15f, 0, 0}, {0.2f, 0.9f, 0.2f}},
        {{0.15f, 0, 0}, {0.2f, 0.9f, 0.2f}},
        {{0, 0.9f, 0}, {0.5f, 0.8f, 0.3f}}});
  EffectBatch one = Blobs({sun, 1, 40});
  ASSERT_EQ(one.vertices.size(), 4u);
  // Thrown from the middle of the whole figure, 0.85 m up.
  ExpectNear(MiddleOf(one), {0.85f, 0.03f, 0}, 0.01f);
  prop("House", {0, 0, 10}, {{{0, 0, -3}, {6, 3, 0.2f}}, {{0, 0, 3}, {6, 3, 0.2f}}});
  EXPECT_EQ(Blobs({sun, 1, 40}).vertices.size(), 12u);
}

}  // namespace
}  // namespace kelto::testing
