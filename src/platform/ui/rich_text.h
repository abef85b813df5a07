#pragma once
// Texts with simple style tags, and their layout in a rectangle.
//
// Tags (when rich text is on): <color=NAME> (aqua, black, blue, brown, cyan, darkblue, fuchsia,
// green, grey, lightblue, lime, magenta, maroon, navy, olive, orange, purple, red, silver,
// teal, white, yellow), <color=#RRGGBB> or <color=#RRGGBBAA> (the value may be quoted with ' or
// "), <b>, <i>, <size=N>, each closed by its </…>. Tags nest. A tag that is malformed, unknown
// or closes something that is not open is shown as plain text.
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/field_codec.h"
#include "platform/engine/math.h"
#include "platform/ui/rect_transform.h"

namespace kelto {

struct StyledRun {
  std::string text;
  Color color;
  float size = 14;
  bool bold = false;
  bool italic = false;
  friend bool operator==(const StyledRun&, const StyledRun&) = default;
};

struct TextStyle {
  Color color;
  float size = 14;
  bool bold = false;
  bool italic = false;
};

std::vector<StyledRun> ParseRichText(std::string_view text, const TextStyle& base,
                                     bool richText = true);
// A colour by tag value: a name above or "#RRGGBB(AA)".
std::optional<Color> ParseTagColor(std::string_view value);

enum class TextAnchor {
  UpperLeft,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight
};
template <>
struct EnumNames<TextAnchor> {
  static constexpr std::pair<std::string_view, TextAnchor> values[] = {
      {"UpperLeft", TextAnchor::UpperLeft},       {"UpperCenter", TextAnchor::UpperCenter},
      {"UpperRight", TextAnchor::UpperRight},     {"MiddleLeft", TextAnchor::MiddleLeft},
      {"MiddleCenter", TextAnchor::MiddleCenter}, {"MiddleRight", TextAnchor::MiddleRight},
      {"LowerLeft", TextAnchor::LowerLeft},       {"LowerCenter", TextAnchor::LowerCenter},
      {"LowerRight", TextAnchor::LowerRight}};
};

struct TextLayoutOptions {
  std::string font;
  TextAnchor alignment = TextAnchor::UpperLeft;
  bool wrap = true;      // break lines at the rectangle's width
  bool truncate = true;  // drop lines (after the first) that do not fit the height
  float lineSpacing = 1;
};

// One run placed on a line: `position` is its top-left corner in the rectangle's space (y up).
struct PlacedRun {
  std::string text;
  Color color;
  float size = 14;
  bool bold = false;
  bool italic = false;
  Vec2 position{0, 0};
  float width = 0;
  int line = 0;
};

struct TextLayout {
  std::vector<PlacedRun> runs;
  int lines = 0;
  Vec2 size{0, 0};  // of the laid-out block
};

TextLayout LayoutText(const std::vector<StyledRun>& runs, const UiRect& rect,
                      const TextLayoutOptions& options);

// The plain text of runs (tags removed).
std::string PlainText(const std::vector<StyledRun>& runs);

}  // namespace kelto
