#pragma once
// Draws the widget layer's and the GUI pass's draw lists with Dear ImGui's OpenGL 3 backend,
// using the font atlas the widget layer measured with.
#include <filesystem>
#include <string>

#include "platform/ui/draw_list.h"

struct ImGuiContext;

namespace kelto::gl {

class GpuRenderer;

class UiPresenter {
 public:
  UiPresenter() = default;
  ~UiPresenter();
  UiPresenter(const UiPresenter&) = delete;
  UiPresenter& operator=(const UiPresenter&) = delete;

  bool Init(std::string& error);
  // Draws the lists in order into the bound framebuffer of `width` x `height` pixels.
  void Draw(const UiDrawList* const* lists, int count, int width, int height, float deltaTime,
            GpuRenderer& renderer, const std::filesystem::path& contentDirectory);

 private:
  ImGuiContext* context = nullptr;
};

}  // namespace kelto::gl
