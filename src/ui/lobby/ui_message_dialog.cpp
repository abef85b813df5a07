/*
 * Puts a message into a label and switches the dialog's own object on or off.
 */
#include "ui/lobby/ui_message_dialog.h"

#include "platform/engine/game_object.h"
#include "platform/ui/graphic.h"

namespace kelto {

void UIMessageDialog::Describe(TypeBuilder<UIMessageDialog>& type) {
  type.Field("messageText", &UIMessageDialog::messageText)
      .Message("Show", &UIMessageDialog::Show)
      .Message("Hide", &UIMessageDialog::Hide);
}

void UIMessageDialog::Show(const std::string& message) {
  // Set before the object is activated, so the panel appears with the new message.
  if (Text* text = messageText.Get()) text->Content = message;
  gameObject().SetActive(true);
}

void UIMessageDialog::Hide() {
  gameObject().SetActive(false);
}

}  // namespace kelto
