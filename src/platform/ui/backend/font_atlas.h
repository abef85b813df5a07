#pragma once
// For the drawing backend only (platform/render): the Dear ImGui font atlas behind FontLibrary,
// so that what the widget layer measured is what ImGui draws. Game code never includes this.
#include <string_view>

struct ImFontAtlas;
struct ImFont;

namespace kelto::ui_backend {

// The built atlas (its texture data is ready to upload).
ImFontAtlas* SharedFontAtlas();
// The baked font for a name, weight and pixel size (the nearest baked size; draw with `size`).
ImFont* FindFont(std::string_view name, bool bold, float size);

}  // namespace kelto::ui_backend
