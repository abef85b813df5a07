/*
 * Collects log messages through a listener that lives from OnEnable to OnDisable, and draws them
 * from text rebuilt on each message.
 */
#include "core/diagnostics_overlay.h"

#include <algorithm>

#include "platform/engine/scene_manager.h"
#include "platform/engine/screen.h"
#include "platform/engine/world.h"
#include "platform/ui/gui.h"

namespace kelto {

void DiagnosticsOverlay::OnEnable() {
  // The callback holds a handle, not a raw pointer, so it can check that the overlay still exists.
  Handle<DiagnosticsOverlay> self(this);
  listener = Log::AddListener([self](const LogMessage& message) {
    if (DiagnosticsOverlay* overlay = self.Get()) overlay->Receive(message);
  });
}

void DiagnosticsOverlay::OnStart() {
  Log::Info("Debug Renderer enabled.");
}

void DiagnosticsOverlay::OnDisable() {
  Log::RemoveListener(listener);
  listener = 0;
}

void DiagnosticsOverlay::OnGui() {
  const Screen& screen = Screen::Current();
  Gui::Label({0, 0, float(screen.width), float(screen.height)}, labelText);
}

void DiagnosticsOverlay::Receive(const LogMessage& message) {
  std::string entry = Cat("\n [", GetWorld().Scenes().ActiveSceneName(), "] : ", message.text);
  if (!message.stackTrace.empty()) entry += Cat("\n", message.stackTrace);
  queue.push_back(std::move(entry));
  labelText.clear();
  for (const std::string& line : queue) labelText += line;
  // One entry per 25 pixels of screen height.
  const std::size_t capacity = std::size_t(std::max(0, Screen::Current().height / 25));
  // The label was built before this drop: at height 1080 the capacity is 43, so a 44th entry
  // leaves 44 in the label and 43 queued.
  if (queue.size() > capacity) queue.pop_front();
}

}  // namespace kelto
