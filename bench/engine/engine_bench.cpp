// Object churn and the per-frame pass over many components.
//   bench_engine                      all benchmarks
// Counters: per_object_bytes is the heap held per live object (one component, one child-free
// object), measured with glibc's allocator statistics.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include "platform/engine/content.h"
#include "platform/engine/log.h"
#include "platform/engine/world.h"

namespace kelto {
namespace {

class Spinner : public Component {
  KELTO_COMPONENT(Spinner, Component)
 public:
  static void Describe(TypeBuilder<Spinner>& type) { type.Field("Speed", &Spinner::Speed); }
  float Speed = 90;
  float angle = 0;
  void OnFrame() override { angle += Speed * Clock().deltaTime; }
};

std::shared_ptr<ContentLibrary> Library() {
  (void)Spinner::StaticType();
  auto library = std::make_shared<ContentLibrary>();
  Value crate;
  std::string error;
  ParseJson(R"({"name": "Crate", "components": [{"type": "Spinner", "fields": {"Speed": 45}}]})",
            crate, error);
  library->AddTemplate("Crate", crate);
  return library;
}

void InstantiateAndDestroy10k(benchmark::State& state) {
  World world(Library());
  World::Scope scope(world);
  std::vector<GameObject*> made(10000);
  for (auto _ : state) {
    for (auto& o : made) o = world.Instantiate("Crate", {1, 0, 1});
    for (auto* o : made) world.Destroy(o);
    world.Frame(1.0f / 60);
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(InstantiateAndDestroy10k)->Unit(benchmark::kMillisecond);

void FrameOver10kComponents(benchmark::State& state) {
  World world(Library());
  World::Scope scope(world);
  std::size_t before = mallinfo2().uordblks;
  for (int i = 0; i < 10000; ++i) world.CreateObject("Spinner")->AddComponent<Spinner>();
  std::size_t after = mallinfo2().uordblks;
  world.Frame(1.0f / 60);  // runs the start hooks
  for (auto _ : state) world.Frame(1.0f / 60);
  state.counters["per_object_bytes"] = double(after - before) / 10000;
}
BENCHMARK(FrameOver10kComponents)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kelto

BENCHMARK_MAIN();
