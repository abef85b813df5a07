/*
 * Answers tag searches from lists kept in TargetList. FindTargetTag hands a list out and marks it
 * wanted; OnFrame refills the wanted ones and takes the mark away, so a tag nobody asks for costs
 * no further search.
 */
#include "ai/ai_manager.h"

#include "core/game_flow_events.h"
#include "core/kelto.h"
#include "platform/engine/world.h"

namespace kelto {

void AIManager::Describe(TypeBuilder<AIManager>& type) {
  type.Field("UpdateInterval", &AIManager::UpdateInterval)
      .Field("PlayerTag", &AIManager::PlayerTag);
}

void AIManager::OnCreate() {
  // A handle is captured instead of `this`, so the callback can tell when the manager is gone.
  leftMatch = Subscription(GameFlowEvents::Current().leftMatch, [self = Handle<AIManager>(this)] {
    if (AIManager* ai = self.Get(); ai && Kelto::Current().aiManager.Get() == ai) ai->Clear();
  });
}

void AIManager::Refresh(const std::string& tag, TargetCollector& collector) {
  collector.Targets.clear();
  for (GameObject* object : GetWorld().FindGameObjectsWithTag(tag))
    collector.Targets.push_back(object);
}

TargetCollector* AIManager::FindTargetTag(const std::string& tag) {
  auto it = TargetList.find(tag);
  if (it == TargetList.end()) {
    auto collector = std::make_unique<TargetCollector>();
    Refresh(tag, *collector);
    // The new entry starts inactive, so this first list is refreshed only after a second request.
    TargetList.emplace(tag, std::move(collector));
    return nullptr;
  }
  it->second->IsActive = true;
  return it->second.get();
}

bool AIManager::IsPlayerAround(const GameObject& object, float distance) {
  TargetCollector* players = FindTargetTag(PlayerTag);
  if (!players) return false;
  const GameObject& self = const_cast<GameObject&>(object).Root();
  for (auto& target : players->Targets) {
    GameObject* player = target.Get();
    if (!player || player == &self) continue;
    if (Distance(player->Position(), object.Position()) <= distance) return true;
  }
  return false;
}

void AIManager::Clear() {
  for (auto& [tag, collector] : TargetList) collector->Targets.clear();
  // Destroys the collectors, so a pointer from FindTargetTag must not be kept past this call.
  TargetList.clear();
}

void AIManager::OnFrame() {
  double now = Clock().time;
  if (now - timeTmp <= UpdateInterval) return;
  TargetTypeCount = 0;
  for (auto& [tag, collector] : TargetList) {
    // An idle list keeps its old contents, so the next request gets those until the following
    // pass.
    if (!collector->IsActive) continue;
    Refresh(tag, *collector);
    collector->IsActive = false;
    ++TargetTypeCount;
  }
  timeTmp = now;
}

}  // namespace kelto
