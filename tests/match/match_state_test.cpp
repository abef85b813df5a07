// The match state across peers: replicated values, the late joiner's resend, the end of a
// player's match, broadcasts and the HUD calls.
#include "match_fixture.h"

namespace kelto::testing {
namespace {

// Counts the handler calls a replicated value receives, keeping its own side effect.
template <class R>
void CountCalls(R& value, int& calls) {
  // The old handler is copied into the new one and still runs after the count. The counter is held
  // by reference, so it must outlive the last change of the value.
  auto previous = value.onChange;
  value.onChange = [&calls, previous] {
    ++calls;
    if (previous) previous();
  };
}

TEST_F(MatchTest, OnlyTheMastersChangesAreSentAndEachOnce) {
  ASSERT_TRUE(StartMatch());
  NetworkGameplayManager& ann = *Match(0);
  NetworkGameplayManager& bob = *Match(1);
  // One counter serves all five values, so the total of 5 below means one call for each. Bob's two
  // refused Set calls would push it higher if they ran a handler.
  int calls = 0;
  CountCalls(bob.View, calls);
  CountCalls(bob.PlayersAlive, calls);
  CountCalls(bob.PlayersAliveMax, calls);
  CountCalls(bob.IsBattleStart, calls);
  CountCalls(bob.IsBattleEnded, calls);

  With(1, [&] {
    EXPECT_FALSE(bob.PlayersAlive.Set(50)) << "not the master";
    EXPECT_FALSE(bob.IsBattleEnded.Set(true));
  });
  With(0, [&] {
    // The second pass sets the same values again. Set then returns false, since nothing changed,
    // and nothing further is sent.
    for (int twice = 0; twice < 2; ++twice) {
      bool first = twice == 0;
      EXPECT_EQ(ann.View.Set(GameView::Both), first);
      EXPECT_EQ(ann.PlayersAlive.Set(12), first);
      EXPECT_EQ(ann.PlayersAliveMax.Set(12), first);
      EXPECT_EQ(ann.IsBattleStart.Set(true), first);
      EXPECT_EQ(ann.IsBattleEnded.Set(true), first);
    }
  });
  EXPECT_TRUE(Game(0)->IsBattleStart) << "the master's own flag follows at once";
  ASSERT_TRUE(net.StepUntil([&] { return calls == 5; }));
  // Extra steps after the fifth call give a duplicate message time to arrive before the count is
  // checked again.
  net.Step(10);
  EXPECT_EQ(calls, 5) << "one call per change";
  EXPECT_EQ(bob.View.Get(), GameView::Both);
  EXPECT_EQ(bob.PlayersAlive.Get(), 12);
  EXPECT_EQ(bob.PlayersAliveMax.Get(), 12);
  EXPECT_TRUE(bob.IsBattleStart.Get());
  EXPECT_TRUE(bob.IsBattleEnded.Get());
  EXPECT_TRUE(Game(1)->IsBattleStart);
  EXPECT_EQ(Game(1)->GameViewType, GameView::Both) << "every peer adopts the match's view";
}

TEST_F(MatchTest, StateForgedByAnotherPeerChangesNothing) {
  ASSERT_TRUE(StartMatch());
  With(0, [&] { Players(0)->UpdatePlayerInfo(1001, 0, 0, "Ann", "", "", true); });
  // Bob has to hold the real player list first, so that his calls meet a match whose state is
  // already in place.
  ASSERT_TRUE(net.StepUntil([&] { return Players(1)->PlayerList.size() == 1; }));
  With(1, [&] {
    NetworkView& view = *Match(1)->gameObject().GetComponent<NetworkView>();
    NetworkClient& bob = net.Client(1);
    // Each call aims at a different part of the state: the alive count, the player list, the end
    // of Ann's match and the score. None of them may alter Ann's copy.
    bob.Rpc(view, "RpcSetPlayersAlive", RpcTarget::Others, 99);
    bob.Rpc(view, "RpcSetPlayersData", RpcTarget::Others, std::string("7,|,|9,|0,|X,|,"));
    bob.RpcTo(view, "TargetPlayerWin", net.Client(0).LocalActor());
    bob.Rpc(view, "CmdScoreUpdate", RpcTarget::MasterClient, 1001, -1, 50);
  });
  // The wait is for the refusal of the call sent last. Checking the state straight after sending
  // would pass before anything had arrived.
  ASSERT_TRUE(net.StepUntil([&] {
    return log.Contains("CmdScoreUpdate on Match from player 2 refused: only the master client");
  }));
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "RpcSetPlayersAlive on Match from player 2 refused"));
  EXPECT_EQ(Match(0)->PlayersAlive.Get(), 0);
  EXPECT_EQ(Match(0)->EndgameRanked, 0);
  EXPECT_EQ(Hud(0)->OpenPanel(), "");
  ASSERT_EQ(Players(0)->PlayerList.size(), 1u);
  EXPECT_EQ(Players(0)->PlayerList[0].Score, 0);
  // The entry still has the ID 1001 set by the master, not the 7 from Bob's text.
  EXPECT_EQ(Players(0)->PlayerList[0].ID, 1001);
}

