/*
 * Puts one kill at a time on screen: Kill writes both labels, turns the frame object on and stamps
 * the game time, and OnFrame turns it off once Duration has passed. A kill arriving meanwhile
 * overwrites the texts and restarts the time.
 */
#include "hud/kill_feed_popup.h"

#include "platform/engine/strings.h"
#include "platform/engine/world.h"
#include "platform/ui/graphic.h"

namespace kelto {

void KillFeedPopup::Describe(TypeBuilder<KillFeedPopup>& type) {
  type.Field("Frame", &KillFeedPopup::Frame)
      .Field("KillCount", &KillFeedPopup::KillCount)
      .Field("KillDetail", &KillFeedPopup::KillDetail)
      .Field("Duration", &KillFeedPopup::Duration);
}

void KillFeedPopup::OnCreate() {
  if (GameObject* frame = Frame.Get()) frame->SetActive(false);
}

void KillFeedPopup::Kill(const std::string& victim, const std::string& killer, int killcount,
                         const std::string& killtype) {
  if (Text* count = KillCount.Get()) count->Content = Cat("Kill ", killcount);
  if (Text* detail = KillDetail.Get()) detail->Content = Cat(killer, " ", killtype, " ", victim);
  if (GameObject* frame = Frame.Get()) frame->SetActive(true);
  timeTmp = GetWorld().time.time;
  shown = true;
}

bool KillFeedPopup::Shown() const {
  GameObject* frame = Frame.Get();
  return shown && frame && frame->ActiveSelf();
}

void KillFeedPopup::OnFrame() {
  // The stamp is that of the latest kill: with Duration 3, kills at 10 and 12 seconds keep the
  // frame on until 15.
  if (!shown || GetWorld().time.time < timeTmp + Duration) return;
  shown = false;
  if (GameObject* frame = Frame.Get()) frame->SetActive(false);
}

}  // namespace kelto
