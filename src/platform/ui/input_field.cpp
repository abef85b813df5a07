/*
 * Keeps an editable UTF-8 string with a byte-index caret, feeds it from keyboard and pointer, and
 * mirrors it into a separate text component. Selection and focus are coupled: activating selects,
 * selecting activates, and deselecting or disabling ends the edit. While focused, the
 * selected-object update passes typed input through the filter and the limit, then handles the
 * editing keys. Edits end in one step that refreshes the display before it raises the value
 * events. The caret has to stay on a character boundary within the text, because insertions and
 * erasures index the string with it.
 */
#include "platform/ui/input_field.h"

#include <cmath>

#include "platform/engine/game_object.h"
#include "platform/input/input.h"
#include "platform/ui/fonts.h"
#include "platform/ui/graphic.h"
#include "platform/ui/utf8.h"

namespace kelto {

namespace {
bool IsDigit(uint32_t c) {
  return c >= '0' && c <= '9';
}
bool IsLetter(uint32_t c) {
  // ASCII and the Latin-1 letters (the glyphs the fonts carry), without × and ÷.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7);
}
// Picks the sequence length from the size of c, then puts six bits in each continuation byte. For
// 0xE9, 0xE9 >> 6 is 3 and the low bits are 0x29, so the bytes are 0xC3 0xA9.
void AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out.push_back(char(c));
  } else if (c < 0x800) {
    out.push_back(char(0xC0 | (c >> 6)));
    out.push_back(char(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(char(0xE0 | (c >> 12)));
    out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (c >> 18)));
    out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  }
}
}  // namespace

void InputField::Describe(TypeBuilder<InputField>& type) {
  type.Field("Text", &InputField::Text)
      .Field("CharacterLimit", &InputField::CharacterLimit)
      .Field("ContentType", &InputField::ContentType)
      .Field("LineType", &InputField::LineType)
      .Field("ReadOnly", &InputField::ReadOnly)
      .Field("TextComponent", &InputField::TextComponent)
      .Field("Placeholder", &InputField::Placeholder)
      .Field("CaretColor", &InputField::CaretColor)
      .Field("OnValueChanged", &InputField::OnValueChanged)
      .Field("OnEndEdit", &InputField::OnEndEdit);
}

void InputField::ActivateInputField() {
  if (!IsActiveAndEnabled() || !Interactable) return;
  if (!IsSelected()) Select();  // selection focuses (OnSelect)
  // Select() re-enters this method through OnSelect, so the focus may already be set here.
  // Returning then also keeps the caret and blink time of a running edit.
  if (focused) return;
  focused = true;
  caret = Text.size();
  focusTime = GetWorld().time.unscaledTime;
}

void InputField::DeactivateInputField() {
  if (!focused) return;
  // Cleared before the handlers run, so a handler that deselects or deactivates the field does not
  // raise the end events twice.
  focused = false;
  onEndEdit.Raise(Text);
  InvokeAll(OnEndEdit);
}

void InputField::SetCaretPosition(std::size_t position) {
  if (position >= Text.size()) {
    caret = Text.size();
    return;
  }
  // The start of the character that holds `position`.
  std::size_t boundary = 0;
  // With the bytes of "aé" and position 2, boundary moves to 1, the next start is 3, and the caret
  // lands on 1, before the é.
  for (std::size_t next = utf8::Next(Text, 0); next <= position; next = utf8::Next(Text, next))
    boundary = next;
  caret = boundary;
}

void InputField::OnSelect() {
  Selectable::OnSelect();
  ActivateInputField();
}

void InputField::OnDeselect() {
  Selectable::OnDeselect();
  DeactivateInputField();
}

void InputField::OnDisable() {
  // A disabled field must not keep the focus, so an edit in progress ends here with its events.
  DeactivateInputField();
  Selectable::OnDisable();
}

