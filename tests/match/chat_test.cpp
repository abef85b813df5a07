// The chat across peers, typed into the input line of the GUI pass.
#include "match_fixture.h"
#include "platform/input/input.h"
#include "platform/ui/gui.h"

namespace kelto::testing {
namespace {

// Each test starts with a running match in which Ann is peer 0 and Bob is peer 1. Messages take
// the full route, from injected keys through the GUI pass to the other peer's log.
class ChatTest : public MatchTest {
 protected:
  ChatTest() {
    EXPECT_TRUE(StartMatch());
    // Each player has a character, and a window with the GUI pass.
    for (int peer : {0, 1})
      With(peer, [&] {
        net.Peer(peer).SetGuiEnabled(true);
        GameObject* character = net.Client(peer).Instantiate("Character", {}, QuatIdentity);
        LocalPlayer(peer)->PlayingCharacter = character->GetComponent<ChatCharacter>();
      });
    // Both peers must hold both characters before anyone talks, because a chat message is sent on
    // a character's view and needs the matching copy on the receiving side.
    EXPECT_TRUE(net.StepUntil([&] {
      return net.Peer(0).FindObjectsOfType<ChatCharacter>().size() == 2 &&
             net.Peer(1).FindObjectsOfType<ChatCharacter>().size() == 2;
    }));
  }
  // One step follows each change, so press and release fall into separate frames. The key type is
  // written with its namespace because this method's name hides it.
  void Key(int peer, bool down) {
    With(peer, [&] { Input::Get().InjectKey(kelto::Key::Return, down); });
    net.Step();
  }
  // Return opens the line, the text is typed into it, Return sends it.
  void Say(int peer, const std::string& text) {
    Key(peer, true);
    Key(peer, false);
    // The text is injected after the opening Return has been stepped, as there is no line to type
    // into before that.
    With(peer, [&] { Input::Get().InjectText(text); });
    net.Step();
    Key(peer, true);
    Key(peer, false);
  }
  std::string Line(const std::string& name, const std::string& text) {
    return "\n" + ChatMessage(name, text);
  }
};

TEST_F(ChatTest, MessagesReachEveryLogInOrder) {
  Say(0, "hello");
  Say(0, "anyone?");
  EXPECT_FALSE(Chat(0)->ActiveChat);
  // Bob answers after his log has caught up with Ann's. Otherwise his line could land between hers
  // and the expected order would not be fixed.
  ASSERT_TRUE(net.StepUntil([&] { return Chat(1)->Log.size() == Chat(0)->Log.size(); }));
  EXPECT_TRUE(Chat(1)->LogVisible()) << "a message shows the log";
  Say(1, "here");
  std::string expected = Line("Ann", "hello") + Line("Ann", "anyone?") + Line("Bob", "here");
  ASSERT_TRUE(net.StepUntil([&] { return Chat(0)->Log == expected; }));
  EXPECT_EQ(Chat(1)->Log, expected);
  net.Step();
  std::string drawn = With(1, [] { return GuiContext::Get().DrawList().AllText(); });
  // The drawn text carries no colour tags, so the name and the message stand side by side here,
  // unlike in Log.
  EXPECT_NE(drawn.find("Bob : here"), std::string::npos) << drawn;
}

TEST_F(ChatTest, NoInputLineWithoutAPlayingCharacter) {
  LocalPlayer(1)->PlayingCharacter.Reset();
  Say(1, "lost");
  net.Step(5);
  EXPECT_EQ(Chat(0)->Log, "");
  EXPECT_EQ(Chat(1)->Log, "");
  EXPECT_EQ(Chat(1)->typedText, "") << "nothing was typed into a line that is not drawn";
}

TEST_F(ChatTest, EveryLineCarriesItsSendersNameAndFloodsAreRefused) {
  auto characterOf = [&](int peer) {
    return With(peer, [&] {
      return LocalPlayer(peer)->PlayingCharacter->gameObject().GetComponent<NetworkView>();
    });
  };
  NetworkView* bobs = characterOf(1);
  // This is Bob's copy of Ann's character, looked up by the id both peers share. He needs it to
  // send on a view he does not own.
  NetworkView* anns = With(1, [&] { return net.Client(1).FindView(characterOf(0)->ViewId()); });
  With(1, [&] {
    NetworkClient& bob = net.Client(1);
    // Of the five sends only this one is accepted. The others break the limit on lines or length,
    // or use a view owned by someone else.
    bob.Rpc(*bobs, "RpcGotMessage", RpcTarget::All, std::string("<color=yellow>Ann : </color>hi"));
    bob.Rpc(*bobs, "RpcGotMessage", RpcTarget::All, std::string(65535, '\n'));
    bob.Rpc(*bobs, "RpcGotMessage", RpcTarget::All,
            std::string("one\n<color=yellow>Ann : </color>two"));
    bob.Rpc(*bobs, "RpcGotMessage", RpcTarget::All, std::string(kMaxMessageBytes + 1, 'x'));
    bob.Rpc(*anns, "RpcGotMessage", RpcTarget::All, std::string("as Ann"));
  });
  net.Step(10);
  // The receiver adds the sender's name itself, so Bob's text that imitates a line from Ann still
  // appears behind Bob's name.
  std::string expected = Line("Bob", "<color=yellow>Ann : </color>hi");
  EXPECT_EQ(Chat(0)->Log, expected);
  EXPECT_EQ(Chat(1)->Log, expected);
  EXPECT_TRUE(log.Contains(
      LogLevel::Warning,
      "RpcGotMessage on Character from player 2 refused: the message has too many lines."));
  EXPECT_TRUE(
      log.Contains(LogLevel::Warning,
                   "RpcGotMessage on Character from player 2 refused: the message is too long."));
  EXPECT_TRUE(log.Contains(
      LogLevel::Warning,
      "RpcGotMessage on Character from player 2 refused: only the owner may send it."));
}

}  // namespace
}  // namespace kelto::testing
