// The headless runner reads kills from the player table's changes (every peer has the table).
#include "apps/kelto/match_watch.h"

#include <gtest/gtest.h>

namespace kelto::testing {
namespace {

// Each case gives the player table before and after one change, with the kills that must be read
// from it as {killer, victim} pairs, where -1 stands for a death no player scored. The test
// indexes the old rows by ID, hands over the new rows in their order and compares whole lists, so
// the order of the kills matters too.
struct KillCase {
  const char* name;
  std::vector<PlayerData> before, now;
  std::vector<SeenKill> kills;
};

PlayerData Row(int id, int score, int dead) {
  return {id, score, "", dead, "C" + std::to_string(id)};
}

class KillsFromTheTable : public ::testing::TestWithParam<KillCase> {};

// In TwoByOneInOneChange row 1 goes from 3 to 5 points while 2 and 3 die, which yields {1, 2} and
// {1, 3}.
TEST_P(KillsFromTheTable, PairEachNewDeathWithANewPoint) {
  std::map<int, PlayerData> before;
  for (const PlayerData& row : GetParam().before) before[row.ID] = row;
  EXPECT_EQ(KillsBetween(before, GetParam().now), GetParam().kills);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, KillsFromTheTable,
    ::testing::Values(
        KillCase{"OneKill", {Row(1, 0, 0), Row(2, 0, 0)}, {Row(1, 1, 0), Row(2, 0, 1)}, {{1, 2}}},
        KillCase{"TheZone", {Row(1, 0, 0), Row(2, 0, 0)}, {Row(1, 0, 0), Row(2, 0, 1)}, {{-1, 2}}},
        KillCase{"TwoByOneInOneChange",
                 {Row(1, 3, 0), Row(2, 0, 0), Row(3, 0, 0)},
                 {Row(1, 5, 0), Row(2, 0, 1), Row(3, 0, 1)},
                 {{1, 2}, {1, 3}}},
        KillCase{
            "ATrade", {Row(1, 0, 0), Row(2, 0, 0)}, {Row(1, 1, 1), Row(2, 1, 1)}, {{2, 1}, {1, 2}}},
        KillCase{"NewRowsAndAResetScore", {Row(1, 4, 1)}, {Row(1, 0, 1), Row(2, 0, 0)}, {}},
        KillCase{"APointWithoutADeath", {Row(1, 0, 0)}, {Row(1, 1, 0)}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelto::testing
