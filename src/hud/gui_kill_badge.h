#pragma once
// The kill badges every peer shows: one line per kill ("Ann(3) Kill Bob", the kind of kill in
// amber) stacked downwards from the manager's corner, oldest on top. A badge lives LifeTime
// seconds; a push beyond ShowLimit badges expires the oldest at once (gone the next frame).
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/refs.h"

namespace kelto {

class Text;

class GUIKillBadge : public Component {
  KELTO_COMPONENT(GUIKillBadge, Component)
 public:
  static void Describe(TypeBuilder<GUIKillBadge>& type);

  Handle<Text> KillText;
  double timeTemp = 0;   // game time it was pushed
  bool expired = false;  // pushed out by newer badges: gone in the next frame
};

class GUIKillBadgeManager : public Component {
  KELTO_COMPONENT(GUIKillBadgeManager, Component)
 public:
  static void Describe(TypeBuilder<GUIKillBadgeManager>& type);

  TemplateRef killBadge;  // a widget with a GUIKillBadge
  float LifeTime = 5;
  int ShowLimit = 4;

  void PushKillText(const std::string& killer, const std::string& victim,
                    const std::string& killtype);
  void PushText(const std::string& text);
  // The badges shown, oldest first.
  std::vector<GUIKillBadge*> Badges() const;

  void OnFrame() override;

 private:
  std::vector<Handle<GUIKillBadge>> badgeList;
};

}  // namespace kelto
