/*
 * Runs immediate-mode controls: each call tests the mouse and keyboard against the state in
 * GuiContext, records its look in the draw list and returns the result. Render must open the pass
 * before the first control, as it clears the list and restarts the ids. A control then takes its
 * id from NextId, and active, keyboard and caret carry a press or the focus from one frame to the
 * next by that id. Whether a press hit no control is known only after the whole pass, so the focus
 * is dropped by the next Render.
 */
#include "platform/ui/gui.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/screen.h"
#include "platform/input/input.h"
#include "platform/ui/fonts.h"
#include "platform/ui/rich_text.h"
#include "platform/ui/utf8.h"

namespace kelto {

namespace {
constexpr int kDefaultFontSize = 14;
constexpr float kPadding = 4;

Color Mul(const Color& a, const Color& b) {
  return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

float FontPixels(const GuiContext& g) {
  return float(g.style.fontSize > 0 ? g.style.fontSize : kDefaultFontSize);
}

float ScreenHeight() {
  return float(std::max(1, Screen::Current().height));
}

// A GUI rectangle (top-left origin, y down) as a screen rectangle (bottom-left origin, y up).
UiRect ToScreen(const GuiRect& r) {
  // The result's y is the lower edge: on a screen 600 high, y 10 with height 20 becomes 570.
  return {r.x, ScreenHeight() - (r.y + r.height), r.width, r.height};
}

GuiRect Inset(const GuiRect& r, float by) {
  return {r.x + by, r.y + by, std::max(0.0f, r.width - 2 * by), std::max(0.0f, r.height - 2 * by)};
}

Input& In() {
  return World::Current().Local<Input>();
}

// A locked cursor blocks new presses, while Released ignores the lock so that a press begun
// earlier still ends.
bool Pressed() {
  return In().GetMouseButtonDown(0) && !In().CursorLocked();
}
bool Released() {
  return In().GetMouseButtonUp(0);
}
}  // namespace

GuiContext& GuiContext::Get() {
  return World::Current().Local<GuiContext>();
}

void GuiContext::Render() {
  // A press in the last pass that no control took removes the keyboard focus.
  if (pressUnclaimed && !pressClaimed) {
    keyboard = 0;
    keyboardName.clear();
  }
  list.commands.clear();
  style = Style{};  // every pass starts from the default look
  counter = 0;
  hot = 0;
  nextName.clear();
  pressUnclaimed = Pressed();
  pressClaimed = false;
  // A release anywhere ends any press.
  if (!In().GetMouseButton(0) && !Released()) active = 0;
}

// Each control must call this once, even one that takes no input, or the ids after it shift. The
// pending name is used up here; a focus request waits, across passes if need be, for the control
// that bears its name.
int GuiContext::NextId() {
  int id = ++counter;
  std::string given = std::move(nextName);
  nextName.clear();
  if (!given.empty()) {
    if (focusRequested && given == focusRequest) {
      keyboard = id;
      // TextField cuts this down to the text's length, which puts the caret at the end.
      caret = std::string::npos;
      focusRequested = false;
    }
    if (keyboard == id) keyboardName = given;
  }
  return id;
}

Vec2 GuiContext::Mouse() const {
  Vec2 p = World::Current().Local<Input>().MousePosition();
  return {p.x, ScreenHeight() - p.y};
}

bool GuiContext::Contains(const GuiRect& r, Vec2 p) const {
  // The right and lower edges are outside, so touching rectangles do not both take one press.
  return p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height;
}

void GuiContext::Quad(const GuiRect& rect, const Color& color) {
  UiDrawContext context(list);
  context.Quad(ToScreen(rect), color);
}

void GuiContext::Text(const GuiRect& rect, std::string_view text, TextAnchor alignment,
                      const Color& color, bool wrap) {
  if (text.empty()) return;
  UiRect r = ToScreen(rect);
  TextStyle base{color, FontPixels(*this), false, false};
  TextLayoutOptions options;
  options.alignment = alignment;
  options.wrap = wrap;
  // The clip set below cuts what overflows, in place of truncation.
  options.truncate = false;
  TextLayout layout = LayoutText(ParseRichText(text, base), r, options);
  UiDrawContext context(list);
  context.clipped = true;
  context.clip = r;
  for (const PlacedRun& run : layout.runs)
    context.Text(run.position, run.size, run.width, run.text, run.color, {}, run.bold);
}

namespace Gui {

namespace {
Color TextColor(const GuiContext& g) {
  return Mul(g.style.content, g.style.color);
}
Color Background(const GuiContext& g, float grey, float alpha) {
  return Mul(Mul(Color{grey, grey, grey, alpha}, g.style.background), g.style.color);
}
}  // namespace

void Label(const GuiRect& rect, std::string_view text) {
  GuiContext& g = GuiContext::Get();
  g.NextId();
  g.Text(rect, text, TextAnchor::UpperLeft, TextColor(g), true);
}

void Box(const GuiRect& rect, std::string_view text) {
  GuiContext& g = GuiContext::Get();
  g.NextId();
  g.Quad(rect, Background(g, 0.1f, 0.6f));
  g.Text(Inset(rect, kPadding), text, TextAnchor::UpperCenter, TextColor(g), true);
}

bool Button(const GuiRect& rect, std::string_view text) {
  GuiContext& g = GuiContext::Get();
  int id = g.NextId();
  bool inside = g.Contains(rect, g.Mouse()) && !In().CursorLocked();
  if (inside) g.hot = id;
  if (inside && Pressed()) {
    g.active = id;
    // Claimed presses leave the keyboard focus alone, so clicking a button does not take it from a
    // text field.
    g.pressClaimed = true;
  }
  bool clicked = false;
  if (g.active == id && Released()) {
    clicked = inside;
    g.active = 0;
  }
  float grey = g.active == id && inside ? 0.18f : inside ? 0.4f : 0.28f;
  g.Quad(rect, Background(g, grey, 0.85f));
  g.Text(Inset(rect, kPadding), text, TextAnchor::MiddleCenter, TextColor(g), false);
  return clicked;
}

bool Toggle(const GuiRect& rect, bool value, std::string_view text) {
  GuiContext& g = GuiContext::Get();
  int id = g.NextId();
  bool inside = g.Contains(rect, g.Mouse()) && !In().CursorLocked();
  if (inside && Pressed()) {
    g.active = id;
    g.pressClaimed = true;
  }
  if (g.active == id && Released()) {
    if (inside) value = !value;
    g.active = 0;
  }
  // The mark is a square no taller than the row: at the default size 14 it is 16 pixels, and
  // starts 4 below the top in a row of 24.
  float box = std::min(rect.height, FontPixels(g) + 2);
  GuiRect mark{rect.x, rect.y + (rect.height - box) * 0.5f, box, box};
  g.Quad(mark, Background(g, inside ? 0.4f : 0.28f, 0.85f));
  if (value) g.Quad(Inset(mark, box * 0.25f), TextColor(g));
  g.Text(
      {rect.x + box + kPadding, rect.y, std::max(0.0f, rect.width - box - kPadding), rect.height},
      text, TextAnchor::MiddleLeft, TextColor(g), false);
  return value;
}

std::string TextField(const GuiRect& rect, std::string_view text, int maxLength) {
  GuiContext& g = GuiContext::Get();
  int id = g.NextId();
  // The field stores no text of its own: the caller must keep the returned value and pass it in
  // again.
  std::string value(text);
  GuiRect inner = Inset(rect, kPadding);
  float size = FontPixels(g);
  Vec2 mouse = g.Mouse();
  if (Pressed() && g.Contains(rect, mouse)) {
    g.keyboard = id;
    g.pressClaimed = true;
    g.caret = FontLibrary::Global().IndexAtX({}, false, size, value, mouse.x - inner.x);
  }
  bool focused = g.keyboard == id;
  if (focused) {
    Input& input = In();
    // The caller may pass a shorter text than last frame.
    if (g.caret > value.size()) g.caret = value.size();
    // Step the caret back to a character boundary if the text changed under it.
    while (g.caret > 0 && g.caret < value.size() &&
           (static_cast<unsigned char>(value[g.caret]) & 0xC0) == 0x80)
      --g.caret;
    const std::string& typed = input.InputString();
    for (std::size_t i = 0; i < typed.size();) {
      uint32_t c;
      std::size_t next = utf8::Decode(typed, i, c);
      std::string_view piece(typed.data() + i, next - i);
      i = next;
      if (c < 0x20 || c == 0x7F) continue;
      // Counts characters, not bytes. A text already over the limit is left as it is and only
      // takes no more typing.
      if (maxLength >= 0 && utf8::Length(value) >= std::size_t(maxLength)) break;
      value.insert(g.caret, piece);
      g.caret += piece.size();
    }
    // Keys act after the typed text, so a Backspace in the same frame removes the last character
    // just typed.
    if (input.GetKeyDown(Key::Backspace) && g.caret > 0) {
      std::size_t start = utf8::Previous(value, g.caret);
      value.erase(start, g.caret - start);
      g.caret = start;
    }
    if (input.GetKeyDown(Key::Delete) && g.caret < value.size())
      value.erase(g.caret, utf8::Next(value, g.caret) - g.caret);
    if (input.GetKeyDown(Key::LeftArrow)) g.caret = utf8::Previous(value, g.caret);
    if (input.GetKeyDown(Key::RightArrow)) g.caret = utf8::Next(value, g.caret);
    if (input.GetKeyDown(Key::Home)) g.caret = 0;
    if (input.GetKeyDown(Key::End)) g.caret = value.size();
  }
  g.Quad(rect, Background(g, focused ? 0.12f : 0.06f, 0.85f));
  g.Text(inner, value, TextAnchor::MiddleLeft, TextColor(g), false);
  // Visible in the first half of each second: at 4.3 the remainder 0.3 shows it, at 4.7 it is
  // hidden.
  if (focused && std::fmod(World::Current().time.unscaledTime, 1.0) < 0.5) {
    float x = inner.x + FontLibrary::Global().MeasureWidth(
                            {}, false, size, std::string_view(value).substr(0, g.caret));
    g.Quad({x, inner.y + (inner.height - size) * 0.5f, 1, size}, TextColor(g));
  }
  return value;
}

void SetNextControlName(std::string_view name) {
  GuiContext::Get().nextName = std::string(name);
}

void FocusControl(std::string_view name) {
  GuiContext& g = GuiContext::Get();
  // An empty name acts at once and also cancels a waiting request; another name only takes effect
  // in NextId.
  if (name.empty()) {
    g.keyboard = 0;
    g.keyboardName.clear();
    g.focusRequested = false;
    return;
  }
  g.focusRequest = std::string(name);
  g.focusRequested = true;
}

std::string FocusedControl() {
  GuiContext& g = GuiContext::Get();
  return g.keyboard ? g.keyboardName : std::string();
}

int FontSize() {
  return int(FontPixels(GuiContext::Get()));
}
void SetFontSize(int pixels) {
  // Negative sizes become 0, which FontPixels reads as the default.
  GuiContext::Get().style.fontSize = std::max(0, pixels);
}
Color GetColor() {
  return GuiContext::Get().style.color;
}
void SetColor(const Color& color) {
  GuiContext::Get().style.color = color;
}
Color GetContentColor() {
  return GuiContext::Get().style.content;
}
void SetContentColor(const Color& color) {
  GuiContext::Get().style.content = color;
}
Color GetBackgroundColor() {
  return GuiContext::Get().style.background;
}
void SetBackgroundColor(const Color& color) {
  GuiContext::Get().style.background = color;
}

}  // namespace Gui

}  // namespace kelto
