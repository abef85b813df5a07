#pragma once
// A one-line (or multi-line) text entry. Clicking it (or selecting it from code) focuses it;
// while focused it takes the text typed this frame (Input::InputString), Backspace, Delete,
// the arrow keys, Home and End; Return ends the edit of a one-line field (OnEndEdit), Escape
// ends it too. Pressing anywhere else ends the edit. The field shows its text in TextComponent
// and shows Placeholder while the text is empty.
//
// ContentType filters what may be typed: IntegerNumber takes digits and a leading minus sign,
// DecimalNumber also one decimal point, Pin digits only, Alphanumeric letters and digits, Name
// letters, spaces, apostrophes and hyphens; Password shows '*' for each character.
// CharacterLimit (0: none) counts characters. Setting Text from code is not filtered.
#include <string>
#include <vector>

#include "platform/ui/draw_list.h"
#include "platform/ui/selectable.h"

namespace kelto {

class Text;

enum class InputContentType {
  Standard,
  IntegerNumber,
  DecimalNumber,
  Alphanumeric,
  Name,
  Password,
  Pin
};
enum class InputLineType { SingleLine, MultiLine };
template <>
struct EnumNames<InputContentType> {
  static constexpr std::pair<std::string_view, InputContentType> values[] = {
      {"Standard", InputContentType::Standard},
      {"IntegerNumber", InputContentType::IntegerNumber},
      {"DecimalNumber", InputContentType::DecimalNumber},
      {"Alphanumeric", InputContentType::Alphanumeric},
      {"Name", InputContentType::Name},
      {"Password", InputContentType::Password},
      {"Pin", InputContentType::Pin}};
};
template <>
struct EnumNames<InputLineType> {
  static constexpr std::pair<std::string_view, InputLineType> values[] = {
      {"SingleLine", InputLineType::SingleLine}, {"MultiLine", InputLineType::MultiLine}};
};

class InputField : public Selectable,
                   public PointerClickHandler,
                   public UpdateSelectedHandler,
                   public UiOverlayDrawer {
  KELTO_COMPONENT(InputField, Selectable)
 public:
  static void Describe(TypeBuilder<InputField>& type);

  std::string Text;
  int CharacterLimit = 0;
  InputContentType ContentType = InputContentType::Standard;
  InputLineType LineType = InputLineType::SingleLine;
  bool ReadOnly = false;
  Handle<kelto::Text> TextComponent;
  Handle<Graphic> Placeholder;
  kelto::Color CaretColor{0.2f, 0.2f, 0.2f, 1};
  std::vector<UiAction> OnValueChanged;
  std::vector<UiAction> OnEndEdit;
  Event<const std::string&> onValueChanged;
  Event<const std::string&> onEndEdit;

  bool IsFocused() const { return focused; }
  void ActivateInputField();
  void DeactivateInputField();
  // The caret as a byte index into Text (at a character boundary).
  std::size_t CaretPosition() const { return caret; }
  void SetCaretPosition(std::size_t position);
  // Inserts typed text at the caret as the keyboard would (filtered, limited).
  void Type(std::string_view utf8);
  // The text shown in TextComponent (masked for passwords).
  std::string DisplayText() const;

  void OnSelect() override;
  void OnDeselect() override;
  void OnPointerClick(PointerEventData& e) override;
  void OnUpdateSelected() override;
  void OnLateFrame() override;
  void OnDisable() override;
  void DrawOverlay(UiDrawContext& context) const override;

 private:
  bool Accepts(uint32_t codepoint, std::size_t at) const;
  void Changed();
  void SyncDisplay();

  bool focused = false;
  std::size_t caret = 0;
  double focusTime = 0;
};

}  // namespace kelto
