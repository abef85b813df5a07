#pragma once
// The chat bubble and emoticons above a player's character. The owner of the character sends
// "RpcShowChat" (a text) or "RpcShowEmoticon" (an index) on the character's own network view to
// every peer; only that owner may send them there (From::Owner), so nobody posts as another
// player. Each receiver refuses a text beyond the chat's bounds (chat_log.h) and an index
// outside its emoticons. A bubble and an emoticon hide after their visible duration (real time).
// The instance on the local player's own character is the world's Local one, which the chat
// input (UIChat) sends through.
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"

namespace kelto {

class TextMesh;

class ChatterEntity : public Component {
  KELTO_COMPONENT(ChatterEntity, Component)
 public:
  static void Describe(TypeBuilder<ChatterEntity>& type);

  float chatBubbleVisibleDuration = 2;
  Handle<GameObject> chatBubbleRoot;
  Handle<TextMesh> chatBubbleText;
  float emoticonVisibleDuration = 2;
  std::vector<Handle<GameObject>> emoticons;

  // The local player's own chatter in the current world, or null.
  static ChatterEntity* Local();

  // On the owner's peer: sends a trimmed, non-empty message to every peer.
  void CmdSendChat(const std::string& message);
  void CmdSendEmoticon(int index);

  void RpcShowChat(std::string message);
  void RpcShowEmoticon(int index);

  bool BubbleShown() const;
  const std::string& BubbleText() const { return bubbleText; }
  int EmoticonShown() const;  // the shown emoticon's index, -1 none

  void OnCreate() override;
  void OnStart() override;
  void OnFrame() override;

 private:
  double lastShowChatBubbleTime = 0, lastShowEmoticonTime = 0;
  Handle<GameObject> lastShowEmoticon;
  std::string bubbleText;
};

}  // namespace kelto
