/*
 * Fills the result texts from the running match and passes the button messages on to the managers.
 * Refresh runs when the page is enabled and takes one snapshot, so later kills or rank changes
 * appear only after another Refresh. The registry supplies both the match, which leads to the
 * player table, and the game manager, whose PlayerNetID selects the row.
 */
#include "hud/end_match_hud.h"

#include "characters/player_manager.h"
#include "core/game_manager.h"
#include "core/kelto.h"
#include "hud/player_hud_canvas.h"
#include "match/network_gameplay_manager.h"
#include "match/players_manager.h"
#include "platform/engine/strings.h"
#include "platform/engine/world.h"
#include "platform/ui/graphic.h"

namespace kelto {

void EndMatchHUD::Describe(TypeBuilder<EndMatchHUD>& type) {
  type.Field("PlayerName", &EndMatchHUD::PlayerName)
      .Field("KillCount", &EndMatchHUD::KillCount)
      .Field("Rank", &EndMatchHUD::Rank)
      .Field("Rank2", &EndMatchHUD::Rank2)
      .Field("Score", &EndMatchHUD::Score)
      .Message("EnableSpectre", &EndMatchHUD::EnableSpectre)
      .Message("QutGame", &EndMatchHUD::QutGame);
}

void EndMatchHUD::Refresh() {
  Kelto& kelto = Kelto::Current();
  NetworkGameplayManager* match = kelto.NetworkGameplay.Get();
  PlayersManager* table = match ? match->playersManager.Get() : nullptr;
  GameManager* game = kelto.gameManager.Get();
  // If the match, its table or the game manager is absent, the texts keep their previous content.
  if (!match || !table || !game) return;
  PlayerData row = table->GetPlayerData(game->PlayerNetID);
  // With 20 players at the start, rank 3 and 4 kills, Rank2 reads "#3/20" and the score is (20 + 1
  // - 3 + 4) x 10 = 220.
  int rank = match->EndgameRanked;
  int playersAtStart = match->PlayersAliveMax;
  // Handles left unset are skipped, so a page may use just some of the texts.
  auto set = [](const Handle<Text>& text, const std::string& content) {
    if (Text* t = text.Get()) t->Content = content;
  };
  set(PlayerName, row.Name);
  set(KillCount, Cat(row.Score));
  set(Rank, Cat("#", rank));
  set(Rank2, Cat("#", rank, "/", playersAtStart));
  set(Score, ThousandsText(MatchScore(playersAtStart, rank, row.Score)));
}

void EndMatchHUD::EnableSpectre(bool on) {
  if (PlayerManager* players = Kelto::Current().playerManager.Get()) players->SpectreMode(on);
}

void EndMatchHUD::QutGame() {
  // The page hides even when there is no game manager to quit through.
  gameObject().SetActive(false);
  if (GameManager* game = Kelto::Current().gameManager.Get()) game->QuitGame();
}

}  // namespace kelto
