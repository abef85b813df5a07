// The player table and the kill accounting across peers.
#include "match_fixture.h"

namespace kelto::testing {
namespace {

// Starts each test with two peers, 0 being the master, and the rows 1001 "Ann" and 1002 "Bob". The
// rows are added on the master, and the constructor waits until peer 1 has read both.
class PlayersTest : public MatchTest {
 protected:
  PlayersTest() {
    EXPECT_TRUE(StartMatch());
    With(0, [&] {
      Players(0)->UpdatePlayerInfo(1001, 0, 0, "Ann", "", "", true);
      Players(0)->UpdatePlayerInfo(1002, 0, 0, "Bob", "", "", true);
    });
    EXPECT_TRUE(net.StepUntil([&] { return Players(1)->PlayerList.size() == 2; }));
  }
  // Step until Bob holds the master's table text.
  bool Synced() {
    // Comparing the whole text also waits for changes that leave the number of rows alone, such as
    // a new score or team.
    return net.StepUntil(
        [&] { return Players(1)->PlayersData.Get() == Players(0)->PlayersData.Get(); });
  }
};

// Both rows have the empty team, so the second section holds two empty items while the team list
// at the end holds a single one.
TEST_F(PlayersTest, TheEmptyTeamIsHeldOnceAndWrittenOnce) {
  const char* expected = "1001,1002,|,,|0,0,|0,0,|Ann,Bob,|,";
  for (int peer : {0, 1}) {
    EXPECT_EQ(Players(peer)->PlayersData.Get(), expected);
    EXPECT_EQ(Players(peer)->TeamsList, std::vector<std::string>{""});
  }
}

TEST_F(PlayersTest, UpdatingAKnownIdKeepsOneRowAndResetsItsScore) {
  With(0, [&] {
    // The 3 points are there to be lost: the update below sets the score back to 0 and the deaths
    // to 2. The id keeps its place as the first row, and "red" is added after the empty tag.
    Players(0)->AddScore(1001, 3, 0);
    Players(0)->UpdatePlayerInfo(1001, 7, 2, "Ann, the first|", "red", "key", false);
  });
  ASSERT_TRUE(Synced());
  for (int peer : {0, 1}) {
    const PlayersManager& players = *Players(peer);
    ASSERT_EQ(players.PlayerList.size(), 2u);
    EXPECT_EQ(players.PlayerList[0], (PlayerData{1001, 0, "red", 2, "Ann. the first/"}));
    EXPECT_EQ(players.TeamsList, (std::vector<std::string>{"", "red"}));
  }
  EXPECT_EQ(Players(1)->PlayersData.Get(), "1001,1002,|red,,|0,0,|2,0,|Ann. the first/,Bob,|,red,");
}

TEST_F(PlayersTest, OnlyTheMasterPublishesAndItsNextTableWins) {
  // Peer 1 may change its own lists, but nothing of that reaches the master. When the master next
  // publishes, its table replaces Eve's row and Bob's 10 local points.
  With(1, [&] {
    Players(1)->UpdatePlayerInfo(2000, 0, 0, "Eve", "", "", true);
    Players(1)->AddScore(1002, 10, 0);
  });
  EXPECT_EQ(Players(1)->GetPlayerData(2000).Name, "Eve") << "a local change stays local";
  // Gives a wrongly sent table a few frames to arrive before the master's rows are counted.
  net.Step(5);
  EXPECT_EQ(Players(0)->PlayerList.size(), 2u);
  With(0, [&] { Players(0)->RemovePlayer(1001); });
  EXPECT_TRUE(log.Contains("1001 Removed"));
  ASSERT_TRUE(Synced());
  ASSERT_EQ(Players(1)->PlayerList.size(), 1u);
  EXPECT_EQ(Players(1)->PlayerList[0], (PlayerData{1002, 0, "", 0, "Bob"}));
}

TEST_F(PlayersTest, KillsAreCountedOnceAndShownOnEveryPeer) {
  // The third row has no name, for the "N/A" badge further down.
  With(0, [&] { Players(0)->UpdatePlayerInfo(1003, 0, 0, "", "", "", true); });
  // PlayerNetID tells a peer which character is its own, and so whether a kill earns the pop-up:
  // Ann plays on peer 0, Bob on peer 1.
  Game(0)->PlayerNetID = 1001;
  Game(1)->PlayerNetID = 1002;
  ASSERT_TRUE(Synced());
  // Every peer reports the death; only the master's report counts.
  for (int peer : {1, 0}) With(peer, [&] { Score(peer)->UpdateScore(1002, 1001, 1); });
  ASSERT_TRUE(net.StepUntil([&] { return Hud(1)->KillBadges().size() == 1; }));
  // The wait above ends at the first badge. These extra frames let a second one show up if both
  // reports had been counted.
  net.Step(5);
  for (int peer : {0, 1}) {
    ASSERT_EQ(Hud(peer)->KillBadges().size(), 1u);
    EXPECT_EQ(Hud(peer)->KillBadges()[0], "Bob(1) Kill Ann");
    EXPECT_EQ(Players(peer)->GetPlayerData(1002).Score, 1);
    EXPECT_EQ(Players(peer)->GetPlayerData(1001).Dead, 1);
  }
  // The pop-up only on the killer's own peer.
  EXPECT_EQ(Hud(0)->KillFeedCount(), 0);
  ASSERT_EQ(Hud(1)->KillFeedCount(), 1);
  EXPECT_EQ(Hud(1)->LastKillFeed().victim, "Ann");
  EXPECT_EQ(Hud(1)->LastKillFeed().killer, "Bob");
  EXPECT_EQ(Hud(1)->LastKillFeed().killCount, 1);
  EXPECT_EQ(Hud(1)->LastKillFeed().killType, "Kill");

  // No killer character reads "Bot", and never matches a peer that has no character yet.
  Game(0)->PlayerNetID = -1;
  // The killer id -1 equals peer 0's own PlayerNetID here, which is the match that must not
  // produce a pop-up.
  With(0, [&] { Score(0)->UpdateScore(-1, 1002, 1); });
  // An empty name reads "N/A".
  Game(0)->PlayerNetID = 1001;
  With(0, [&] { Score(0)->UpdateScore(1001, 1003, 1); });
  ASSERT_TRUE(net.StepUntil([&] { return Hud(1)->KillBadges().size() == 3; }));
  for (int peer : {0, 1}) {
    EXPECT_EQ(Hud(peer)->KillBadges()[1], "Bot(0) Kill Bob");
    EXPECT_EQ(Hud(peer)->KillBadges()[2], "Ann(1) Kill N/A");
  }
  // Peer 0's single pop-up comes from Ann's kill of 1003. Had the bot's kill matched -1, the count
  // would be 2.
  EXPECT_EQ(Hud(0)->KillFeedCount(), 1);
  EXPECT_EQ(Hud(1)->KillFeedCount(), 1);
  ASSERT_TRUE(Synced());
  EXPECT_EQ(Players(1)->GetPlayerData(1002).Dead, 1);
  EXPECT_EQ(Players(1)->GetPlayerData(1003).Dead, 1);
}

// AddDead and AddScore take the amount first and the id second, the other way round from
// PlayersManager::AddScore. Peer 1's report for 1001 is dropped, so the deaths read "0,2,", and
// the points for 4242 create no row.
TEST_F(PlayersTest, ScoreAndDeathsAloneCountOnTheMasterForKnownRowsOnly) {
  With(1, [&] { Score(1)->AddDead(1, 1001); });
  With(0, [&] {
    Score(0)->AddDead(2, 1002);
    Score(0)->AddScore(4, 1001);
    Score(0)->AddScore(4, 4242);  // no such row
  });
  ASSERT_TRUE(Synced());
  EXPECT_EQ(Players(1)->PlayersData.Get(), "1001,1002,|,,|4,0,|0,2,|Ann,Bob,|,");
}

}  // namespace
}  // namespace kelto::testing
