/*
 * Keeps a column of kill lines, each an instance of the badge template parented to this object.
 * PushText creates a badge, stamps its game time and appends it, so the list runs from oldest to
 * newest. OnFrame destroys badges that are flagged or older than LifeTime, then positions the
 * rest, which move up as earlier ones go.
 */
#include "hud/gui_kill_badge.h"

#include "platform/engine/log.h"
#include "platform/engine/strings.h"
#include "platform/engine/world.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"

namespace kelto {

void GUIKillBadge::Describe(TypeBuilder<GUIKillBadge>& type) {
  type.Field("KillText", &GUIKillBadge::KillText);
}

void GUIKillBadgeManager::Describe(TypeBuilder<GUIKillBadgeManager>& type) {
  type.Field("killBadge", &GUIKillBadgeManager::killBadge)
      .Field("LifeTime", &GUIKillBadgeManager::LifeTime)
      .Field("ShowLimit", &GUIKillBadgeManager::ShowLimit)
      .Message("PushText", &GUIKillBadgeManager::PushText);
}

void GUIKillBadgeManager::PushKillText(const std::string& killer, const std::string& victim,
                                       const std::string& killtype) {
  // The colour tag wraps only the kill type, so the names keep the label's own colour.
  PushText(Cat(killer, " <color='#F0C200FF'>", killtype, "</color> ", victim));
}

void GUIKillBadgeManager::PushText(const std::string& text) {
  if (!killBadge.IsSet()) return;
  World& world = GetWorld();
  GameObject* object = world.Instantiate(killBadge.name, {}, QuatIdentity, &gameObject());
  if (!object) return;
  auto* badge = object->GetComponent<GUIKillBadge>();
  if (!badge) {
    Log::Warning(Cat("[HUD] The kill badge \"", killBadge.name, "\" has no GUIKillBadge."));
    // Without the component the instance cannot enter badgeList, and OnFrame would never remove
    // it.
    world.Destroy(object);
    return;
  }
  if (Text* label = badge->KillText.Get()) label->Content = text;
  badge->timeTemp = world.time.time;
  badgeList.push_back(badge);
  // With a ShowLimit of 4, the push that makes five flags the front badge. It is only marked here
  // and stays in the list until the next OnFrame destroys it.
  if (int(badgeList.size()) > ShowLimit)
    if (GUIKillBadge* oldest = badgeList.front().Get()) oldest->expired = true;
}

std::vector<GUIKillBadge*> GUIKillBadgeManager::Badges() const {
  std::vector<GUIKillBadge*> shown;
  // Badges destroyed elsewhere leave empty handles until OnFrame drops them, so they are skipped.
  for (const Handle<GUIKillBadge>& badge : badgeList)
    if (GUIKillBadge* b = badge.Get()) shown.push_back(b);
  return shown;
}

void GUIKillBadgeManager::OnFrame() {
  World& world = GetWorld();
  double now = world.time.time;
  // Survivors are copied to a new list in their old order, which avoids erasing from badgeList
  // while walking it.
  std::vector<Handle<GUIKillBadge>> kept;
  for (const Handle<GUIKillBadge>& handle : badgeList) {
    GUIKillBadge* badge = handle.Get();
    if (!badge) continue;
    if (badge->expired || now > badge->timeTemp + LifeTime) {
      world.Destroy(&badge->gameObject());
      continue;
    }
    kept.push_back(handle);
  }
  badgeList = std::move(kept);
  for (std::size_t i = 0; i < badgeList.size(); ++i) {
    auto* rect = badgeList[i]->gameObject().GetComponent<RectTransform>();
    if (!rect) continue;
    Vec2 size = rect->SizeDelta;
    // Offsets are half a badge plus whole badges downwards: at height 30 the first three sit at y
    // -15, -45 and -75. The x offset is minus half the width. Each row uses its own badge's
    // height, so the spacing is even only when the heights are equal.
    rect->AnchoredPosition = {-size.x / 2, -(size.y * float(i) + size.y / 2)};
  }
}

}  // namespace kelto
