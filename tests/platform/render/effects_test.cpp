#include "platform/render/effects.h"

#include <cmath>

#include "render_fixture.h"

namespace kelto::testing {
namespace {

class EffectsTest : public RenderTest {
 protected:
  // Components are configured before their object wakes, as level data does.
  template <class T>
  T* Make(const char* name, Vec3 at = {0, 0, 0}) {
    GameObject* o = world.CreateObject(name);
    o->SetPosition(at);
    o->SetActive(false);
    return o->AddComponent<T>();
  }
  void Wake(Component* c) { c->gameObject().SetActive(true); }
};

TEST_F(EffectsTest, BurstFliesInsideItsConeAndDiesAfterItsLifetime) {
  auto* flash = Make<ParticleEmitter>("Muzzle");
  flash->Burst = 40;
  flash->StartLifetime = 0.25f;
  flash->StartSpeed = 10;
  flash->SpeedRandomness = 0;
  flash->ConeAngle = 20;
  flash->gameObject().SetEulerAngles({0, 90, 0});  // pointing along +x
  Wake(flash);
  ASSERT_EQ(flash->Particles().size(), 40u);
  for (const auto& p : flash->Particles()) {
    EXPECT_NEAR(glm::length(p.velocity), 10, 1e-3f);
    EXPECT_LE(Angle(p.velocity, {1, 0, 0}), 20.01f);
  }
  Step(6);  // 0.1 s
  EXPECT_EQ(flash->Particles().size(), 40u);
  EXPECT_NEAR(flash->Particles()[0].position.x, 1, 0.2f) << "10 m/s for a tenth of a second";
  EXPECT_NEAR(flash->SizeOf(flash->Particles()[0]), LerpF(0.15f, 0.4f, 0.4f), 0.02f);
  Step(10);
  EXPECT_TRUE(flash->Particles().empty());
  EXPECT_FALSE(flash->IsAlive());
}

TEST_F(EffectsTest, LoopingEmitterKeepsItsRateAndStopActionDestroys) {
  auto* smoke = Make<ParticleEmitter>("Smoke");
  smoke->Looping = true;
  smoke->Duration = 1;
  smoke->Burst = 0;
  smoke->EmissionRate = 30;
  smoke->StartLifetime = 10;
  Wake(smoke);
  Step(120);  // two seconds
  EXPECT_NEAR(double(smoke->Particles().size()), 60, 2);

  auto* puff = Make<ParticleEmitter>("Puff");
  puff->Burst = 5;
  puff->StartLifetime = 0.1f;
  puff->StopAction = EffectStopAction::Destroy;
  Wake(puff);
  Handle<GameObject> object(&puff->gameObject());
  Step(20);
  EXPECT_FALSE(object) << "the effect's object goes once its last particle does";
}

TEST_F(EffectsTest, TrailDropsPointsAsItMovesAndForgetsOldOnes) {
  auto* trail = Make<TrailRenderer>("Tracer");
  trail->Time = 0.5f;
  trail->MinVertexDistance = 0.5f;
  Wake(trail);
  for (int i = 0; i < 30; ++i) {
    trail->gameObject().SetPosition({0.1f * float(i), 0, 0});
    Step();
  }
  // Moving 0.1 a frame, a point every 5 frames; points live 0.5 s = 30 frames.
  EXPECT_EQ(trail->Points().size(), 6u);
  trail->Emitting = false;
  Step(31);
  EXPECT_TRUE(trail->Points().empty());
}

TEST_F(EffectsTest, SkidMarksJoinIntoStripsInARing) {
  auto* marks = Make<SkidMarks>("Skids");
  marks->MaxMarks = 4;
  marks->Width = 0.2f;
  Wake(marks);
  EXPECT_EQ(marks->AddSkidMark({0, 0, 0}, {0, 1, 0}, 0, -1), -1) << "no slip, no mark";
  int a = marks->AddSkidMark({0, 0, 0}, {0, 1, 0}, 1, -1);
  EXPECT_EQ(marks->AddSkidMark({0.05f, 0, 0}, {0, 1, 0}, 1, a), a) << "too close to add";
  int b = marks->AddSkidMark({1, 0, 0}, {0, 1, 0}, 0.5f, a);
  int c = marks->AddSkidMark({2, 0, 0}, {0, 1, 0}, 1, b);
  ASSERT_EQ(marks->Sections().size(), 3u);
  EXPECT_EQ(marks->Sections()[std::size_t(c)].previous, b);
  // The edges sit half the width to each side of the track, lifted off the ground (driving
  // along +x, left is +z).
  const auto& s = marks->Sections()[std::size_t(b)];
  ExpectNear(s.left, {1, 0.02f, 0.1f});
  ExpectNear(s.right, {1, 0.02f, -0.1f});
  // The strip's first section turned to the strip's direction once it had one.
  ExpectNear(marks->Sections()[std::size_t(a)].left, {0, 0.02f, 0.1f});

  std::vector<EffectBatch> batches =
      BuildEffectGeometry(world, *MakeCamera({0, 5, -5}, {45, 0, 0}));
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_TRUE(batches[0].onGround);
  EXPECT_EQ(batches[0].indices.size(), 12u) << "two quads";
  // Two more wrap the ring: the oldest section is overwritten and nothing continues it.
  int d = marks->AddSkidMark({3, 0, 0}, {0, 1, 0}, 1, c);
  int e = marks->AddSkidMark({4, 0, 0}, {0, 1, 0}, 1, d);
  EXPECT_EQ(e, a);
  EXPECT_EQ(marks->Sections()[std::size_t(b)].previous, -1);
}

TEST_F(EffectsTest, DecalFadesOutAndGoes) {
  auto* mark = Make<Decal>("Mark");
  mark->Lifetime = 1;
  mark->FadeTime = 0.5f;
  Wake(mark);
  Handle<GameObject> object(&mark->gameObject());
  Step(30);
  EXPECT_NEAR(mark->Opacity(), 1, 1e-3f);
  Step(15);
  EXPECT_NEAR(mark->Opacity(), 0.5f, 0.02f);
  Step(20);
  EXPECT_FALSE(object);
}

TEST_F(EffectsTest, GeometryFacesTheCamera) {
  Camera* camera = MakeCamera({0, 0, -10});
  auto* line = Make<LineRenderer>("Line");
  line->Positions = {{-1, 0, 0}, {0, 0, 0}, {1, 0, 0}};
  line->StartWidth = 0.2f;
  line->EndWidth = 0.6f;
  line->EndColor = {1, 0, 0, 0};
  Wake(line);
  auto* emitter = Make<ParticleEmitter>("Spark", {0, 3, 0});
  emitter->Burst = 1;
  emitter->StartSpeed = 0;
  emitter->StartSize = 0.5f;
  Wake(emitter);

  std::vector<EffectBatch> batches = BuildEffectGeometry(world, *camera);
  ASSERT_EQ(batches.size(), 2u);
  const EffectBatch* ribbon = nullptr;
  const EffectBatch* sparks = nullptr;
  for (auto& b : batches) (b.texture == EffectBatch::Texture::None ? ribbon : sparks) = &b;
  ASSERT_TRUE(ribbon && sparks);
  ASSERT_EQ(ribbon->vertices.size(), 6u);
  EXPECT_EQ(ribbon->indices.size(), 12u);
  // Seen from straight ahead the ribbon spreads up and down by half its width.
  EXPECT_NEAR(std::abs(ribbon->vertices[0].position.y), 0.1f, 1e-4f);
  EXPECT_NEAR(std::abs(ribbon->vertices[4].position.y), 0.3f, 1e-4f);
  EXPECT_EQ(ribbon->vertices[4].color, glm::vec4(1, 0, 0, 0));
  // The particle is a square in the camera's plane.
  ASSERT_EQ(sparks->vertices.size(), 4u);
  EXPECT_TRUE(sparks->additive);
  for (auto& v : sparks->vertices) EXPECT_NEAR(v.position.z, 0, 1e-5f);
  EXPECT_NEAR(sparks->vertices[2].position.x - sparks->vertices[0].position.x, 0.5f, 1e-5f);

  // Local-space lines follow their object.
  line->UseWorldSpace = false;
  line->gameObject().SetPosition({0, 0, 5});
  EXPECT_EQ(line->WorldPositions()[0], Vec3(-1, 0, 5));
}

}  // namespace
}  // namespace kelto::testing
