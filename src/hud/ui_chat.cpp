/*
 * Uses one key as a two-state switch, polled each frame: the first press shows the root and
 * focuses the field, the next hands the field's text to the local chatter and hides the root.
 * enterChatFieldVisible holds which state is current.
 */
#include "hud/ui_chat.h"

#include "hud/chatter_entity.h"
#include "platform/engine/world.h"
#include "platform/input/input.h"
#include "platform/ui/input_field.h"

namespace kelto {

void UIChat::Describe(TypeBuilder<UIChat>& type) {
  type.Field("enterChatRoot", &UIChat::enterChatRoot)
      .Field("enterChatField", &UIChat::enterChatField)
      .Field("enterChatKey", &UIChat::enterChatKey)
      .Message("ToggleChat", &UIChat::ToggleChat)
      .Message("SendEmoticon", &UIChat::SendEmoticon);
}

void UIChat::OnCreate() {
  SetVisible(false);
}

void UIChat::SetVisible(bool visible) {
  enterChatFieldVisible = visible;
  if (GameObject* root = enterChatRoot.Get()) root->SetActive(visible);
}

void UIChat::OnFrame() {
  if (GetWorld().Local<Input>().GetKeyDown(enterChatKey)) ToggleChat();
}

void UIChat::ToggleChat() {
  InputField* field = enterChatField.Get();
  if (!enterChatFieldVisible) {
    SetVisible(true);
    if (field) field->ActivateInputField();
    return;
  }
  ChatterEntity* local = ChatterEntity::Local();
  // Leaving here skips SetVisible(false), so without a local chatter the line stays open and the
  // typed text is kept for the next press.
  if (!local || !field) return;
  std::string text = field->Text;
  field->Text.clear();
  local->CmdSendChat(text);
  field->DeactivateInputField();
  SetVisible(false);
}

void UIChat::SendEmoticon(int id) {
  if (ChatterEntity* local = ChatterEntity::Local()) local->CmdSendEmoticon(id);
}

}  // namespace kelto
