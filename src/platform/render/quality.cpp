#include "platform/render/quality.h"

#include <cctype>
#include <string>

#include "platform/engine/world.h"

namespace kelto {

QualityProfile ProfileOf(RenderQuality quality) {
  switch (quality) {
    // No shadow map: blobs where shadows fall cost neither a caster pass nor a comparison
    // per pixel. Five eighths of the resolution shade two fifths of the pixels (at three
    // quarters, a fifth more CPU a frame for a picture one can hardly tell apart).
    case RenderQuality::Low: return {0, 40, 1, 0.75f, false, false, 1, 0.625f, true};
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
