/*
 * Keeps the chat log as one string and moves typed text from the input line to every peer's log.
 * OnFrame handles the toggle and the hiding; OnGui draws, collects typing and sends through the
 * local character's network view. Incoming text passes through ReceiveChatText, ChatMessage and
 * DeliverChatMessage to AddLog. The sender's own line takes the same route, so nothing is added to
 * the log at the moment of sending. Both passes share ActiveChat, typedText and lastActivity.
 */
#include "match/chat_log.h"

#include <algorithm>

#include "core/game_flow_events.h"
#include "core/game_manager.h"
#include "core/kelto.h"
#include "core/local_player.h"
#include "match/network_gameplay_manager.h"
#include "network/sender_checks.h"
#include "platform/engine/game_object.h"
#include "platform/engine/screen.h"
#include "platform/input/input.h"
#include "platform/net/network_client.h"
#include "platform/net/network_view.h"
#include "platform/ui/gui.h"

namespace kelto {

namespace {

constexpr int kFontSize = 17;
constexpr GuiRect kInputRect{10, 210, 200, 20};
constexpr float kLogTop = 10, kLogLeft = 10, kLogHeight = 200;

// The network view of the local player's playing character, or null while there is none.
NetworkView* LocalCharacterView() {
  LocalPlayer* players = LocalPlayer::Current();
  Component* character = players ? players->PlayingCharacterComponent() : nullptr;
  return character ? character->gameObject().GetComponent<NetworkView>() : nullptr;
}

// Without an Input in this world the key counts as not pressed.
bool ReturnPressed(World& world) {
  Input* input = world.FindLocal<Input>();
  return input && input->GetKeyDown(Key::Return);
}

}  // namespace

void ChatLog::Describe(TypeBuilder<ChatLog>& type) {
  type.Field("TextColor", &ChatLog::TextColor)
      .Field("ActiveChat", &ChatLog::ActiveChat)
      .Field("ShowTextDuration", &ChatLog::ShowTextDuration);
}

void ChatLog::AddLog(const std::string& text) {
  Log += '\n';
  Log += text;
  // Every line starts with its line break; the oldest go first.
  auto lines = std::count(Log.begin(), Log.end(), '\n');
  // The string begins with a line break at position 0, so each search starts one past the last cut
  // and finds where the next line begins. With 201 lines one search runs, and erasing up to its
  // result leaves 200 lines, again starting with a break.
  std::size_t cut = 0;
  for (; lines > kMaxLines; --lines) cut = Log.find('\n', cut + 1);
  if (cut > 0) Log.erase(0, cut);
  lastActivity = Clock().time;
  logVisible = true;
}

void ChatLog::Clear() {
  Log.clear();
}

void ChatLog::OnCreate() {
  // The callback holds a handle instead of a raw pointer, so it does nothing once this log is
  // gone. It also clears only the log that the running match points to, leaving other ChatLog
  // components alone.
  leavingMatch =
      Subscription(GameFlowEvents::Current().leavingMatch, [self = Handle<ChatLog>(this)] {
        NetworkGameplayManager* match = Kelto::Current().NetworkGameplay.Get();
        if (ChatLog* chat = self.Get(); chat && match && match->chatLog.Get() == chat)
          chat->Clear();
      });
}

void ChatLog::FrameStep(double now, bool returnPressed) {
  if (returnPressed) {
    ActiveChat = !ActiveChat;
    if (ActiveChat) {
      logVisible = true;
      lastActivity = now;
    }
  }
  // With the last activity at 10 and a duration of 5, the log hides from 15 on. Opening the line
  // in this same step has just refreshed lastActivity, so it isn't hidden at once.
  if (logVisible && now >= lastActivity + ShowTextDuration) logVisible = false;
}

std::optional<std::string> ChatLog::InputLineStep(double now, bool returnPressed) {
  if (ActiveChat) lastActivity = now;
  // The test reads typedText and not ActiveChat, because FrameStep reacts to the same key press
  // and may already have closed the line; the text must still go out. The press that opens an
  // empty line sends nothing and leaves it open.
  if (!returnPressed || typedText.empty()) return std::nullopt;
  std::string text = std::move(typedText);
  // A moved-from string has no guaranteed content, so it is cleared explicitly; leftovers would be
  // sent again on the next Return.
  typedText.clear();
  ActiveChat = false;
  return text;
}

void ChatLog::OnFrame() {
  FrameStep(Clock().time, ReturnPressed(GetWorld()));
}

void ChatLog::OnGui() {
  NetworkView* view = LocalCharacterView();
  // Without a character there is no view to carry a message, so the pass neither draws nor sends.
  if (!view) return;
  Gui::SetFontSize(kFontSize);
  Gui::SetContentColor(TextColor);
  if (logVisible) {
    // The newest line sits at the bottom of the log, just above the input line.
    GuiContext& gui = GuiContext::Get();
    gui.NextId();
    gui.Text({kLogLeft, kLogTop, float(Screen::Current().width), kLogHeight}, Log,
             TextAnchor::LowerLeft, TextColor, true);
  }
  if (ActiveChat) {
    Gui::SetNextControlName(kInputName);
    typedText = Gui::TextField(kInputRect, typedText);
    Gui::FocusControl(kInputName);
  }
  // The receivers put the sender's name in front.
  if (auto text = InputLineStep(Clock().time, ReturnPressed(GetWorld())))
    NetworkClient::Of(GetWorld()).Rpc(*view, "RpcGotMessage", RpcTarget::All, *text);
}

std::string ChatMessage(std::string_view userName, std::string_view text) {
  return Cat("<color=yellow>", userName, " : </color>", text);
}

void DeliverChatMessage(const std::string& message) {
  NetworkGameplayManager* match = Kelto::Current().NetworkGameplay.Get();
  if (!match) return;
  if (ChatLog* chat = match->chatLog.Get()) chat->AddLog(message);
}

// The bounds are checked before any name lookup, and a refused text leaves the log untouched.
void ReceiveChatText(const Component& character, const std::string& text) {
  if (text.size() > kMaxMessageBytes) {
    RefuseCall(character, "RpcGotMessage", "the message is too long");
    return;
  }
  // Lines are counted as breaks plus one: "hello" is one line, while a single break anywhere makes
  // two and is refused.
  if (std::count(text.begin(), text.end(), '\n') + 1 > kMaxMessageLines) {
    RefuseCall(character, "RpcGotMessage", "the message has too many lines");
    return;
  }
  NetworkClient& net = NetworkClient::Of(character.GetWorld());
  int sender = CallSender(character);
  // A sender of 0 means the call ran directly on this peer, so the local actor is looked up
  // instead.
  const NetPlayer* player = net.FindPlayer(sender != 0 ? sender : net.LocalActor());
  std::string name = player ? player->nickname : net.Nickname();
  DeliverChatMessage(ChatMessage(name, text));
}

}  // namespace kelto
