#pragma once
// The end-of-match screen (on the "Win" and "Lose" pages): when it shows, the local player's
// name, kills and rank from the match's player table, and the score: (players at the start + 1
// - rank + kills) x 10. Its buttons switch the spectator view on or off and leave the match.
#include "platform/engine/component.h"
#include "platform/engine/game_object.h"

namespace kelto {

class Text;

class EndMatchHUD : public Component {
  KELTO_COMPONENT(EndMatchHUD, Component)
 public:
  static void Describe(TypeBuilder<EndMatchHUD>& type);

  Handle<Text> PlayerName, KillCount, Rank, Rank2, Score;

  // The score of a rank among `playersAtStart` with `kills`.
  static int MatchScore(int playersAtStart, int rank, int kills) {
    return (playersAtStart + 1 - rank + kills) * 10;
  }
  // Fills the texts from the match state now.
  void Refresh();
  void EnableSpectre(bool on);
  void QutGame();

  void OnEnable() override { Refresh(); }
};

}  // namespace kelto
