#include "platform/render/quality.h"

#include <cctype>
#include <string>

#include "platform/engine/world.h"

namespace kelto {

QualityProfile ProfileOf(RenderQuality quality) {
  switch (quality) {
    // No shadow map: blobs where shadows fall cost neither a caster pass nor a comparison
    // per pixel. Half the resolution along each side: a quarter of the pixels to fill, which
    // is most of a software rasteriser's work, and each view pixel covers an even 2x2 block
    // of the window (at five eighths the stretch made columns one and two pixels wide in
    // turn, for a third more CPU a frame). No highlights: shaded at the vertices they hardly
    // show, and their power cost a seventh of the vertex work.
    case RenderQuality::Low: return {0, 40, 1, 0.75f, false, false, 1, 0.5f, true, 1.0f, false};
    case RenderQuality::Medium: return {2048, 60, 1, 1, false, true, 1, 1};
    case RenderQuality::High: return {4096, 100, 4, 1.4f, true, true, 1, 1};
  }
  return {};
}

std::optional<RenderQuality> ParseRenderQuality(std::string_view name) {
  std::string lower;
  for (char c : name) lower += char(std::tolower((unsigned char)c));
  for (const auto& [text, value] : EnumNames<RenderQuality>::values) {
    std::string candidate;
    for (char c : text) candidate += char(std::tolower((unsigned char)c));
    if (candidate == lower) return value;
  }
  return std::nullopt;
}

std::string_view RenderQualityName(RenderQuality quality) {
  for (const auto& [text, value] : EnumNames<RenderQuality>::values)
    if (value == quality) return text;
  return "Medium";
}

GraphicsQuality& GraphicsQuality::Of(World& world) {
  return world.Local<GraphicsQuality>();
}

}  // namespace kelto
