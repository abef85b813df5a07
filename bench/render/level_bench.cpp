// Frame time of the game's levels in the window, under the machine's OpenGL (llvmpipe on a
// server: `LP_NUM_THREADS=2 taskset -c 2,3 xvfb-run -a -s "-screen 0 1280x720x24"
// bench_render_level`).
//   Level/L/Q/C  level L at eye height in a town's street with C characters standing about;
//                quality Q (0 low, 1 medium, 2 high): sun shadows (blobs at low, a map above),
//                sky, clouds, fog, every prop; world frame + every camera + present.
//                L 0: the island, looking along its main road over houses, woods and hills;
//                L 1: the battle royale level (1 km², five towns, thousands of props), from
//                the edge of its northern town across its houses to the woods and hills.
// Counters: fps (frames per second of wall time), all_threads_cpu_ms (CPU time of every thread
// per frame), main_thread_cpu_ms (the part of it on the thread that plans, shades vertices and
// sets up triangles; the rest is the rasteriser's threads), of it plan_ms (planning the views
// and packing their instances) and draw_ms (issuing the draws: the rasteriser's vertex work
// and triangle set-up), draw_calls, triangles and instances (mesh copies) of the last frame.
// BENCH_SHOT=path saves the last frame of each run (the scene's and quality's names and .png
// are appended).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdlib>
#include <ctime>

#include "apps/kelto/register_types.h"
#include "platform/engine/content.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/world.h"
#include "platform/render/camera.h"
#include "platform/render/color_swatch.h"
#include "platform/render/quality.h"
#include "platform/render/terrain.h"
#include "platform/render/window.h"

namespace kelto {
namespace {

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

float GroundAt(World& world, float x, float z) {
  for (Terrain* t : world.FindObjectsOfType<Terrain>())
    return t->gameObject().Position().y + t->SampleHeight({x, 0, z});
  return 0;
}

// Where a level is looked at: its scene, the eye's and the view's ground points, and the
// corner of the rows the characters stand in.
struct BenchView {
  const char* scene;
  Vec2 eye, at, crowd;
};
constexpr BenchView kViews[] = {
    {"island", {-32, 1.5f}, {20, 0}, {-20, -7}},
    {"battleroyale", {-285, 235}, {-200, 262}, {-270, 236}},
};

// Characters' figures: the player template's body, without the player's behaviour (the
// bench draws; it does not play).
void PlaceCharacters(World& world, int count, Vec2 corner) {
  for (int i = 0; i < count; ++i) {
    // Rows along the street and the fields beside it, a few metres apart.
    float x = corner.x + float(i % 10) * 5.5f, z = corner.y + float(i / 10) * 3.5f;
    GameObject* figure = world.Instantiate("CharacterFigure", {x, GroundAt(world, x, z), z},
                                           glm::angleAxis(float(i) * 0.7f, Vec3{0, 1, 0}));
    if (!figure) return;
    if (auto* clothes = figure->GetComponent<ColorSwatch>()) clothes->SetChoice(i);
  }
}

void Level(benchmark::State& state) {
  if (!GameWindow::DisplayAvailable()) {
    state.SkipWithError("no display; run under xvfb-run");
    return;
  }
  RegisterAllTypes();
  std::vector<std::string> errors;
  World world(ContentLibrary::Load(ContentLibrary::DefaultDirectory(), errors));
  World::Scope scope(world);
  WindowOptions options;
  options.vsync = false;
  options.hidden = true;
  std::string error;
  auto window = GameWindow::Open(world, options, error);
  if (!window) {
    state.SkipWithError(error.c_str());
    return;
  }
  const BenchView& view = kViews[state.range(0)];
  if (!world.Scenes().LoadSceneNow(view.scene)) {
    state.SkipWithError(Cat("the ", view.scene, " scene does not load").c_str());
    return;
  }
  const RenderQuality quality = RenderQuality(state.range(1));
  GraphicsQuality::Of(world).level = quality;
  PlaceCharacters(world, int(state.range(2)), view.crowd);
  GameObject* eye = world.CreateObject("Bench Camera");
  eye->tag = "MainCamera";
  eye->SetPosition({view.eye.x, GroundAt(world, view.eye.x, view.eye.y) + 1.7f, view.eye.y});
  eye->LookAt({view.at.x, GroundAt(world, view.at.x, view.at.y) + 1.2f, view.at.y});
  eye->AddComponent<Camera>()->FarClipPlane = 800;
  for (int i = 0; i < 5; ++i) {  // mesh uploads and shader warm-up
    world.Frame(1.0f / 60);
    window->Present();
  }
  double cpuBefore = ProcessCpuSeconds(), mainBefore = ThreadCpuSeconds();
  double planMs = 0, drawMs = 0;
  for (auto _ : state) {
    world.Frame(1.0f / 60);
    planMs += window->LastPlanMs();
    drawMs += window->LastDrawMs();
    window->Present();
  }
  const double mainCpu = ThreadCpuSeconds() - mainBefore;
  window->CaptureNextFrame();
  window->Present();
  if (const char* shot = std::getenv("BENCH_SHOT"))
    WritePng(Cat(shot, ".", view.scene, ".", RenderQualityName(quality), ".png"),
             window->LastCapture(), error);
  state.counters["fps"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["all_threads_cpu_ms"] =
      (ProcessCpuSeconds() - cpuBefore) * 1000 / double(std::max<int64_t>(1, state.iterations()));
  state.counters["main_thread_cpu_ms"] =
      mainCpu * 1000 / double(std::max<int64_t>(1, state.iterations()));
  const double frames = double(std::max<int64_t>(1, state.iterations()));
  state.counters["plan_ms"] = planMs / frames;
  state.counters["draw_ms"] = drawMs / frames;
  state.counters["draw_calls"] = window->LastDrawCalls();
  state.counters["triangles"] = double(window->LastTriangles());
  state.counters["instances"] = window->LastInstances();
  state.SetLabel(Cat(view.scene, ", ", RenderQualityName(quality), " on ", window->RendererName()));
}

BENCHMARK(Level)
    ->Args({0, 0, 0})
    ->Args({0, 0, 50})
    ->Args({0, 1, 50})
    ->Args({0, 2, 50})
    ->Args({1, 0, 0})
    ->Args({1, 0, 50})
    ->Args({1, 1, 50})
    ->Args({1, 2, 50})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3);

}  // namespace
}  // namespace kelto

BENCHMARK_MAIN();
