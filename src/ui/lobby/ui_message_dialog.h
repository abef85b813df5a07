#pragma once
// A panel with a message text: Show(message) sets the text and shows the panel (its own object).
#include <string>

#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace kelto {

class Text;

class UIMessageDialog : public Component {
  KELTO_COMPONENT(UIMessageDialog, Component)
 public:
  static void Describe(TypeBuilder<UIMessageDialog>& type);
  Handle<Text> messageText;

  void Show(const std::string& message);
  void Hide();
};

}  // namespace kelto
