/*
 * Counts kills on the master client and shows them on every peer. UpdateScore leads to
 * CmdScoreUpdate, which changes the table through the match's players manager and then announces
 * the result; RpcScoreReceived passes that on to AddKillText, which only displays. The match is
 * looked up on each call, so no pointer to it is kept between kills.
 */
#include "match/score_manager.h"

#include "core/game_manager.h"
#include "core/hud_interface.h"
#include "core/kelto.h"
#include "match/network_gameplay_manager.h"
#include "match/players_manager.h"
#include "network/sender_checks.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/net/network_client.h"
#include "platform/net/network_view.h"

namespace kelto {

namespace {

constexpr int kNoCharacter = -1;

PlayersManager* MatchPlayers() {
  NetworkGameplayManager* match = Kelto::Current().NetworkGameplay.Get();
  return match ? match->playersManager.Get() : nullptr;
}

// An id without a row, or a row with an empty name, reads "N/A"; only -1 reads "Bot" here.
std::string NameOf(const PlayersManager& players, int id) {
  std::string name = id == kNoCharacter ? "Bot" : players.GetPlayerData(id).Name;
  return name.empty() ? "N/A" : name;
}

}  // namespace

void ScoreManager::Describe(TypeBuilder<ScoreManager>& type) {
  type.Remote("CmdScoreUpdate", &ScoreManager::CmdScoreUpdate, From::Master)
      .Remote("RpcScoreReceived", &ScoreManager::RpcScoreReceived, From::Master);
}

void ScoreManager::OnStart() {
  KillBadges();
}

HudInterface* ScoreManager::KillBadges() {
  if (!killBadges) killBadges = Kelto::Current().Hud.Get();
  return killBadges.Get();
}

void ScoreManager::UpdateScore(int killer, int victim, int score) {
  NetworkClient& net = NetworkClient::Of(GetWorld());
  // The kill is reported on every peer, so without this check each peer would send its own request
  // and the kill would count several times.
  if (!net.IsMasterClient()) return;
  auto* view = gameObject().GetComponent<NetworkView>();
  if (!view) {
    Log::Error(Cat("[Match] \"", Name(), "\" counts kills but has no network view."));
    return;
  }
  net.Rpc(*view, "CmdScoreUpdate", RpcTarget::MasterClient, killer, victim, score);
}

void ScoreManager::AddScore(int score, int id) {
  if (!NetworkClient::Of(GetWorld()).IsMasterClient()) return;
  // The order of arguments differs: this method takes the score first, the players manager takes
  // the id first.
  if (PlayersManager* players = MatchPlayers()) players->AddScore(id, score, 0);
}

void ScoreManager::AddDead(int dead, int id) {
  if (!NetworkClient::Of(GetWorld()).IsMasterClient()) return;
  if (PlayersManager* players = MatchPlayers()) players->AddScore(id, 0, dead);
}

void ScoreManager::CmdScoreUpdate(int killer, int victim, int score) {
  NetworkClient& net = NetworkClient::Of(GetWorld());
  if (!net.IsMasterClient()) return;
  PlayersManager* players = MatchPlayers();
  // Each side is skipped on its own: a kill by -1 still adds the victim's death. When killer and
  // victim are the same id, that row gets both the death and the score.
  if (players && victim != kNoCharacter) players->AddScore(victim, 0, 1);
  if (players && killer != kNoCharacter) players->AddScore(killer, score, 0);
  // Read after the score was added, so a killer with 2 points who earns 1 is announced with 3.
  // Without a row it is 0.
  int killerScore = players ? players->GetPlayerData(killer).Score : 0;
  if (auto* view = gameObject().GetComponent<NetworkView>())
    net.Rpc(*view, "RpcScoreReceived", RpcTarget::All, killer, victim, killerScore);
}

void ScoreManager::RpcScoreReceived(int killer, int victim, int killerScore) {
  AddKillText(killer, victim, "Kill", killerScore);
}

// The names come from this peer's own table, while the score is the one the master sent.
void ScoreManager::AddKillText(int killer, int victim, std::string killtype, int killerscore) {
  const PlayersManager* players = MatchPlayers();
  if (!players) return;
  std::string killerName = NameOf(*players, killer);
  std::string victimName = NameOf(*players, victim);
  if (HudInterface* badges = KillBadges())
    badges->PushKillText(Cat(killerName, "(", killerscore, ")"), victimName, killtype);
  // -1 is never the local character: PlayerNetID is -1 only while there is none.
  Kelto& kelto = Kelto::Current();
  GameManager* game = kelto.gameManager.Get();
  // The badge above is for everyone; from here on only the peer whose local character made the
  // kill continues.
  if (!game || killer == kNoCharacter || game->PlayerNetID != killer) return;
  HudInterface* hud = kelto.Hud.Get();
  if (hud && hud->HasKillFeed()) hud->ShowKillFeed(victimName, killerName, killerscore, killtype);
}

}  // namespace kelto
