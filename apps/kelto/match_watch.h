#pragma once
// What the headless runner tells about the match it plays, read from the state every peer
// agrees on (the match object's replicated values and the player table), so an online client
// tells the same story as the master: the stage as it changes, each kill as it happens, a line
// every few seconds of game time (players alive, the zone's next shrink), and at the end the
// outcome for the summary.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "match/player_table.h"

namespace kelto {

class World;

struct CharacterKills {
  std::string name;
  int kills = 0;
  int deaths = 0;
};

struct MatchOutcome {
  bool started = false;  // the battle began
  bool ended = false;    // the match declared its end
  std::string winner;    // empty: nobody won (the run stopped first, or no single survivor)
  double startedAt = 0;  // game time the battle began
  double endedAt = 0;    // game time the match ended, or the run stopped
  std::string localName;
  int localRank = 0;  // 1 on a win, the rank of the kill; 0 while the match had not ranked it
  // Characters alive at the end: the match's count, or once it ended those the table left standing.
  int alive = 0;
  std::vector<CharacterKills> kills;  // every character of the table, most kills first
};

// One kill read from two states of the player table: character ids, the killer -1 for a death
// nobody scored (the zone, a fall).
struct SeenKill {
  int killer = -1;
  int victim = -1;
  friend bool operator==(const SeenKill&, const SeenKill&) = default;
};
// The kills between the table `before` (by id) and `now`: each new death, paired in table
// order with each new point of score.
std::vector<SeenKill> KillsBetween(const std::map<int, PlayerData>& before,
                                   const std::vector<PlayerData>& now);

class MatchWatch {
 public:
  explicit MatchWatch(double reportEverySeconds) : reportEvery(reportEverySeconds) {}

  // After each frame: prints what changed on stderr.
  void Update(World& world);
  // The match declared its end this long ago (game seconds); nullopt while it has not.
  std::optional<double> SecondsSinceEnd(const World& world) const;
  MatchOutcome Outcome(World& world) const;

 private:
  std::string Label(const PlayerData& row) const;
  void ReportKills(const std::vector<PlayerData>& rows, int alive);

  double reportEvery;
  double nextReport = 0;
  std::string stage;
  std::string lastTable;               // the table's text at the last comparison
  std::map<int, PlayerData> lastRows;  // by character id, each as the table last held it
  std::set<int> present;               // the ids in the table now
  std::set<int> inAtTheEnd;            // the ids in the table when the match ended, or after
  std::map<int, int> killsById;
  std::map<int, std::string> names;  // every character seen in the table, by id
  bool started = false;
  double startedAt = 0;
  std::optional<double> endedAt;
};

}  // namespace kelto