void InputField::OnPointerClick(PointerEventData& e) {
  if (e.button != PointerButton::Left || !Interactable) return;
  ActivateInputField();
  // Put the caret where the click fell in the shown text.
  kelto::Text* text = TextComponent.Get();
  RectTransform* rt = text ? text->Rect() : nullptr;
  if (!rt || Text.empty()) return;
  auto local = rt->ScreenToLocal(e.position);
  TextLayout layout = text->Layout();
  if (!local || layout.runs.empty()) return;
  // Layout positions are in the text component's own space, like local; the subtraction makes x
  // relative to the start of the first run.
  float x = local->x - layout.runs.front().position.x;
  std::string shown = DisplayText();
  std::size_t index =
      FontLibrary::Global().IndexAtX(text->Font, text->Bold, float(text->FontSize), shown, x);
  // Passwords show one byte per character: map back through the characters.
  if (ContentType == InputContentType::Password) {
    // In "éa" shown as "**", index 1 means one whole character, which is byte 2 of Text.
    std::size_t byte = 0;
    for (std::size_t k = 0; k < index && byte < Text.size(); ++k) byte = utf8::Next(Text, byte);
    index = byte;
  }
  caret = std::min(index, Text.size());
}

bool InputField::Accepts(uint32_t c, std::size_t at) const {
  // Control characters are refused for all content types, newline included; Type lets the newline
  // of a multi-line field past this check.
  if (c < 0x20 || c == 0x7F) return false;
  switch (ContentType) {
    case InputContentType::Standard:
    case InputContentType::Password: return true;
    case InputContentType::Pin: return IsDigit(c);
    case InputContentType::IntegerNumber:
      // Nothing may go in front of a leading minus: with "-5" and the caret at 0, a 3 would give
      // "3-5".
      if (IsDigit(c)) return !(at == 0 && !Text.empty() && Text[0] == '-');
      return c == '-' && at == 0 && (Text.empty() || Text[0] != '-');
    case InputContentType::DecimalNumber:
      if (IsDigit(c)) return !(at == 0 && !Text.empty() && Text[0] == '-');
      if (c == '-') return at == 0 && (Text.empty() || Text[0] != '-');
      if (c == '.')
        return Text.find('.') == std::string::npos && !(at == 0 && !Text.empty() && Text[0] == '-');
      return false;
    case InputContentType::Alphanumeric: return IsDigit(c) || IsLetter(c);
    case InputContentType::Name: return IsLetter(c) || c == ' ' || c == '\'' || c == '-';
  }
  // Reached only by a value outside the enumerators handled above.
  return false;
}

void InputField::Type(std::string_view utf8Text) {
  if (ReadOnly) return;
  bool changed = false;
  for (std::size_t i = 0; i < utf8Text.size();) {
    uint32_t c;
    std::size_t next = utf8::Decode(utf8Text, i, c);
    i = next;
    // This case bypasses the content filter, but the character limit below still applies.
    if (c == '\n' && LineType == InputLineType::MultiLine) {
      // a newline is fine in a multi-line field
    } else if (!Accepts(c, caret)) {
      continue;
    }
    // Counted again before each insertion, as Text grows in the loop. Refused characters were
    // skipped earlier and use up none of the limit.
    if (CharacterLimit > 0 && utf8::Length(Text) >= std::size_t(CharacterLimit)) break;
    std::string piece;
    AppendUtf8(piece, c);
    // insert throws when caret is beyond the end of Text, so the caret must be in range by now.
    Text.insert(caret, piece);
    caret += piece.size();
    changed = true;
  }
  // One notification covers the whole batch, and none is sent if nothing was inserted.
  if (changed) Changed();
}

void InputField::Changed() {
  SyncDisplay();
  onValueChanged.Raise(Text);
  InvokeAll(OnValueChanged);
}