TEST_F(MatchTest, APlayerWhoJoinsLateGetsTheWholeStateBeforeAnyLaterChange) {
  ASSERT_TRUE(StartMatch());
  NetworkGameplayManager& ann = *Match(0);
  With(0, [&] {
    ann.View.Set(GameView::TPS);
    ann.PlayersAlive.Set(7);
    ann.PlayersAliveMax.Set(9);
    ann.IsBattleStart.Set(true);
    Players(0)->UpdatePlayerInfo(1001, 0, 0, "Ann", "", "", true);
    Players(0)->UpdatePlayerInfo(1002, 0, 0, "Bob", "", "", true);
  });
  // The master changes the count again the moment it learns of the newcomer: the resend goes
  // out first, so the newcomer must end with the later value.
  net.Client(0).events.playerEntered.Subscribe([&](const NetPlayer&) {
    // The handler runs from a network event, so it enters Ann's world itself before changing her
    // match.
    World::Scope scope(net.Peer(0));
    ann.PlayersAlive.Set(6);
  });
  int cid = AddPeer("Cid");
  ASSERT_TRUE(net.Connect(cid));
  With(cid, [&] { net.Client(cid).JoinRoom("arena"); });
  // Cid has no match object at first, so the pointer is tested before the list is read.
  ASSERT_TRUE(net.StepUntil([&] { return Players(cid) && Players(cid)->PlayerList.size() == 2; }));
  net.Step(10);
  NetworkGameplayManager& late = *Match(cid);
  EXPECT_EQ(late.View.Get(), GameView::TPS);
  // The resend carries 7 and the later change 6. Ending at 7 would mean the two had arrived in the
  // wrong order.
  EXPECT_EQ(late.PlayersAlive.Get(), 6);
  EXPECT_EQ(late.PlayersAliveMax.Get(), 9);
  EXPECT_TRUE(late.IsBattleStart.Get());
  // The master did not set this value, so the newcomer keeps the default.
  EXPECT_FALSE(late.IsBattleEnded.Get());
  EXPECT_TRUE(Game(cid)->IsBattleStart);
  EXPECT_EQ(Game(cid)->GameViewType, GameView::TPS);
  EXPECT_TRUE(Game(cid)->IsPlaying);
  EXPECT_EQ(Players(cid)->PlayersData.Get(), Players(0)->PlayersData.Get());
  EXPECT_EQ(Players(cid)->GetPlayerData(1002).Name, "Bob");
}

