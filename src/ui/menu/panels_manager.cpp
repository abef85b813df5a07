#include "ui/menu/panels_manager.h"

#include <algorithm>

namespace kelto {

void PanelPage::Describe(RecordBuilder<PanelPage>& record) {
  record.Field("PanelName", &PanelPage::PanelName).Field("Panel", &PanelPage::Panel);
}

void PanelsManager::Describe(TypeBuilder<PanelsManager>& type) {
  type.Field("Pages", &PanelsManager::Pages)
      .Field("StartPanel", &PanelsManager::StartPanel)
      .Message("OpenPanelByName", &PanelsManager::OpenPanelByName)
      .Message("ClosePanelByName", &PanelsManager::ClosePanelByName)
      .Message("OpenPreviousPanel", &PanelsManager::OpenPreviousPanel);
}

void PanelsManager::OnStart() {
  if (!StartPanel.empty() && opened.empty()) OpenPanelByName(StartPanel);
}

void PanelsManager::OpenPanelByName(const std::string& name) {
  bool known = std::any_of(Pages.begin(), Pages.end(),
                           [&](const PanelPage& page) { return page.PanelName == name; });
  if (!known) return;
  for (const PanelPage& page : Pages)
    if (GameObject* panel = page.Panel.Get()) panel->SetActive(page.PanelName == name);
  if (opened != name) previous = opened;
  opened = name;
}

void PanelsManager::ClosePanelByName(const std::string& name) {
  if (name.empty() || opened != name) return;
  for (const PanelPage& page : Pages)
    if (GameObject* panel = page.Panel.Get(); panel && page.PanelName == name)
      panel->SetActive(false);
  previous = opened;
  opened.clear();
}

void PanelsManager::OpenPreviousPanel() {
  if (previous.empty()) return;
  OpenPanelByName(std::string(previous));
}

}  // namespace kelto
