#pragma once
// Named full-screen pages of a menu: opening one shows it and hides the others, and the page
// that was open before can be reopened (a "Back" button). Buttons reach it by message
// ("OpenPanelByName" with the page's name, "OpenPreviousPanel").
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"

namespace kelto {

struct PanelPage {
  static void Describe(RecordBuilder<PanelPage>& record);
  std::string PanelName;
  Handle<GameObject> Panel;
};

class PanelsManager : public Component {
  KELTO_COMPONENT(PanelsManager, Component)
 public:
  static void Describe(TypeBuilder<PanelsManager>& type);

  std::vector<PanelPage> Pages;
  std::string StartPanel;  // opened on start; none when empty

  void OnStart() override;
  // Shows the page named `name` and hides every other; an unknown name changes nothing.
  void OpenPanelByName(const std::string& name);
  void ClosePanelByName(const std::string& name);
  void OpenPreviousPanel();
  const std::string& OpenedPanel() const { return opened; }

 private:
  std::string opened, previous;
};

}  // namespace kelto
