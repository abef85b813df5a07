// Frame time of the windowed client under the machine's OpenGL (llvmpipe on a server: run it
// under Xvfb, `xvfb-run -a -s "-screen 0 1280x720x24" bench_render`).
//   Frame/2000          a 1280x720 frame of 2,000 primitives: 20 distinct meshes (five kinds
//                       at four tessellations), each with its own material, lit by a sun, with
//                       sky and fog; world frame + every camera + present
//   FrameWithHud/2000   the same with a HUD of 60 widgets (panels, bars, texts) and a GUI pass
//   PlanOnly/2000       the CPU side alone (culling and batching), no window needed
// Counters: fps (frames per second of wall time), all_threads_cpu_ms (CPU time of every thread
// per frame, the rasteriser's included: what the frame costs on a machine that is also busy
// with other work), draw_calls and triangles of the last frame.
// BENCH_WIDTH / BENCH_HEIGHT change the window size; BENCH_SHOT=path.png saves the last frame.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdlib>

#include "platform/engine/content.h"
#include "platform/engine/game_object.h"
#include "platform/engine/screen.h"
#include "platform/engine/world.h"
#include "platform/render/camera.h"
#include "platform/render/lighting.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/window.h"
#include "platform/ui/graphic.h"
#include "platform/ui/gui.h"
#include "platform/ui/rect_transform.h"

