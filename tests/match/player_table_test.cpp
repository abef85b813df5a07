/*
 * Checks the text form of the player table in both directions, and then through a PlayersManager
 * that loads it. The text has six sections parted by "|": ids, teams, scores, deaths, names and
 * the list of team tags. Column n of the first five sections belongs to row n, so an empty item
 * still has to take its place. Writing cleans separators out of names and tags, while reading
 * accepts malformed text and falls back to empty or zero values.
 */
#include "match/player_table.h"

#include <gtest/gtest.h>

#include "match/players_manager.h"
#include "platform/engine/world.h"

namespace kelto {
namespace {

TEST(PlayerTable, WritesSixSectionsWithEveryItemFollowedByAComma) {
  // A row's fields are ID, Score, Team, Dead, Name, but the text puts teams before scores. Two
  // rows without a team therefore give ",," as the second section.
  std::vector<PlayerData> rows = {{1001, 2, "", 1, "Ann"}, {1002, 0, "", 0, "Bot"}};
  EXPECT_EQ(WritePlayerTable(rows, {""}), "1001,1002,|,,|2,0,|1,0,|Ann,Bot,|,");
  EXPECT_EQ(WritePlayerTable({}, {}), "|||||");
  // A -1 row is never written; the team list is written whatever the rows.
  rows.insert(rows.begin(), {-1, 5, "red", 5, "Ghost"});
  EXPECT_EQ(WritePlayerTable(rows, {"red", ""}), "1001,1002,|,,|2,0,|1,0,|Ann,Bot,|red,,");
}

TEST(PlayerTable, NamesAndTagsNeverCarryTheSeparators) {
  EXPECT_EQ(CleanTableText("Ann, the 1st | best"), "Ann. the 1st / best");
  // Cleaning turns "," into "." and "|" into "/", and reading does not undo it, so the row comes
  // back as "x.y" with team "a/b".
  std::vector<PlayerData> rows = {{7, 1, "a|b", 0, "x,y"}};
  std::string text = WritePlayerTable(rows, {"a|b", "c,d"});
  EXPECT_EQ(text, "7,|a/b,|1,|0,|x.y,|a/b,c.d,");
  PlayerTable table = ReadPlayerTable(text);
  ASSERT_EQ(table.rows.size(), 1u);
  EXPECT_EQ(table.rows[0], (PlayerData{7, 1, "a/b", 0, "x.y"}));
  EXPECT_EQ(table.teams, (std::vector<std::string>{"a/b", "c.d", ""}));
}

TEST(PlayerTable, ReadsWhateverTextItIsGiven) {
  struct Case {
    const char* text;
    std::vector<PlayerData> rows;
    std::vector<std::string> teams;
  };
  // In the "5,,x,9," case the empty second id gives no row but still uses up its column. "x" thus
  // becomes id 0 with the third items: team "u", score "z" read as 0, name "C".
  const Case cases[] = {
      {"1001,1002,|,,|2,0,|1,0,|Ann,Bot,|,",
       {{1001, 2, "", 1, "Ann"}, {1002, 0, "", 0, "Bot"}},
       {""}},
      // Fewer than six sections: nothing at all.
      {"", {}, {}},
      {"1001,|,|2,|1,|Ann,", {}, {}},
      {"|||||", {}, {""}},
      // Empty ids give no row; numbers that do not parse read 0; missing items are 0 or empty.
      {"5,,x,9,|t,,u,|3,4,z,|,|A,B,C,|t,u,t,",
       {{5, 3, "t", 0, "A"}, {0, 0, "u", 0, "C"}, {9, 0, "", 0, ""}},
       {"t", "u", ""}},
      {"-4,|b,|-2,|+1,|N,|b,b,", {{-4, -2, "b", 0, "N"}}, {"b", ""}},
      // Sections beyond the sixth are ignored.
      {"1,|,|0,|0,|A,|,|junk|more", {{1, 0, "", 0, "A"}}, {""}},
  };
  for (const Case& c : cases) {
    PlayerTable table = ReadPlayerTable(c.text);
    EXPECT_EQ(table.rows, c.rows) << c.text;
    EXPECT_EQ(table.teams, c.teams) << c.text;
  }
}

TEST(PlayerTable, WrittenTablesReadBackAsWritten) {
  PlayerTable table;
  // A negative score has to survive the trip. The team list already ends with "", because the
  // closing comma reads back as an empty tag.
  table.rows = {{1, 10, "blue", 3, "Ann"}, {2, 0, "", 0, "Bot"}, {3, -1, "blue", 7, ""}};
  table.teams = {"blue", ""};
  EXPECT_EQ(ReadPlayerTable(WritePlayerTable(table.rows, table.teams)), table);
}

TEST(PlayersManager, ReadDataReplacesBothListsAndShortTextsEmptyThem) {
  World world;
  World::Scope scope(world);
  auto* players = world.CreateObject("Match")->AddComponent<PlayersManager>();
  players->ReadData("1,2,|,,|0,0,|0,0,|A,B,|,");
  ASSERT_EQ(players->PlayerList.size(), 2u);
  players->ReadData("3,|red,|1,|0,|C,|red,");
  ASSERT_EQ(players->PlayerList.size(), 1u);
  EXPECT_EQ(players->PlayerList[0], (PlayerData{3, 1, "red", 0, "C"}));
  EXPECT_EQ(players->TeamsList, (std::vector<std::string>{"red", ""}));
  EXPECT_EQ(players->GetPlayerData(3).Name, "C");
  EXPECT_EQ(players->GetPlayerData(99), PlayerData{}) << "an unknown id reads as an empty row";
  // Without the bar after the names there are five sections, so the text counts as too short and
  // the previous row and teams are dropped.
  players->ReadData("3,|red,|1,|0,|C");
  EXPECT_TRUE(players->PlayerList.empty());
  EXPECT_TRUE(players->TeamsList.empty());
}

}  // namespace
}  // namespace kelto
