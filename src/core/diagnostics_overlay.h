#pragma once
// A scene component that mirrors the debug log on screen: every message while it is enabled
// joins a queue as "\n [level] : message" (plus the stack trace of an exception), the queue
// keeps at most screen height / 25 entries (one text line each), and the GUI pass draws the
// queue's text as one label.
#include <deque>
#include <string>

#include "platform/engine/component.h"
#include "platform/engine/log.h"

namespace kelto {

class DiagnosticsOverlay : public Component {
  KELTO_COMPONENT(DiagnosticsOverlay, Component)
 public:
  void OnEnable() override;
  void OnStart() override;
  void OnDisable() override;
  void OnGui() override;

  // The text the label shows: the queue as it stood before its oldest entry was dropped.
  const std::string& LabelText() const { return labelText; }
  std::size_t QueuedEntries() const { return queue.size(); }

 private:
  void Receive(const LogMessage& message);

  std::deque<std::string> queue;
  std::string labelText;
  int listener = 0;
};

}  // namespace kelto
