/*
 * Turns marked-up text into styled runs and places them in a rectangle. ParseRichText keeps a
 * current style and a stack of open tags, and starts a new run where the style changes. LayoutText
 * cuts those runs into words, spaces and line breaks, gathers them into lines by measured width,
 * then sets positions from the alignment. Its tokens point back into the caller's runs for their
 * style, while the returned layout holds its own copies.
 */
#include "platform/ui/rich_text.h"

#include <algorithm>
#include <cctype>

#include "platform/engine/strings.h"
#include "platform/ui/fonts.h"
#include "platform/ui/utf8.h"

namespace kelto {

namespace {

struct NamedColor {
  std::string_view name;
  uint32_t rgba;
};
// Packed as 0xRRGGBBAA, each one opaque. ParseTagColor compares names exactly, so "Red" is not
// found.
constexpr NamedColor kNamedColors[] = {
    {"aqua", 0x00ffffff},      {"black", 0x000000ff},  {"blue", 0x0000ffff},
    {"brown", 0xa52a2aff},     {"cyan", 0x00ffffff},   {"darkblue", 0x0000a0ff},
    {"fuchsia", 0xff00ffff},   {"green", 0x008000ff},  {"grey", 0x808080ff},
    {"lightblue", 0xadd8e6ff}, {"lime", 0x00ff00ff},   {"magenta", 0xff00ffff},
    {"maroon", 0x800000ff},    {"navy", 0x000080ff},   {"olive", 0x808000ff},
    {"orange", 0xffa500ff},    {"purple", 0x800080ff}, {"red", 0xff0000ff},
    {"silver", 0xc0c0c0ff},    {"teal", 0x008080ff},   {"white", 0xffffffff},
    {"yellow", 0xffff00ff},
};

// Reads the bytes from the highest down and maps 0..255 to 0..1: 0xffa500ff gives 1, about 0.647,
// 0 and 1.
Color FromRgba(uint32_t v) {
  return {float((v >> 24) & 0xff) / 255.0f, float((v >> 16) & 0xff) / 255.0f,
          float((v >> 8) & 0xff) / 255.0f, float(v & 0xff) / 255.0f};
}

// Gives 0 to 15, or -1 for anything that is not a hex digit. The cast is needed because tolower is
// undefined for negative char values.
int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = char(std::tolower(static_cast<unsigned char>(c)));
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Strips one pair of matching quotes; a lone quote or a mixed pair stays in the value. The result
// is a view into the argument's storage.
std::string_view Unquote(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '\'' || v.front() == '"') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

enum class TagKind { Bold, Italic, Color, Size };

}  // namespace

std::optional<Color> ParseTagColor(std::string_view value) {
  value = Unquote(value);
  if (!value.empty() && value[0] == '#') {
    // The sizes count the '#': 7 for RRGGBB, 9 for RRGGBBAA.
    if (value.size() != 7 && value.size() != 9) return std::nullopt;
    uint32_t v = 0;
    for (std::size_t i = 1; i < value.size(); ++i) {
      int h = Hex(value[i]);
      if (h < 0) return std::nullopt;
      v = (v << 4) | uint32_t(h);
    }
    // Makes room for an opaque alpha: #ff8000 is 0x00ff8000 so far and becomes 0xff8000ff. Without
    // the shift, red would be read as 0 and alpha as 0.
    if (value.size() == 7) v = (v << 8) | 0xff;
    return FromRgba(v);
  }
  for (auto& named : kNamedColors)
    if (named.name == value) return FromRgba(named.rgba);
  return std::nullopt;
}

// With rich false the text comes out as a single run in the base style; empty text gives no runs.
// A tag still open at the end applies up to there.
std::vector<StyledRun> ParseRichText(std::string_view text, const TextStyle& base, bool rich) {
  std::vector<StyledRun> runs;
  TextStyle style = base;
  // Holds the whole style from before the tag, so closing restores it in one step instead of
  // undoing a single property.
  struct Open {
    TagKind kind;
    TextStyle before;
  };
  std::vector<Open> open;
  std::string pending;
  // Must run before style changes, as it stamps the pending text with the current style. Text that
  // matches the last run is joined to it: "a<b></b>c" gives one run, "ac".
  auto flush = [&] {
    if (pending.empty()) return;
    if (!runs.empty() && runs.back().color == style.color && runs.back().size == style.size &&
        runs.back().bold == style.bold && runs.back().italic == style.italic) {
      runs.back().text += pending;
    } else {
      runs.push_back({pending, style.color, style.size, style.bold, style.italic});
    }
    pending.clear();
  };
  // Applies one tag; false when it is not a tag we know (then it shows as text).
  auto apply = [&](std::string_view tag) {
    if (!tag.empty() && tag[0] == '/') {
      std::string_view name = tag.substr(1);
      TagKind kind;
      if (name == "b")
        kind = TagKind::Bold;
      else if (name == "i")
        kind = TagKind::Italic;
      else if (name == "color")
        kind = TagKind::Color;
      else if (name == "size")
        kind = TagKind::Size;
      else
        return false;
      // Only the innermost tag can be closed: in "<b><i>x</b>" the top of the stack is Italic, so
      // "</b>" shows as text and both styles stay on.
      if (open.empty() || open.back().kind != kind) return false;
      flush();
      style = open.back().before;
      open.pop_back();
      return true;
    }
    // Changes go to a copy, so a tag rejected further down leaves the current style as it was.
    TextStyle next = style;
    TagKind kind;
    if (tag == "b") {
      kind = TagKind::Bold;
      next.bold = true;
    } else if (tag == "i") {
      kind = TagKind::Italic;
      next.italic = true;
    } else if (tag.rfind("color=", 0) == 0) {
      auto color = ParseTagColor(tag.substr(6));
      if (!color) return false;
      kind = TagKind::Color;
      next.color = *color;
    } else if (tag.rfind("size=", 0) == 0) {
      auto size = ParseNumber<float>(Unquote(tag.substr(5)));
      if (!size || *size <= 0 || *size > 1000) return false;
      kind = TagKind::Size;
      next.size = *size;
    } else {
      return false;
    }
    flush();
    // Saves the style from before this tag, so it has to come ahead of the assignment below.
    open.push_back({kind, style});
    style = next;
    return true;
  };

  for (std::size_t i = 0; i < text.size();) {
    if (rich && text[i] == '<') {
      std::size_t close = text.find('>', i + 1);
      // Another '<' ahead of the next '>' means this one starts no tag: in "a < b <i>c</i>" the
      // first '<' is copied as text and the second gets its own try.
      std::size_t nextOpen = text.find('<', i + 1);
      if (close != std::string_view::npos &&
          (nextOpen == std::string_view::npos || close < nextOpen) &&
          apply(text.substr(i + 1, close - i - 1))) {
        i = close + 1;
        continue;
      }
    }
    pending.push_back(text[i]);
    ++i;
  }
  flush();
  return runs;
}

std::string PlainText(const std::vector<StyledRun>& runs) {
  std::string out;
  for (auto& r : runs) out += r.text;
  return out;
}

namespace {

struct Token {
  enum class Kind { Word, Space, Newline } kind;
  std::string text;
  const StyledRun* style;
  float width = 0;
};

struct Line {
  std::vector<Token> tokens;
  float width = 0;
  float height = 0;      // the largest size on the line
  bool wrapped = false;  // started by a wrap (leading spaces are dropped)
};

}  // namespace

TextLayout LayoutText(const std::vector<StyledRun>& runs, const UiRect& rect,
                      const TextLayoutOptions& options) {
  FontLibrary& fonts = FontLibrary::Global();
  auto measure = [&](const StyledRun& s, std::string_view t) {
    return fonts.MeasureWidth(options.font, s.bold, s.size, t);
  };

  // Split into words, spaces and line breaks, each with its style.
  std::vector<Token> tokens;
  // Tokens end at run borders, so "ab<b>cd</b>" gives two words and a line may wrap between them.
  for (const StyledRun& run : runs) {
    const std::string& t = run.text;
    for (std::size_t i = 0; i < t.size();) {
      if (t[i] == '\n') {
        tokens.push_back({Token::Kind::Newline, "", &run, 0});
        ++i;
        continue;
      }
      bool space = t[i] == ' ' || t[i] == '\t';
      std::size_t j = i;
      while (j < t.size() && t[j] != '\n' && ((t[j] == ' ' || t[j] == '\t') == space)) ++j;
      std::string piece = t.substr(i, j - i);
      tokens.push_back(
          {space ? Token::Kind::Space : Token::Kind::Word, piece, &run, measure(run, piece)});
      i = j;
    }
  }

  std::vector<Line> lines(1);
  auto lineOf = [&]() -> Line& { return lines.back(); };
  // Takes the width off together with the tokens, so centred and right-aligned lines are placed by
  // their visible text.
  auto trimTrailingSpaces = [](Line& line) {
    while (!line.tokens.empty() && line.tokens.back().kind == Token::Kind::Space) {
      line.width -= line.tokens.back().width;
      line.tokens.pop_back();
    }
  };
  auto add = [&](Token token) {
    Line& line = lineOf();
    line.width += token.width;
    line.height = std::max(line.height, token.style->size);
    line.tokens.push_back(std::move(token));
  };
  // Spaces at a wrap go on both sides: they are trimmed from the line being left and skipped at
  // the start of the new one. After an explicit line break, leading spaces are kept.
  auto newLine = [&](bool wrapped) {
    if (wrapped) trimTrailingSpaces(lineOf());
    lines.emplace_back();
    lineOf().wrapped = wrapped;
  };
  // The small margin keeps rounding from wrapping text that just fits.
  const float limit = rect.width + 0.01f;
  for (Token& token : tokens) {
    switch (token.kind) {
      case Token::Kind::Newline:
        // A blank line has no token to give it a height, so it takes the size of the run that
        // holds the break.
        if (lineOf().tokens.empty()) lineOf().height = std::max(lineOf().height, token.style->size);
        newLine(false);
        break;
      case Token::Kind::Space:
        if (!(lineOf().wrapped && lineOf().tokens.empty())) add(std::move(token));
        break;
      case Token::Kind::Word: {
        if (options.wrap && !lineOf().tokens.empty() && lineOf().width + token.width > limit)
          newLine(true);
        // A word wider than the whole line breaks between characters.
        while (options.wrap && token.width > limit && lineOf().tokens.empty()) {
          std::size_t cut = 0;
          // Looks for the longest prefix that fits, stepping by whole UTF-8 characters. With 10
          // units per character and a width of 35, cut stops after three characters.
          for (std::size_t k = utf8::Next(token.text, 0); k <= token.text.size();
               k = utf8::Next(token.text, k)) {
            if (measure(*token.style, std::string_view(token.text).substr(0, k)) > limit) break;
            cut = k;
            if (k == token.text.size()) break;
          }
          // Without this, a rectangle narrower than one character would cut nothing off and the
          // loop would never end.
          if (cut == 0) cut = utf8::Next(token.text, 0);  // at least one character per line
          // What is left cannot be split further; the add below places it although it is too wide.
          if (cut >= token.text.size()) break;
          std::string head = token.text.substr(0, cut);
          add({Token::Kind::Word, head, token.style, measure(*token.style, head)});
          token.text.erase(0, cut);
          token.width = measure(*token.style, token.text);
          newLine(true);
        }
        add(std::move(token));
        break;
      }
    }
  }
  if (lines.back().tokens.empty() && lines.size() > 1 && lines.back().wrapped) lines.pop_back();

  // Empty lines take the size of the first run (or 14).
  float defaultSize = runs.empty() ? 14.0f : runs.front().size;
  std::vector<float> heights;
  for (Line& line : lines) {
    if (line.height <= 0) line.height = defaultSize;
    // Spacing scales only the step between lines; line.height stays unscaled for the baseline sum
    // further down.
    heights.push_back(line.height * options.lineSpacing);
  }
  std::size_t shown = lines.size();
  if (options.truncate) {
    float used = 0;
    shown = 0;
    for (float h : heights) {
      // With three lines of 20 and a rectangle 45 high, two are shown, as 60 is over 45.5. The
      // first line stays even when it is too tall.
      if (shown > 0 && used + h > rect.height + 0.5f) break;
      used += h;
      ++shown;
    }
  }
  float total = 0, widest = 0;
  for (std::size_t i = 0; i < shown; ++i) {
    total += heights[i];
    widest = std::max(widest, lines[i].width);
  }

  // Relies on the order of TextAnchor, three columns to a row: MiddleRight is 5, so column is 5 %
  // 3 = 2 and row is 5 / 3 = 1.
  int column = int(options.alignment) % 3;  // 0 left, 1 centre, 2 right
  int row = int(options.alignment) / 3;     // 0 upper, 1 middle, 2 lower
  // With y pointing up, this is the upper edge of the block, and top falls by one line height
  // after each line.
  float top = row == 0   ? rect.y + rect.height
              : row == 1 ? rect.Center().y + total * 0.5f
                         : rect.y + total;
  TextLayout layout;
  layout.lines = int(shown);
  layout.size = {widest, total};
  for (std::size_t i = 0; i < shown; ++i) {
    Line& line = lines[i];
    // Has to come before x, which depends on the line's final width.
    if (line.wrapped || i + 1 == shown) trimTrailingSpaces(line);
    float x = column == 0   ? rect.x
              : column == 1 ? rect.x + (rect.width - line.width) * 0.5f
                            : rect.x + rect.width - line.width;
    for (Token& token : line.tokens) {
      const StyledRun& s = *token.style;
      // Smaller runs sit on the line's baseline (about 80% of the way down).
      float y = top - (line.height - s.size) * 0.8f;
      // Neighbouring tokens of one style on one line merge, so a placed run has the position of
      // its first token and the summed width.
      if (!layout.runs.empty()) {
        PlacedRun& last = layout.runs.back();
        if (last.line == int(i) && last.color == s.color && last.size == s.size &&
            last.bold == s.bold && last.italic == s.italic) {
          last.text += token.text;
          last.width += token.width;
          x += token.width;
          continue;
        }
      }
      layout.runs.push_back(
          {token.text, s.color, s.size, s.bold, s.italic, {x, y}, token.width, int(i)});
      x += token.width;
    }
    top -= heights[i];
  }
  return layout;
}

}  // namespace kelto
