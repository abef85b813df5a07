#pragma once
// Kill and death accounting, and the kill texts every peer shows.
//
// A kill is reported on every peer (the victim's death runs everywhere) but counted once: only
// the master client's UpdateScore sends "CmdScoreUpdate" (to itself), which adds a death to the
// victim's row and the score to the killer's, publishes the table, and sends "RpcScoreReceived"
// with the killer's new score to all. Every peer then pushes a kill badge
// ("Ann(3)", "Kill", "Bob"); the killer's own peer also shows the kill pop-up. Ids are character
// network ids; -1 stands for no character (a kill by the zone, or by a bot without one), shown
// as "Bot".
//
// The rows live in the running match's players manager (Kelto::NetworkGameplay); without a
// match, without its players manager, or for an id without a row, nothing is counted.
#include <string>

#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace kelto {

class HudInterface;

class ScoreManager : public Component {
  KELTO_COMPONENT(ScoreManager, Component)
 public:
  static void Describe(TypeBuilder<ScoreManager>& type);

  // Master client only: `score` to the killer, a death to the victim, the kill text to all.
  void UpdateScore(int killer, int victim, int score);
  // Master client only: score or deaths alone (an animal's death).
  void AddScore(int score, int id);
  void AddDead(int dead, int id);
  // The kill badge on this peer, and the pop-up when the killer is the local character.
  void AddKillText(int killer, int victim, std::string killtype, int killerscore);

  void CmdScoreUpdate(int killer, int victim, int score);
  void RpcScoreReceived(int killer, int victim, int killerScore);

  void OnStart() override;

 private:
  // The HUD that holds the kill badges; looked up again while missing.
  HudInterface* KillBadges();

  Handle<HudInterface> killBadges;
};

}  // namespace kelto
