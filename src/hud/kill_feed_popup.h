#pragma once
// The pop-up for the local player's own kills: "Kill <n>" and "<killer> <type> <victim>",
// shown for Duration seconds after the latest kill.
#include <string>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"

namespace kelto {

class Text;

class KillFeedPopup : public Component {
  KELTO_COMPONENT(KillFeedPopup, Component)
 public:
  static void Describe(TypeBuilder<KillFeedPopup>& type);

  Handle<GameObject> Frame;
  Handle<Text> KillCount, KillDetail;
  float Duration = 3;
  double timeTmp = 0;

  void Kill(const std::string& victim, const std::string& killer, int killcount,
            const std::string& killtype);
  bool Shown() const;

  void OnCreate() override;
  void OnFrame() override;

 private:
  bool shown = false;
};

}  // namespace kelto