void InputField::OnUpdateSelected() {
  if (!focused) return;
  Input& input = Input::Get();
  // Text is public and may have been shortened from code since the caret was last set.
  caret = std::min(caret, Text.size());
  if (!input.InputString().empty()) Type(input.InputString());
  if (input.GetKeyDown(Key::Backspace) && caret > 0 && !ReadOnly) {
    std::size_t start = utf8::Previous(Text, caret);
    Text.erase(start, caret - start);
    // Moved before Changed() so that handlers see a caret that fits the shortened text.
    caret = start;
    Changed();
  }
  if (input.GetKeyDown(Key::Delete) && caret < Text.size() && !ReadOnly) {
    Text.erase(caret, utf8::Next(Text, caret) - caret);
    Changed();
  }
  if (input.GetKeyDown(Key::LeftArrow)) caret = utf8::Previous(Text, caret);
  if (input.GetKeyDown(Key::RightArrow)) caret = utf8::Next(Text, caret);
  if (input.GetKeyDown(Key::Home)) caret = 0;
  if (input.GetKeyDown(Key::End)) caret = Text.size();
  bool enter = input.GetKeyDown(Key::Return) || input.GetKeyDown(Key::KeypadEnter);
  // A read-only multi-line field takes the other branch, so there Enter ends the edit.
  if (enter && LineType == InputLineType::MultiLine && !ReadOnly) {
    Type("\n");
  } else if (enter || input.GetKeyDown(Key::Escape)) {
    // The edit ends before the selection is cleared, so the deactivation in OnDeselect finds no
    // focus and does nothing.
    DeactivateInputField();
    GetWorld().Local<EventSystem>().SetSelected(nullptr);
  }
}

std::string InputField::DisplayText() const {
  if (ContentType != InputContentType::Password) return Text;
  return std::string(utf8::Length(Text), '*');
}

void InputField::SyncDisplay() {
  if (kelto::Text* text = TextComponent.Get()) {
    text->Content = DisplayText();
    // Content is raw user input, so it is shown as plain text.
    text->RichText = false;
  }
  if (Graphic* placeholder = Placeholder.Get()) placeholder->alpha = Text.empty() ? 1.0f : 0.0f;
}

void InputField::OnLateFrame() {
  Selectable::OnLateFrame();
  // Text can be assigned directly without passing through Changed(); this brings the display up to
  // date, without raising value events.
  SyncDisplay();
}

void InputField::DrawOverlay(UiDrawContext& context) const {
  if (!focused) return;
  // The caret blinks twice a second, shown first.
  double t = GetWorld().time.unscaledTime - focusTime;
  // The remainder restarts each second: 1.3 s after focusing it is 0.3 and the caret is drawn, at
  // 1.7 s it is 0.7 and the caret is skipped.
  if (std::fmod(t, 1.0) >= 0.5) return;
  kelto::Text* text = TextComponent.Get();
  RectTransform* rt = text ? text->Rect() : nullptr;
  if (!rt) return;
  UiRect r = rt->Rect();
  TextLayout layout = text->Layout();
  float size = float(text->FontSize);
  float x = r.x, top = r.y + r.height;
  if (!layout.runs.empty()) {
    x = layout.runs.front().position.x;
    top = layout.runs.front().position.y;
  } else if (int(text->Alignment) / 3 == 1) {
    top = r.Center().y + size * 0.5f;
  } else if (int(text->Alignment) / 3 == 2) {
    top = r.y + size;
  }
  std::string shown = DisplayText();
  std::size_t shownCaret = caret;
  // The mask has one byte per character, so the caret's byte index becomes a character count.
  if (ContentType == InputContentType::Password) shownCaret = utf8::Length(Text.substr(0, caret));
  x +=
      FontLibrary::Global().MeasureWidth(text->Font, text->Bold, size, shown.substr(0, shownCaret));
  // The quad is given in the text component's space, hence its matrix; the draw list, clipping and
  // source carry over.
  UiDrawContext textContext(context.list, rt->LocalToScreen(), context.clipped, context.clip,
                            context.source);
  textContext.Quad({x, top - size, std::max(1.0f, size * 0.08f), size}, CaretColor);
}

}  // namespace kelto
