/*
 * Sends a player's chat text and emoticon choices over the character's network view and shows them
 * on the receiving peers. The Cmd methods only issue the remote call; the matching Rpc methods
 * check the argument, switch the scene objects on and stamp the time. OnFrame compares those
 * stamps with the visible durations and hides what has run out. OnStart stores the local player's
 * instance in the world, where Local finds it.
 */
#include "hud/chatter_entity.h"

#include <algorithm>

#include "match/chat_log.h"
#include "network/sender_checks.h"
#include "platform/engine/strings.h"
#include "platform/engine/world.h"
#include "platform/net/network_client.h"
#include "platform/net/network_view.h"
#include "platform/render/effects.h"

namespace kelto {

namespace {

// One slot per world. The handle is weak, so Local returns null again once that character is
// destroyed.
struct LocalChatter {
  Handle<ChatterEntity> chatter;
};

// Strips the ends only; spaces and line breaks inside the text stay. For " \thi \n", first is 2
// and last is 3, so two characters, "hi", are kept. Text of nothing but whitespace gives an empty
// string, which CmdSendChat drops.
std::string Trimmed(const std::string& text) {
  auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

}  // namespace

void ChatterEntity::Describe(TypeBuilder<ChatterEntity>& type) {
  type.Field("chatBubbleVisibleDuration", &ChatterEntity::chatBubbleVisibleDuration)
      .Field("chatBubbleRoot", &ChatterEntity::chatBubbleRoot)
      .Field("chatBubbleText", &ChatterEntity::chatBubbleText)
      .Field("emoticonVisibleDuration", &ChatterEntity::emoticonVisibleDuration)
      .Field("emoticons", &ChatterEntity::emoticons)
      .Remote("RpcShowChat", &ChatterEntity::RpcShowChat, From::Owner)
      .Remote("RpcShowEmoticon", &ChatterEntity::RpcShowEmoticon, From::Owner);
}

ChatterEntity* ChatterEntity::Local() {
  World* world = World::CurrentOrNull();
  return world ? world->Local<LocalChatter>().chatter.Get() : nullptr;
}

void ChatterEntity::OnCreate() {
  if (GameObject* bubble = chatBubbleRoot.Get()) bubble->SetActive(false);
  for (const Handle<GameObject>& emoticon : emoticons)
    if (GameObject* e = emoticon.Get()) e->SetActive(false);
}

void ChatterEntity::OnStart() {
  auto* view = gameObject().GetComponent<NetworkView>();
  // Other players' characters carry this component too, so only the one whose view belongs to this
  // peer may take the slot.
  if (view && view->IsMine()) GetWorld().Local<LocalChatter>().chatter = this;
}

void ChatterEntity::CmdSendChat(const std::string& message) {
  std::string text = Trimmed(message);
  auto* view = gameObject().GetComponent<NetworkView>();
  if (text.empty() || !view) return;
  NetworkClient::Of(GetWorld()).Rpc(*view, "RpcShowChat", RpcTarget::All, text);
}

void ChatterEntity::CmdSendEmoticon(int index) {
  if (auto* view = gameObject().GetComponent<NetworkView>())
    NetworkClient::Of(GetWorld()).Rpc(*view, "RpcShowEmoticon", RpcTarget::All, index);
}

void ChatterEntity::RpcShowChat(std::string message) {
  // The limits are applied here on the receiving side, as CmdSendChat only trims. size() counts
  // bytes, so text in multi-byte characters reaches the limit with fewer characters.
  if (message.size() > kMaxMessageBytes)
    return void(RefuseCall(*this, "RpcShowChat", "the message is too long"));
  // Lines are line breaks plus one: "a\nb" has one break and counts as two lines.
  if (std::count(message.begin(), message.end(), '\n') + 1 > kMaxMessageLines)
    return void(RefuseCall(*this, "RpcShowChat", "the message has too many lines"));
  bubbleText = std::move(message);
  if (TextMesh* text = chatBubbleText.Get()) text->SetText(bubbleText);
  if (GameObject* bubble = chatBubbleRoot.Get()) bubble->SetActive(true);
  lastShowChatBubbleTime = GetWorld().time.unscaledTime;
}

void ChatterEntity::RpcShowEmoticon(int index) {
  if (index < 0 || index >= int(emoticons.size()))
    return void(RefuseCall(*this, "RpcShowEmoticon", Cat("no emoticon ", index)));
  // Hides the whole set before showing the new one. OnFrame times out only lastShowEmoticon, so an
  // earlier emoticon left on would never be hidden.
  for (const Handle<GameObject>& emoticon : emoticons)
    if (GameObject* e = emoticon.Get()) e->SetActive(false);
  lastShowEmoticon = emoticons[std::size_t(index)];
  if (GameObject* shown = lastShowEmoticon.Get()) shown->SetActive(true);
  lastShowEmoticonTime = GetWorld().time.unscaledTime;
}

bool ChatterEntity::BubbleShown() const {
  GameObject* bubble = chatBubbleRoot.Get();
  return bubble && bubble->ActiveSelf();
}

int ChatterEntity::EmoticonShown() const {
  for (std::size_t i = 0; i < emoticons.size(); ++i)
    if (GameObject* e = emoticons[i].Get(); e && e->ActiveSelf()) return int(i);
  return -1;
}

void ChatterEntity::OnFrame() {
  // Unscaled time keeps the hiding on schedule when game time is slowed or paused. A new message
  // restarts the wait: shown at 10.0 and again at 11.5 with a duration of 2, the bubble hides
  // after 13.5.
  double now = GetWorld().time.unscaledTime;
  if (GameObject* bubble = chatBubbleRoot.Get();
      bubble && bubble->ActiveSelf() && now > lastShowChatBubbleTime + chatBubbleVisibleDuration)
    bubble->SetActive(false);
  if (GameObject* shown = lastShowEmoticon.Get();
      shown && shown->ActiveSelf() && now > lastShowEmoticonTime + emoticonVisibleDuration)
    shown->SetActive(false);
}

}  // namespace kelto
