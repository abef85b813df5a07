#pragma once
// The immediate-mode GUI pass: controls drawn and handled by the code that calls them, from
// OnGui hooks (which the world runs when World::SetGuiEnabled(true), right after the services'
// Render step). Each call both draws the control for this frame and returns what the user did
// with it.
//
//   void OnGui() override {
//     Gui::Label({10, 10, 300, 20}, Cat("Ping ", ping));
//     name = Gui::TextField({10, 40, 200, 24}, name);
//     if (Gui::Button({10, 70, 80, 24}, "Join")) Join(name);
//   }
//
// Rectangles are in screen pixels with the origin at the TOP-left and y down (the usual layout
// of such code; everything else in this layer has y up). Controls are told apart by the order
// of the calls within a pass, so a control must be called in the same order every frame.
// Keyboard focus: a click on a text field gives it the keyboard; a click anywhere else that no
// control takes removes it. The focused field takes the text typed this frame, Backspace,
// Delete, the arrows, Home and End.
//
// The pass records a draw list (GuiContext::DrawList); the window draws it over the widgets.
#include <string>
#include <string_view>

#include "platform/engine/math.h"
#include "platform/engine/world.h"
#include "platform/ui/draw_list.h"
#include "platform/ui/rich_text.h"

namespace kelto {

struct GuiRect {
  float x = 0, y = 0, width = 0, height = 0;
};

namespace Gui {
void Label(const GuiRect& rect, std::string_view text);
void Box(const GuiRect& rect, std::string_view text = {});
// True in the frame the button is released over itself after being pressed on it.
bool Button(const GuiRect& rect, std::string_view text);
bool Toggle(const GuiRect& rect, bool value, std::string_view text);
// Returns the edited text. maxLength < 0: no limit (characters).
std::string TextField(const GuiRect& rect, std::string_view text, int maxLength = -1);

// Names the next control, for FocusControl and FocusedControl.
void SetNextControlName(std::string_view name);
// Gives the keyboard to the named text field ("" takes it away) from the next pass on.
void FocusControl(std::string_view name);
std::string FocusedControl();

// The look of the following controls; every pass starts from the defaults.
int FontSize();
void SetFontSize(int pixels);  // 0: the default (14)
Color GetColor();              // tints every control
void SetColor(const Color& color);
Color GetContentColor();  // tints texts
void SetContentColor(const Color& color);
Color GetBackgroundColor();  // tints backgrounds
void SetBackgroundColor(const Color& color);
}  // namespace Gui

// The GUI state of one world. Its Render step opens the pass; the OnGui hooks follow.
class GuiContext : public WorldService {
 public:
  static constexpr ServicePhase kPhase = ServicePhase::Gui;
  static GuiContext& Get();  // of the current world

  const UiDrawList& DrawList() const { return list; }
  int KeyboardControl() const { return keyboard; }

  void Render() override;

  // Used by the Gui functions.
  struct Style {
    int fontSize = 0;
    Color color{1, 1, 1, 1};
    Color content{1, 1, 1, 1};
    Color background{1, 1, 1, 1};
  };
  Style style;
  int NextId();
  void Quad(const GuiRect& rect, const Color& color);
  void Text(const GuiRect& rect, std::string_view text, TextAnchor alignment, const Color& color,
            bool wrap);
  Vec2 Mouse() const;  // top-left origin
  bool Contains(const GuiRect& rect, Vec2 point) const;

  int hot = 0;       // the control under the mouse
  int active = 0;    // the control being pressed
  int keyboard = 0;  // the control with keyboard focus
  std::string keyboardName;
  std::size_t caret = 0;
  bool pressClaimed = false;
  std::string nextName;
  std::string focusRequest;
  bool focusRequested = false;

 private:
  UiDrawList list;
  int counter = 0;
  bool pressUnclaimed = false;
};

}  // namespace kelto
