#pragma once
// The table of every character in the match: name, team, score and deaths (player_table.h).
// The master client owns it: after each change it writes the table as text and, when the text
// changed, sends it to the other peers ("RpcSetPlayersData"); every peer rebuilds its lists from
// the text it holds, the master included. Changes made on another peer stay local and are
// replaced by the next table from the master. A player entering the room is sent the current
// table (the replicated-value helper resends it).
#include <string>
#include <vector>

#include "match/player_table.h"
#include "network/replicated.h"
#include "platform/engine/component.h"

namespace kelto {

class PlayersManager : public Component {
  KELTO_COMPONENT(PlayersManager, Component)
 public:
  static void Describe(TypeBuilder<PlayersManager>& type);
  PlayersManager();

  std::vector<std::string> TeamsList;  // distinct team tags in first-seen order
  std::vector<PlayerData> PlayerList;
  // The table as text; setting it on the master rebuilds the lists from it and sends it on.
  Replicated<std::string, "RpcSetPlayersData"> PlayersData{this};

  // Registers a character (master client, when any character starts): a new id gets a row; an
  // id that has one keeps it, with its score reset. `team` joins TeamsList. Names and tags lose
  // the table's separators. `score`, `gameKey` and `isconnected` are not used.
  void UpdatePlayerInfo(int id, int score, int dead, std::string name, std::string team,
                        std::string gameKey, bool isconnected);
  void RemovePlayer(int id);
  // Adds to the first row of `id`; nothing when there is none.
  void AddScore(int id, int score, int dead);
  // The first row of `ID`, or an all-zero row with empty name and team.
  PlayerData GetPlayerData(int ID) const;
  void ClearPlayers();
  // Appends a row with only its ID set (not published).
  void AddPlayer(int id);
  // Rebuilds both lists from a table text (fewer than six sections: empty lists).
  void ReadData(const std::string& data);

  void OnCreate() override;

 private:
  PlayerData* Find(int id);
  // Master client: write the table and, when it changed, keep and send it.
  void Publish();
};

}  // namespace kelto
