/*
 * Keeps the rows and team tags as plain lists and replicates them as a single text. A change edits
 * the lists and then calls Publish; on the master a changed text comes back through onChange into
 * ReadData, which replaces both lists. Pointers into PlayerList therefore must not be used after
 * Publish.
 */
#include "match/players_manager.h"

#include <algorithm>

#include "network/sender_checks.h"
#include "platform/engine/log.h"
#include "platform/engine/strings.h"

namespace kelto {

void PlayersManager::Describe(TypeBuilder<PlayersManager>& type) {
  Replicate(type, &PlayersManager::PlayersData);
}

PlayersManager::PlayersManager() {
  PlayersData.onChange = [this] { ReadData(PlayersData.Get()); };
}

void PlayersManager::OnCreate() {
  ClearPlayers();
}

PlayerData* PlayersManager::Find(int id) {
  auto row = std::find_if(PlayerList.begin(), PlayerList.end(),
                          [id](const PlayerData& p) { return p.ID == id; });
  return row == PlayerList.end() ? nullptr : &*row;
}

void PlayersManager::UpdatePlayerInfo(int id, int /*score*/, int dead, std::string name,
                                      std::string team, std::string /*gameKey*/,
                                      bool /*isconnected*/) {
  name = CleanTableText(name);
  team = CleanTableText(team);
  if (!Find(id)) AddPlayer(id);
  AddTeam(TeamsList, team);
  // Looked up only now, because AddPlayer may move the rows when the list grows.
  PlayerData& row = *Find(id);
  row = PlayerData{id, 0, team, dead, name};
  Publish();
}

// The player's tag stays in TeamsList. For an unknown id the lists are unchanged.
void PlayersManager::RemovePlayer(int id) {
  Log::Info(Cat(id, " Removed"));
  auto row = std::find_if(PlayerList.begin(), PlayerList.end(),
                          [id](const PlayerData& p) { return p.ID == id; });
  if (row != PlayerList.end()) PlayerList.erase(row);
  Publish();
}

void PlayersManager::AddScore(int id, int score, int dead) {
  PlayerData* row = Find(id);
  if (!row) return;
  row->Score += score;
  row->Dead += dead;
  Publish();
}

PlayerData PlayersManager::GetPlayerData(int ID) const {
  for (const PlayerData& row : PlayerList)
    if (row.ID == ID) return row;
  return PlayerData{};
}

// Touches the lists only: PlayersData keeps its text until the next Publish.
void PlayersManager::ClearPlayers() {
  PlayerList.clear();
  TeamsList.clear();
}

// Does not look for an existing row, so callers check with Find first to avoid duplicates.
void PlayersManager::AddPlayer(int id) {
  PlayerData row;
  row.ID = id;
  PlayerList.push_back(row);
}

void PlayersManager::ReadData(const std::string& data) {
  PlayerTable table = ReadPlayerTable(data);
  PlayerList = std::move(table.rows);
  TeamsList = std::move(table.teams);
}

void PlayersManager::Publish() {
  // Set acts on the master client only, and only when the text changed; its side effect
  // rebuilds the lists from the text.
  PlayersData.Set(WritePlayerTable(PlayerList, TeamsList));
}

}  // namespace kelto
