/*
 * Paints the UI's command lists over the bound framebuffer through Dear ImGui and its OpenGL
 * backend. Init makes a context around the shared font atlas; Draw then runs one whole ImGui frame
 * per call, adding the commands to the background list in order, so later ones cover earlier ones.
 * Textures are looked up in the GpuRenderer. Init has to succeed before Draw, with the GL context
 * current.
 */
#include "platform/render/gl/ui_presenter.h"

#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <algorithm>
#include <cstdint>

#include "platform/render/gl/gpu_renderer.h"
#include "platform/ui/backend/font_atlas.h"

namespace kelto::gl {

UiPresenter::~UiPresenter() {
  if (!context) return;
  // The backend finds its data through the current context, so ours is selected first and the
  // backend shut down before the context goes.
  ImGui::SetCurrentContext(context);
  ImGui_ImplOpenGL3_Shutdown();
  ImGui::DestroyContext(context);
}

bool UiPresenter::Init(std::string& error) {
  context = ImGui::CreateContext(ui_backend::SharedFontAtlas());
  ImGui::SetCurrentContext(context);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  if (!ImGui_ImplOpenGL3_Init("#version 330 core")) {
    error = "Dear ImGui's OpenGL 3 backend did not start";
    return false;
  }
  return true;
}

void UiPresenter::Draw(const UiDrawList* const* lists, int count, int width, int height,
                       float deltaTime, GpuRenderer& renderer,
                       const std::filesystem::path& contentDirectory) {
  ImGui::SetCurrentContext(context);
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(float(width), float(height));
  // ImGui wants a positive time step; two draws at the same instant would give 0.
  io.DeltaTime = std::max(deltaTime, 1e-4f);
  ImGui_ImplOpenGL3_NewFrame();
  ImGui::NewFrame();
  ImDrawList* dl = ImGui::GetBackgroundDrawList();
  const float h = float(height);
  // Our lists have y up from the bottom; ImGui has y down from the top.
  auto at = [h](Vec2 p) { return ImVec2(p.x, h - p.y); };
  for (int l = 0; l < count; ++l) {
    if (!lists[l]) continue;
    for (const UiDrawCommand& c : lists[l]->commands) {
      // Flipping y swaps the edges: at height 720, a clip at y 100 of height 50 runs from 570 to
      // 620.
      if (c.clipped)
        dl->PushClipRect(ImVec2(c.clip.x, h - (c.clip.y + c.clip.height)),
                         ImVec2(c.clip.x + c.clip.width, h - c.clip.y), true);
      ImU32 color =
          ImGui::ColorConvertFloat4ToU32(ImVec4(c.color.r, c.color.g, c.color.b, c.color.a));
      if (c.kind == UiDrawCommand::Kind::Text) {
        ImFont* font = ui_backend::FindFont(c.font, c.bold, c.fontSize);
        // ImGui places text by its top left, which is corner 3.
        dl->AddText(font, c.fontSize, at(c.corners[3]), color, c.text.data(),
                    c.text.data() + c.text.size());
      } else {
        GLuint texture = 0;
        bool flip = false;  // sprites are stored top row first; render textures bottom first
        if (c.texture) {
          texture = renderer.TextureOf(c.texture);
        } else if (!c.sprite.empty()) {
          if (auto* s = renderer.SpriteNamed(c.sprite, contentDirectory)) texture = s->texture;
          flip = true;
        }
        // A texture that is not available leaves 0, and the quad is filled with its plain colour
        // instead.
        if (texture) {
          auto uv = [&](float u, float v) { return ImVec2(u, flip ? 1 - v : v); };
          dl->AddImageQuad((ImTextureID)(intptr_t)texture, at(c.corners[0]), at(c.corners[1]),
                           at(c.corners[2]), at(c.corners[3]), uv(c.uvMin.x, c.uvMin.y),
                           uv(c.uvMax.x, c.uvMin.y), uv(c.uvMax.x, c.uvMax.y),
                           uv(c.uvMin.x, c.uvMax.y), color);
        } else {
          dl->AddQuadFilled(at(c.corners[0]), at(c.corners[1]), at(c.corners[2]), at(c.corners[3]),
                            color);
        }
      }
      if (c.clipped) dl->PopClipRect();
    }
  }
  ImGui::Render();
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

}  // namespace kelto::gl
