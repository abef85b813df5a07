// Chat bubbles and emoticons across three peers of one room: what a player sends on their own
// character reaches everybody; a peer posting on another player's character, a text beyond the
// chat's bounds and an emoticon that does not exist are refused, and nothing shows.
#include <gtest/gtest.h>

#include "apps/kelto/register_types.h"
#include "hud/chatter_entity.h"
#include "hud/ui_chat.h"
#include "match/chat_log.h"
#include "platform/engine/content.h"
#include "platform/net/network_view.h"
#include "platform/render/effects.h"
#include "platform/ui/input_field.h"
#include "platform/ui/rect_transform.h"
#include "support/captured_log.h"
#include "support/level_json.h"
#include "support/net_harness.h"

namespace kelto::testing {
namespace {

// Indices follow the order in which the fixture adds the peers. Player numbers in the log start at
// one, so Carl, index 2, appears there as player 3.
constexpr int kAnn = 0, kBob = 1, kCarl = 2;

// Types are registered before the template that names them is added. The bubble's root and its
// text are the same child, and the two emoticons make 0 and 1 the valid indices.
std::shared_ptr<ContentLibrary> ChatContent() {
  RegisterAllTypes();
  auto library = std::make_shared<ContentLibrary>();
  library->AddTemplate("Talker", Json(R"({"name": "Talker", "components": [
      {"type": "NetworkView"},
      {"type": "ChatterEntity", "fields": {"chatBubbleRoot": "Bubble",
        "chatBubbleText": "Bubble", "emoticons": ["Smile", "Wave"]}}],
    "children": [
      {"name": "Bubble", "components": [{"type": "TextMesh"}]},
      {"name": "Smile"}, {"name": "Wave"}]})"));
  library->AddScene("room", Json(R"({"objects": []})"));
  return library;
}

class ChatPeers : public ::testing::Test {
 protected:
  ChatPeers() : net(ChatContent()) {
    for (const char* name : {"Ann", "Bob", "Carl"}) net.AddPeerInScene(name, "room");
    EXPECT_TRUE(net.ConnectAll());
    net.On(kAnn, [&] { net.Client(kAnn).CreateRoom("chat", {}); });
    EXPECT_TRUE(net.StepUntil([&] { return net.Client(kAnn).InRoom(); }));
    // Each peer is in the room before the next one joins, which fixes the player numbers that the
    // refusal message is checked against.
    for (int p : {kBob, kCarl}) {
      net.On(p, [&] { net.Client(p).JoinRoom("chat"); });
      EXPECT_TRUE(net.StepUntil([&] { return net.Client(p).InRoom(); }));
    }
    // Bob's client instantiates the character, so Bob owns it. Its view id is how each peer finds
    // its own copy.
    bobsTalker = net.On(kBob, [&] {
      return net.Client(kBob)
          .Instantiate("Talker", {}, QuatIdentity)
          ->GetComponent<NetworkView>()
          ->ViewId();
    });
    EXPECT_TRUE(net.StepUntil([&] {
      for (int p = 0; p < 3; ++p)
        if (!Talker(p)) return false;
      return true;
    }));
    net.Step(2);
  }
  // Gives the copy living in that peer's world, or null while the spawn has not arrived there; the
  // constructor polls it for that reason.
  ChatterEntity* Talker(int peer) {
    NetworkView* view = net.Client(peer).FindView(bobsTalker);
    return view ? view->gameObject().GetComponent<ChatterEntity>() : nullptr;
  }
  // Calls the RPC directly on the peer's copy of Bob's character, going round UIChat, so that the
  // receiving side's checks are what is tested. Six frames let the call reach the others.
  void Send(int peer, const char* call, auto argument) {
    net.On(peer, [&] {
      net.Client(peer).Rpc(*net.Client(peer).FindView(bobsTalker), call, RpcTarget::All, argument);
    });
    net.Step(6);
  }

  // Declared before the harness, so capturing starts before any peer exists and ends after the
  // last one is gone.
  CapturedLog log;
  NetHarness net;
  int bobsTalker = 0;
};

TEST_F(ChatPeers, OwnersChatReachesEveryPeerAndFades) {
  // The local chatter depends on the peer asking: Bob owns this character, and Ann owns none and
  // gets null.
  EXPECT_EQ(net.On(kBob, [] { return ChatterEntity::Local(); }), Talker(kBob));
  EXPECT_EQ(net.On(kAnn, [] { return ChatterEntity::Local(); }), nullptr);
  // Bob types in the HUD's chat line: the key opens it, the text goes, the key sends it.
  net.On(kBob, [&] {
    GameObject* hud = net.Peer(kBob).CreateObject("Chat");
    GameObject* line = net.Peer(kBob).CreateObject("Line");
    line->SetParent(hud);
    line->AddComponent<RectTransform>();
    auto* chat = hud->AddComponent<UIChat>();
    chat->enterChatRoot = line;
    chat->enterChatField = line->AddComponent<InputField>();
    chat->ToggleChat();
    EXPECT_TRUE(line->ActiveSelf());
    chat->enterChatField->Text = "  hello there ";
    // The first toggle opened the line; this one sends the text and closes it. The surrounding
    // spaces are dropped on the way, so "  hello there " arrives as "hello there".
    chat->ToggleChat();
    EXPECT_FALSE(line->ActiveSelf());
    chat->SendEmoticon(1);
  });
  net.Step(6);
  for (int p = 0; p < 3; ++p) {
    SCOPED_TRACE(p);
    EXPECT_TRUE(Talker(p)->BubbleShown());
    EXPECT_EQ(Talker(p)->BubbleText(), "hello there");
    EXPECT_EQ(Talker(p)->chatBubbleText->Text, "hello there");
    EXPECT_EQ(Talker(p)->EmoticonShown(), 1);
  }
  // Seconds are turned into whole frames: with a frame time of 1/60 that is about 132. By then
  // both the bubble and the emoticon must have ended.
  net.Step(int(2.2 / net.frameTime));
  for (int p = 0; p < 3; ++p) {
    EXPECT_FALSE(Talker(p)->BubbleShown());
    EXPECT_EQ(Talker(p)->EmoticonShown(), -1);
  }
}

TEST_F(ChatPeers, ForgedOrOutOfBoundsPostsAreRefused) {
  Send(kCarl, "RpcShowChat", std::string("I am Bob"));
  for (int p : {kAnn, kBob}) EXPECT_FALSE(Talker(p)->BubbleShown()) << p;
  EXPECT_TRUE(log.Contains("RpcShowChat on Talker from player 3 refused: only the owner"));

  // One byte over the limit is the shortest text that is too long.
  Send(kBob, "RpcShowChat", std::string(kMaxMessageBytes + 1, 'a'));
  Send(kBob, "RpcShowChat", std::string("two\nlines"));
  // With two emoticons, 2 is the first index past the end. -1 is also what EmoticonShown() returns
  // when nothing is shown.
  Send(kBob, "RpcShowEmoticon", 2);
  Send(kBob, "RpcShowEmoticon", -1);
  for (int p = 0; p < 3; ++p) {
    EXPECT_FALSE(Talker(p)->BubbleShown()) << p;
    EXPECT_EQ(Talker(p)->EmoticonShown(), -1) << p;
  }
  EXPECT_TRUE(log.Contains("the message is too long"));
  EXPECT_TRUE(log.Contains("the message has too many lines"));
  EXPECT_TRUE(log.Contains("no emoticon 2"));
}

}  // namespace
}  // namespace kelto::testing
