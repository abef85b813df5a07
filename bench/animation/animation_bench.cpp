// Cost of animating characters: one frame of N demo characters walking with an upper-body layer,
// with poses written (windowed clients) and skipped (headless runs).
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>

#include "platform/animation/animation_library.h"
#include "platform/animation/animator.h"
#include "platform/engine/content.h"
#include "platform/engine/log.h"
#include "platform/engine/world.h"

namespace kelto {
namespace {

// Loads the default content and adds the demo character from the test data as a template, so
// Instantiate can find it by name. Aborts if the JSON does not parse, as there would be nothing to
// measure.
std::shared_ptr<ContentLibrary> DemoContent() {
  std::vector<std::string> errors;
  auto content = ContentLibrary::Load(ContentLibrary::DefaultDirectory(), errors);
  std::ifstream in(std::string(KELTO_ANIMATION_TEST_DATA) + "/anim_Character.json");
  std::stringstream text;
  text << in.rdbuf();
  Value root;
  std::string error;
  if (!ParseJson(text.str(), root, error)) std::abort();
  content->AddTemplate("anim_Character", std::move(root));
  return content;
}

// Shared body of the two benchmarks below, which differ only in writePoses.
void CharactersFrame(benchmark::State& state, bool writePoses) {
  (void)Animator::StaticType();
  World world(DemoContent());
  World::Scope scope(world);
  world.Local<AnimationSettings>().writePoses = writePoses;
  int count = int(state.range(0));
  for (int i = 0; i < count; ++i) {
    GameObject* character = world.Instantiate("anim_Character", Vec3(float(i), 0, 0));
    auto* animator = character->GetComponent<Animator>();
    // Spreads the characters over different inputs: velocities 0 to 5 and two shoot types.
    // Character 7, for example, gets velocity 1 and shoot type 1.
    animator->SetFloat("Velocity", float(i % 6));
    animator->SetInt("Shoot_Type", i % 2);
  }
  // One frame outside the timed loop keeps first-frame work out of the result.
  world.Frame(1.0f / 60);
  for (auto _ : state) world.Frame(1.0f / 60);
  // Counts one item per character per frame, so the item rates for 1, 32 and 256 characters can be
  // compared directly.
  state.SetItemsProcessed(state.iterations() * count);
  state.counters["animators"] = count;
}

void BM_CharactersPosed(benchmark::State& state) {
  CharactersFrame(state, true);
}
void BM_CharactersHeadless(benchmark::State& state) {
  CharactersFrame(state, false);
}
BENCHMARK(BM_CharactersPosed)->Arg(1)->Arg(32)->Arg(256);
// Keep these sizes the same as the posed ones, so each pair shows the cost of writing poses.
BENCHMARK(BM_CharactersHeadless)->Arg(1)->Arg(32)->Arg(256);

// Parameter writes by name, as game code does several times per character per frame.
void BM_SetParameters(benchmark::State& state) {
  (void)Animator::StaticType();
  World world(DemoContent());
  World::Scope scope(world);
  auto* animator = world.Instantiate("anim_Character")->GetComponent<Animator>();
  float v = 0;
  // No world frame runs in this loop, so only the writes are timed. The float value moves on each
  // pass while the int and bool writes repeat theirs.
  for (auto _ : state) {
    animator->SetFloat("Velocity", v);
    animator->SetFloat("SideVelocity", v);
    animator->SetInt("BodyState", 0);
    animator->SetBool("Falling", false);
    v += 0.001f;
  }
  // Four writes a pass; change this number along with the calls in the loop.
  state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_SetParameters);

}  // namespace
}  // namespace kelto

BENCHMARK_MAIN();
