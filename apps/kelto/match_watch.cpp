#include "apps/kelto/match_watch.h"

#include <algorithm>
#include <cstdio>

#include "core/game_manager.h"
#include "core/kelto.h"
#include "match/network_gameplay_manager.h"
#include "match/players_manager.h"
#include "platform/engine/strings.h"
#include "platform/engine/world.h"

namespace kelto {

namespace {

const std::vector<PlayerData>* TableOf(NetworkGameplayManager* match) {
  PlayersManager* players = match ? match->playersManager.Get() : nullptr;
  return players ? &players->PlayerList : nullptr;
}

// Characters still in the match: the mode's own count where it keeps one, else the table's
// rows (a mode without eliminations respawns everyone).
int AliveNow(NetworkGameplayManager& match, const std::vector<PlayerData>& rows) {
  return match.PlayersAliveMax > 0 ? int(match.PlayersAlive) : int(rows.size());
}

std::string StageOf(NetworkGameplayManager* match) {
  if (!match) return "waiting for the match";
  if (match->IsBattleEnded) return "ended";
  if (!match->IsBattleStart) return "count-down";
  return "playing";
}

}  // namespace

std::string MatchWatch::Label(const PlayerData& row) const {
  int same = 0;
  for (auto& [id, name] : names) same += name == row.Name;
  return same > 1 ? Cat(row.Name, "#", row.ID) : row.Name;
}

std::vector<SeenKill> KillsBetween(const std::map<int, PlayerData>& before,
                                   const std::vector<PlayerData>& now) {
  // A kill adds a death to the victim's row and a point to the killer's in one table change;
  // a death without a point beside it was the world's doing (the zone, a fall).
  std::vector<int> victims, killers;
  for (const PlayerData& row : now) {
    auto was = before.find(row.ID);
    int deaths = was == before.end() ? 0 : was->second.Dead;
    int score = was == before.end() ? 0 : was->second.Score;
    for (int i = deaths; i < row.Dead; ++i) victims.push_back(row.ID);
    for (int i = score; i < row.Score; ++i) killers.push_back(row.ID);
  }
  // Each death takes the first point left that is not its own (two who kill each other in one
  // change), else its own (a suicide that scored), else nobody's.
  std::vector<SeenKill> out;
  for (int victim : victims) {
    auto killer = std::find_if(killers.begin(), killers.end(), [&](int k) { return k != victim; });
    if (killer == killers.end()) killer = killers.begin();
    if (killer == killers.end()) {
      out.push_back({-1, victim});
      continue;
    }
    out.push_back({*killer, victim});
    killers.erase(killer);
  }
  return out;
}

void MatchWatch::ReportKills(const std::vector<PlayerData>& rows, int alive) {
  for (const PlayerData& row : rows) names[row.ID] = row.Name;
  for (const SeenKill& kill : KillsBetween(lastRows, rows)) {
    auto killer = std::find_if(rows.begin(), rows.end(),
                               [&](const PlayerData& r) { return r.ID == kill.killer; });
    auto victim = std::find_if(rows.begin(), rows.end(),
                               [&](const PlayerData& r) { return r.ID == kill.victim; });
    if (killer != rows.end()) ++killsById[kill.killer];
    std::fprintf(stderr, "[match] kill: %s killed %s (%d alive)\n",
                 killer != rows.end() ? Label(*killer).c_str() : "the world",
                 Label(*victim).c_str(), alive);
  }
  // Rows leave the table with their character (a bot's body goes three seconds after its
  // death); the summary keeps every character the match had. A character still in the table
  // when the match ended stays among the standing after its row goes (the winner's player may
  // leave the room before this run stops).
  if (endedAt) inAtTheEnd.insert(present.begin(), present.end());
  present.clear();
  for (const PlayerData& row : rows) {
    lastRows[row.ID] = row;
    present.insert(row.ID);
  }
}

void MatchWatch::Update(World& world) {
  World::Scope scope(world);
  NetworkGameplayManager* match = Kelto::Current().NetworkGameplay.Get();
  const double now = world.time.time;
  std::string current = StageOf(match);
  if (current != stage) {
    stage = current;
    std::fprintf(stderr, "[match] %.0f s: %s\n", now, stage.c_str());
    if (stage == "playing" && !started) {
      started = true;
      startedAt = now;
    }
    if (stage == "ended" && !endedAt) {
      endedAt = now;
      inAtTheEnd = present;
    }
  }
  const std::vector<PlayerData>* rows = TableOf(match);
  if (!match || !rows) return;
  int alive = AliveNow(*match, *rows);
  // The table changes with its text; between changes there is nothing new to compare.
  if (const std::string& text = match->playersManager->PlayersData.Get(); text != lastTable) {
    lastTable = text;
    ReportKills(*rows, alive);
  }
  if (now < nextReport) return;
  nextReport = now + reportEvery;
  std::string zone;
  if (auto area = match->DamageBoundary()) zone = Cat(", zone radius ", int(area->radius), " m");
  if (float next = match->TimeToNextArea(); next > 0)
    zone += Cat(", next shrink in ", int(next), " s");
  std::fprintf(stderr, "[match] %.0f s: %s, %d alive%s, frame %lld\n", now, stage.c_str(), alive,
               zone.c_str(), static_cast<long long>(world.time.frameCount));
}

std::optional<double> MatchWatch::SecondsSinceEnd(const World& world) const {
  if (!endedAt) return std::nullopt;
  return world.time.time - *endedAt;
}

MatchOutcome MatchWatch::Outcome(World& world) const {
  World::Scope scope(world);
  MatchOutcome out;
  Kelto& kelto = Kelto::Current();
  NetworkGameplayManager* match = kelto.NetworkGameplay.Get();
  out.started = started;
  out.startedAt = startedAt;
  out.ended = endedAt.has_value();
  out.endedAt = endedAt.value_or(world.time.time);
  GameManager* game = kelto.gameManager.Get();
  int localId = game ? game->PlayerNetID : -1;
  if (game) out.localName = game->UserName;
  if (match) out.localRank = match->EndgameRanked;
  for (auto& [id, row] : lastRows) {
    auto found = killsById.find(id);
    out.kills.push_back({Label(row), found == killsById.end() ? 0 : found->second, row.Dead});
  }
  std::stable_sort(out.kills.begin(), out.kills.end(),
                   [](const CharacterKills& a, const CharacterKills& b) {
                     return a.kills != b.kills ? a.kills > b.kills : a.name < b.name;
                   });
  // Those the match left standing, by the table every peer holds: the count is the same on
  // every peer even after the winner's player has left and a new master counts without it.
  std::vector<const PlayerData*> standing;
  for (auto& [id, row] : lastRows)
    if (row.Dead == 0 && (present.count(id) || inAtTheEnd.count(id))) standing.push_back(&row);
  out.alive = out.ended || !match ? int(standing.size()) : int(match->PlayersAlive);
  if (out.ended) {
    // The winner is the one character the match left standing.
    if (out.localRank == 1 && lastRows.count(localId))
      out.winner = Label(lastRows.at(localId));
    else if (standing.size() == 1)
      out.winner = Label(*standing.front());
    if (out.localRank == 0 && !out.winner.empty() && lastRows.count(localId) &&
        out.winner == Label(lastRows.at(localId)))
      out.localRank = 1;
  }
  return out;
}

}  // namespace kelto