namespace kelto {
namespace {

class Overlay : public Component {
  KELTO_COMPONENT(Overlay, Component)
 public:
  void OnGui() override {
    Gui::Label({10, 690, 400, 20}, "<color=yellow>FPS</color> 60  ping 32 ms");
    Gui::Button({1160, 680, 100, 30}, "Menu");
  }
};

// 2,000 primitives in rows filling the view: mesh kind and detail cycle together, so the 20
// meshes each carry 100 instances and their own colour, shine and glow.
void BuildScene(World& world, int count) {
  GameObject* camera = world.CreateObject("Main Camera");
  camera->tag = "MainCamera";
  camera->SetPosition({0, 12, -30});
  camera->LookAt({0, 0, 20});
  auto* cam = camera->AddComponent<Camera>();
  cam->FarClipPlane = 500;
  GameObject* sun = world.CreateObject("Sun");
  sun->SetEulerAngles({50, -30, 0});
  sun->AddComponent<Light>();
  auto* settings = world.CreateObject("Settings")->AddComponent<RenderSettings>();
  settings->Fog = true;
  settings->FogDensity = 0.008f;
  const char* kinds[] = {"box", "sphere", "capsule", "cylinder", "plane"};
  for (int i = 0; i < count; ++i) {
    int combo = i % 20;
    GameObject* o = world.CreateObject("Thing");
    o->SetPosition(
        {float(i % 50) * 1.6f - 40, 0.6f + float((i / 50) % 4) * 1.5f, float(i / 200) * 4.0f});
    o->SetEulerAngles({float(i * 7 % 360), float(i * 13 % 360), 0});
    o->SetLocalScale(combo % 5 == 4 ? Vec3{0.1f, 1, 0.1f} : Vec3{1, 1, 1});
    auto* r = o->AddComponent<MeshRenderer>();
    r->Mesh.name = kinds[combo % 5];
    r->Detail = combo / 5;
    r->Color = {0.3f + 0.035f * float(combo), 0.8f - 0.03f * float(combo), 0.5f, 1};
    r->Specular = 0.1f * float(combo % 4);
    r->Smoothness = 0.2f + 0.03f * float(combo);
    r->Emission = {0.01f * float(combo % 3), 0, 0, 1};
  }
}

void BuildHud(World& world) {
  GameObject* canvas = world.CreateObject("HUD");
  canvas->AddComponent<RectTransform>();
  canvas->AddComponent<Canvas>();
  for (int i = 0; i < 20; ++i) {
    GameObject* panel = world.CreateObject("Panel", canvas);
    auto* rt = panel->AddComponent<RectTransform>();
    rt->AnchorMin = rt->AnchorMax = {0, 0};
    rt->Pivot = {0, 0};
    rt->AnchoredPosition = {10 + float(i % 10) * 125, 10 + float(i / 10) * 60};
    rt->SizeDelta = {120, 50};
    panel->AddComponent<Image>()->Color = {0, 0, 0, 0.5f};
    GameObject* bar = world.CreateObject("Bar", panel);
    auto* barRect = bar->AddComponent<RectTransform>();
    barRect->AnchorMin = {0, 0};
    barRect->AnchorMax = {1, 0.3f};
    barRect->SizeDelta = {-8, 0};
    auto* fill = bar->AddComponent<Image>();
    fill->Color = {0.9f, 0.2f, 0.2f, 1};
    fill->Filled = true;
    fill->FillAmount = 0.05f * float(i);
    GameObject* label = world.CreateObject("Label", panel);
    auto* labelRect = label->AddComponent<RectTransform>();
    labelRect->AnchorMin = {0, 0.3f};
    labelRect->AnchorMax = {1, 1};
    labelRect->SizeDelta = {0, 0};
    auto* text = label->AddComponent<Text>();
    text->Content = "Ammo <color=#F0C200FF>30</color> / 120";
    text->FontSize = 16;
    text->Alignment = TextAnchor::MiddleCenter;
  }
  world.CreateObject("Overlay")->AddComponent<Overlay>();
}

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

void RunFrames(benchmark::State& state, bool hud) {
  if (!GameWindow::DisplayAvailable()) {
    state.SkipWithError("no display; run under xvfb-run");
    return;
  }
  std::vector<std::string> errors;
  World world(ContentLibrary::Load(ContentLibrary::DefaultDirectory(), errors));
  World::Scope scope(world);
  WindowOptions options;
  if (const char* w = std::getenv("BENCH_WIDTH")) options.width = std::atoi(w);
  if (const char* h = std::getenv("BENCH_HEIGHT")) options.height = std::atoi(h);
  options.vsync = false;
  options.hidden = true;
  std::string error;
  auto window = GameWindow::Open(world, options, error);
  if (!window) {
    state.SkipWithError(error.c_str());
    return;
  }
  BuildScene(world, int(state.range(0)));
  if (hud) BuildHud(world);
  for (int i = 0; i < 5; ++i) {  // mesh uploads and shader warm-up
    world.Frame(1.0f / 60);
    window->Present();
  }
  double cpuBefore = ProcessCpuSeconds();
  for (auto _ : state) {
    world.Frame(1.0f / 60);
    window->Present();
  }
  // A read-back waits for the last frame to finish, so no frame is left uncounted.
  window->CaptureNextFrame();
  window->Present();
  if (const char* shot = std::getenv("BENCH_SHOT")) WritePng(shot, window->LastCapture(), error);
  state.counters["fps"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  // CPU time of every thread (the rasteriser's included) per frame: steadier than the wall
  // clock on a busy machine.
  state.counters["all_threads_cpu_ms"] =
      (ProcessCpuSeconds() - cpuBefore) * 1000 / double(std::max<int64_t>(1, state.iterations()));
  state.counters["draw_calls"] = window->LastDrawCalls();
  state.counters["triangles"] = double(window->LastTriangles());
  state.SetLabel(window->RendererName());
}

void Frame(benchmark::State& state) {
  RunFrames(state, false);
}
void FrameWithHud(benchmark::State& state) {
  RunFrames(state, true);
}

void PlanOnly(benchmark::State& state) {
  World world(std::make_shared<ContentLibrary>());
  World::Scope scope(world);
  BuildScene(world, int(state.range(0)));
  Camera* camera = Camera::Main();
  std::size_t batches = 0;
  for (auto _ : state) {
    DrawPlan plan = PlanMeshes(world, *camera);
    batches = plan.opaque.size();
    benchmark::DoNotOptimize(plan);
  }
  state.counters["batches"] = double(batches);
}

BENCHMARK(Frame)->Arg(0)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(FrameWithHud)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(PlanOnly)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kelto

BENCHMARK_MAIN();
