/*
 * Checks how a Replicated value travels from the master to the other peers of a room. Setting it
 * on the master changes it there, runs onChange and sends an RPC, and the receiving peers store
 * the value and run their own onChange. Setters on other peers do nothing, and a late joiner is
 * sent the values that have changed. The tests use a small component, placed in the room as one
 * object that both peers hold.
 */
#include "network/replicated.h"

#include <gtest/gtest.h>

#include "core/game_manager.h"
#include "support/net_harness.h"

namespace kelto::testing {
namespace {

// A component with two replicated values, one of them an enumeration that travels as a byte.
class Scoreboard : public Component {
  KELTO_COMPONENT(Scoreboard, Component)
 public:
  static void Describe(TypeBuilder<Scoreboard>& type) {
    Replicate(type, &Scoreboard::Score);
    Replicate(type, &Scoreboard::View);
  }
  Scoreboard() {
    Score.onChange = [this] { ++changes; };
  }
  // The template arguments are the value's type, the name of the RPC that carries it and,
  // optionally, the type it travels as.
  Replicated<int, "RpcSetScore"> Score{this, 0};
  Replicated<GameView, "RpcSetGameView", uint8_t> View{this, GameView::FPS};
  int changes = 0;
};

// Ann is peer 0 and the master, so she creates the board. The constructor returns once Bob has his
// copy, so Board(0) and Board(1) can be used without a check.
class ReplicatedTest : public ::testing::Test {
 protected:
  ReplicatedTest() : net(Library()) {
    net.AddPeer("Ann");
    net.AddPeer("Bob");
    EXPECT_TRUE(net.ConnectAll());
    EXPECT_TRUE(net.MeetInRoom("arena"));
    World::Scope scope(net.Peer(0));
    net.Client(0).InstantiateRoomObject("Board", {}, QuatIdentity);
    EXPECT_TRUE(net.StepUntil([&] { return Board(1) != nullptr; }));
  }
  // Static because it runs in the initializer of `net`, before the fixture is complete. The
  // template refers to the component by its type name, "Scoreboard".
  static std::shared_ptr<ContentLibrary> Library() {
    (void)Scoreboard::StaticType();
    auto library = std::make_shared<ContentLibrary>();
    Value board;
    std::string error;
    ParseJson(R"({"name": "Board", "components": [{"type": "Scoreboard"}]})", board, error);
    library->AddTemplate("Board", board);
    return library;
  }
  Scoreboard* Board(int peer) { return net.Peer(peer).FindObjectOfType<Scoreboard>(); }

  NetHarness net;
};

TEST_F(ReplicatedTest, MasterSetsOnChangeAndOthersFollowWithTheSideEffect) {
  World::Scope ann(net.Peer(0));
  EXPECT_TRUE(Board(0)->Score.Set(5));
  EXPECT_FALSE(Board(0)->Score.Set(5)) << "no change, nothing sent";
  EXPECT_TRUE(Board(0)->View.Set(GameView::Both));
  // The repeated Set(5) changed nothing, so the side effect ran once.
  EXPECT_EQ(Board(0)->changes, 1);
  ASSERT_TRUE(net.StepUntil([&] { return Board(1)->Score.Get() == 5; }));
  EXPECT_EQ(Board(1)->changes, 1);
  ASSERT_TRUE(net.StepUntil([&] { return Board(1)->View.Get() == GameView::Both; }));
}

TEST_F(ReplicatedTest, SettersOnOtherPeersAreIgnored) {
  World::Scope bob(net.Peer(1));
  // Set returns false on Bob's peer and leaves his own copy alone too, so the peers cannot drift
  // apart.
  EXPECT_FALSE(Board(1)->Score.Set(9));
  net.Step(10);
  EXPECT_EQ(Board(0)->Score.Get(), 0);
  EXPECT_EQ(Board(1)->Score.Get(), 0);
}

TEST_F(ReplicatedTest, ALateJoinerGetsEveryChangedValueWithoutTheClassAskingForIt) {
  {
    // The scope closes before Cid is added, so the change to 7 is made while nobody but Ann and
    // Bob is there to hear it.
    World::Scope ann(net.Peer(0));
    Board(0)->Score.Set(7);
  }
  net.AddPeer("Cid");
  ASSERT_TRUE(net.Connect(2));
  {
    World::Scope cid(net.Peer(2));
    net.Client(2).JoinRoom("arena");
  }
  // Board(2) is null until the room's object exists on Cid's peer, so it is tested first.
  ASSERT_TRUE(net.StepUntil([&] { return Board(2) && Board(2)->Score.Get() == 7; }));
  EXPECT_EQ(Board(2)->changes, 1) << "the side effect runs for the resent value";
  EXPECT_EQ(Board(2)->View.Get(), GameView::FPS) << "an unchanged value keeps its default";
}

}  // namespace
}  // namespace kelto::testing
