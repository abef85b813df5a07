#pragma once
// The chat input of the HUD: enterChatKey opens the input line (focused), and pressed again
// sends what it holds, trimmed, as the local player's chat bubble (ChatterEntity::Local) and
// closes it. Nothing is sent without a local chatter or a field, or for an empty text.
// Emoticon buttons call SendEmoticon.
#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/input/keys.h"

namespace kelto {

class InputField;

class UIChat : public Component {
  KELTO_COMPONENT(UIChat, Component)
 public:
  static void Describe(TypeBuilder<UIChat>& type);

  Handle<GameObject> enterChatRoot;
  Handle<InputField> enterChatField;
  Key enterChatKey = Key::Return;
  bool enterChatFieldVisible = false;

  // The key's press: opens the line, or sends and closes it.
  void ToggleChat();
  void SendEmoticon(int id);

  void OnCreate() override;
  void OnFrame() override;

 private:
  void SetVisible(bool visible);
};

}  // namespace kelto