TEST_F(MatchTest, AKilledPlayerRanksBehindTheLivingAndTheWinnerFirst) {
  // The texts are filled in before the match exists, so that their emptying by the start hook can
  // be seen.
  Hud(1)->SetCountdownText("9");
  Hud(1)->SetAliveText("12 alive");
  ASSERT_TRUE(StartMatch());
  EXPECT_EQ(Hud(1)->CountdownText(), "") << "the start hook empties the HUD's texts";
  EXPECT_EQ(Hud(1)->AliveText(), "");
  EXPECT_TRUE(Game(1)->IsPlaying);
  EXPECT_EQ(With(1, [] { return Kelto::Current().NetworkGameplay.Get(); }), Match(1));

  With(1, [&] { Match(1)->PlayerKilled(PlayerOf(0)); });  // not the master: nothing
  With(0, [&] {
    // The count is what remains after the death. With four still alive the killed player ranks
    // right behind them, 4 + 1 = 5.
    Match(0)->PlayersAlive.Set(4);
    Match(0)->PlayerKilled(PlayerOf(1));
  });
  ASSERT_TRUE(net.StepUntil([&] { return Match(1)->EndgameRanked != 0; }));
  EXPECT_EQ(Match(1)->EndgameRanked, 5);
  EXPECT_EQ(Hud(1)->OpenPanel(), "Lose");
  EXPECT_TRUE(log.Contains("*** You got kill at rank 5"));

  With(0, [&] { Match(0)->PlayerWin(PlayerOf(0)); });
  EXPECT_EQ(Match(0)->EndgameRanked, 1) << "the master's own call runs at once";
  EXPECT_EQ(Hud(0)->OpenPanel(), "Win");
  // The steps give a stray win message time to reach Bob. His rank would then change from 5 to 1.
  net.Step(5);
  EXPECT_EQ(Match(1)->EndgameRanked, 5) << "each end message reaches its player alone";
}

TEST_F(MatchTest, WithoutTheDeadScreenADeathOpensNoPageButStillRanks) {
  ASSERT_TRUE(StartMatch("QuietMatch"));
  EXPECT_FALSE(LocalPlayer(1)->ShowDeadUI) << "the match hands its option to the player manager";
  With(0, [&] {
    // Two remain alive, so the rank is 2 + 1 = 3. It is still recorded although no page opens.
    Match(0)->PlayersAlive.Set(2);
    Match(0)->PlayerKilled(PlayerOf(1));
  });
  ASSERT_TRUE(net.StepUntil([&] { return Match(1)->EndgameRanked != 0; }));
  EXPECT_EQ(Match(1)->EndgameRanked, 3);
  EXPECT_EQ(Hud(1)->OpenPanel(), "");
  // A win still shows its page.
  With(0, [&] { Match(0)->PlayerWin(PlayerOf(1)); });
  // The rank changes from 3 to 1, so waiting for 1 cannot be satisfied by the earlier death.
  ASSERT_TRUE(net.StepUntil([&] { return Match(1)->EndgameRanked == 1; }));
  EXPECT_EQ(Hud(1)->OpenPanel(), "Win");
  // Without the map the HUD's map and minimap stay hidden, frame after frame.
  for (int peer : {0, 1}) {
    EXPECT_FALSE(Hud(peer)->MapVisible());
    EXPECT_FALSE(Hud(peer)->MiniMapVisible());
  }
}

TEST_F(MatchTest, AnyPeerBroadcastsToEveryHud) {
  ASSERT_TRUE(StartMatch());
  EXPECT_TRUE(Hud(0)->MapVisible()) << "a match with its map leaves it alone";
  With(1, [&] { Match(1)->Broadcast("Zone closing", 3.5f); });
  EXPECT_EQ(Hud(1)->BroadcastText(), "Zone closing") << "the sender's own copy runs at once";
  // Ann's copy gets the text over the network, so it needs stepping, while Bob's was checked
  // without any.
  ASSERT_TRUE(net.StepUntil([&] { return Hud(0)->BroadcastText() == "Zone closing"; }));
  EXPECT_FLOAT_EQ(Hud(0)->BroadcastDuration(), 3.5f);
}

}  // namespace
}  // namespace kelto::testing
