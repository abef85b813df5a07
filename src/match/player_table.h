#pragma once
// The player table of a match and its text form, in which the master client replicates it.
//
// Six sections joined by "|", in this order: ids | teams | scores | deaths | names | team list.
// Each of the first five holds one item per row, in row order, every item followed by ","; the
// sixth holds every team tag of the team list, each followed by ",". Numbers are decimal. Two
// rows (1001, no team, 2 kills, 1 death, "Ann") and (1002, no team, 0, 0, "Bot") with the one
// empty team tag:
//
//   1001,1002,|,,|2,0,|1,0,|Ann,Bot,|,
//
// The text has no escaping, so names and team tags never hold "," or "|": CleanTableText
// replaces them ("," by "." and "|" by "/") where a name or a tag enters the table, and the
// writer applies the same rule, so whatever the lists hold, every peer reads back the rows that
// were written. Rows with ID -1 are never written.
//
// Reading never fails as a whole: fewer than six sections give empty lists; an id item that is
// empty gives no row; a number that does not parse reads as 0; a row whose other sections are
// shorter gets 0 and empty texts for the items they lack.
#include <string>
#include <string_view>
#include <vector>

namespace kelto {

// One row of the player table.
struct PlayerData {
  int ID = 0;  // network id of the character; -1 rows are never written out
  int Score = 0;
  std::string Team;  // empty when teams are not used
  int Dead = 0;      // number of deaths
  std::string Name;  // "Bot" for characters that have no owning player
  friend bool operator==(const PlayerData&, const PlayerData&) = default;
};

struct PlayerTable {
  std::vector<PlayerData> rows;
  std::vector<std::string> teams;  // distinct team tags in first-seen order
  friend bool operator==(const PlayerTable&, const PlayerTable&) = default;
};

// `text` with the table's separators replaced.
std::string CleanTableText(std::string_view text);

std::string WritePlayerTable(const std::vector<PlayerData>& rows,
                             const std::vector<std::string>& teams);
PlayerTable ReadPlayerTable(std::string_view text);

// Adds `team` to `teams` unless it is there already (the empty tag counts).
void AddTeam(std::vector<std::string>& teams, const std::string& team);

}  // namespace kelto
