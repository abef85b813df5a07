#pragma once
// The match's text chat: the log every peer shows, and the local player's input line.
//
// A message travels as "RpcGotMessage" (the typed text) on the sending player's own character
// (only its owner may send it there), to all peers including the sender; the character's
// handler passes it to ReceiveChatText. Each receiver refuses a text longer than
// kMaxMessageBytes or of more than kMaxMessageLines lines, stamps it with the sender's name from
// the room's player list ("<color=yellow>Ann : </color>hello") and appends it to the running
// match's log, so nobody posts under another name or floods the log with line breaks.
//
// Timing, on game time: any activity (a message, opening the input line, every frame while it
// is open) keeps the log shown; it hides once ShowTextDuration seconds have passed since the
// last one. The Return key opens the input line, and closes it again; Return with a typed text
// sends it and closes the line. The logic is FrameStep and InputLineStep on plain data; OnFrame
// and OnGui feed them the clock and the key, and OnGui draws (only while the local player has a
// playing character, whose network view carries the message).
#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/engine/subscription.h"

namespace kelto {

class NetworkView;

class ChatLog : public Component {
  KELTO_COMPONENT(ChatLog, Component)
 public:
  static void Describe(TypeBuilder<ChatLog>& type);

  // Older lines are dropped beyond this many: the log shows its last lines only, and a flood of
  // messages must not grow it without end.
  static constexpr int kMaxLines = 200;
  static constexpr std::string_view kInputName = "Chattext";

  std::string Log;  // one message per line, each after a line break
  Color TextColor{1, 1, 1, 1};
  bool ActiveChat = false;  // the input line is open
  float ShowTextDuration = 5;
  std::string typedText;  // what the input line holds

  // Appends a line and shows the log.
  void AddLog(const std::string& text);
  void Clear();

  bool LogVisible() const { return logVisible; }
  double LastActivity() const { return lastActivity; }

  // Once per frame: Return toggles the input line (opening it shows the log); a shown log hides
  // ShowTextDuration seconds after the last activity.
  void FrameStep(double now, bool returnPressed);
  // In the GUI pass, after the input line took this frame's typing: an open line keeps the log
  // awake; Return with a typed text closes the line and gives the text to send.
  std::optional<std::string> InputLineStep(double now, bool returnPressed);

  // Subscribes to leaving the match (GameFlowEvents::leavingMatch), which empties the running
  // match's log.
  void OnCreate() override;
  void OnFrame() override;
  void OnGui() override;

 private:
  Subscription leavingMatch;
  double lastActivity = 0;
  bool logVisible = false;
};

// The line a chat message carries: the sender's name in yellow, then the text.
std::string ChatMessage(std::string_view userName, std::string_view text);

// Where a chat message that reached a character ends up: the running match's chat log. Nothing
// happens outside a match.
void DeliverChatMessage(const std::string& message);

// Bounds of one chat text: longer texts, or texts with a line break, are refused whole.
inline constexpr std::size_t kMaxMessageBytes = 256;
inline constexpr int kMaxMessageLines = 1;

// A chat text that reached `character` (its sender's own character): checked against the
// bounds, stamped with the name the room's player list gives the sender, and delivered.
void ReceiveChatText(const Component& character, const std::string& text);

}  // namespace kelto
