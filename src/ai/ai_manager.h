#pragma once
// A shared cache of the objects that carry a tag, so that bots, vehicles, crates and spawners do
// not search the scene every step. Collectors are created on first request and refreshed at most
// every UpdateInterval seconds, and only when someone asked for them since the last refresh.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/subscription.h"

namespace kelto {

struct TargetCollector {
  std::vector<Handle<GameObject>> Targets;  // objects with the tag at the last refresh
  bool IsActive = false;                    // requested since the last refresh
};

class AIManager : public Component {
  KELTO_COMPONENT(AIManager, Component)
 public:
  static void Describe(TypeBuilder<AIManager>& type);

  float UpdateInterval = 0.1f;
  std::string PlayerTag = "Player";
  int TargetTypeCount = 0;  // collectors refreshed in the last pass

  // The collector of `tag`, or null on the first request (which creates and fills it; callers
  // treat null as an empty list).
  TargetCollector* FindTargetTag(const std::string& tag);
  // True when an object tagged PlayerTag, other than `object`'s own topmost object, is within
  // `distance` of it.
  bool IsPlayerAround(const GameObject& object, float distance);
  // Empties every collector and starts afresh (on leaving a match).
  void Clear();

  // Subscribes to the end of leaving a match (GameFlowEvents::leftMatch), which clears the
  // registry's AI manager.
  void OnCreate() override;
  void OnFrame() override;

 private:
  void Refresh(const std::string& tag, TargetCollector& collector);

  Subscription leftMatch;

  std::map<std::string, std::unique_ptr<TargetCollector>, std::less<>> TargetList;
  double timeTmp = 0;
};

}  // namespace kelto
