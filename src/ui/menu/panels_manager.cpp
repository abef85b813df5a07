/*
 * Switches between named pages and remembers which one to go back to. PanelPages keeps only the
 * current and previous names; the page list comes in with each call, so its owner must pass the
 * same set every time. PanelsManager supplies its own list and exposes the operations as messages.
 */
#include "ui/menu/panels_manager.h"

#include <algorithm>

namespace kelto {

void PanelPage::Describe(RecordBuilder<PanelPage>& record) {
  record.Field("PanelName", &PanelPage::PanelName).Field("Panel", &PanelPage::Panel);
}

void PanelInstance::Describe(TypeBuilder<PanelInstance>& type) {
  type.Field("LockMouse", &PanelInstance::LockMouse).Message("Closed", &PanelInstance::Closed);
}

namespace {

PanelInstance* InstanceOf(const PanelPage& page) {
  GameObject* panel = page.Panel.Get();
  return panel ? panel->GetComponent<PanelInstance>() : nullptr;
}

void Show(const PanelPage& page, bool shown) {
  GameObject* panel = page.Panel.Get();
  if (!panel) return;
  panel->SetActive(shown);
  if (PanelInstance* instance = InstanceOf(page)) instance->isClosed = !shown;
}

}  // namespace

bool PanelPages::Open(const std::vector<PanelPage>& pages, const std::string& name, bool remember) {
  auto page = std::find_if(pages.begin(), pages.end(),
                           [&](const PanelPage& p) { return p.PanelName == name; });
  // Returns before any page is hidden, so an unknown name leaves the current page showing.
  if (page == pages.end()) return false;
  for (const PanelPage& p : pages) Show(p, p.PanelName == name);
  if (remember) {
    // Opening "Levels" from "Home" makes "Home" the previous page; opening "Levels" again keeps
    // it, since a page must not become its own way back.
    if (opened != name) previous = opened;
    if (PanelInstance* instance = InstanceOf(*page)) instance->PanelBefore = previous;
  }
  opened = name;
  return true;
}

void PanelPages::Close(const std::vector<PanelPage>& pages, const std::string& name) {
  // With nothing open the current name is empty too, so an empty name would otherwise match and
  // wipe the previous page.
  if (name.empty() || opened != name) return;
  for (const PanelPage& page : pages)
    if (page.PanelName == name) Show(page, false);
  previous = opened;
  opened.clear();
}

bool PanelPages::Toggle(const std::vector<PanelPage>& pages, const std::string& name) {
  if (IsOpened(pages, name)) {
    Close(pages, name);
    return false;
  }
  return Open(pages, name);
}

// Hides pages even when none is recorded as current, which covers pages left active in the scene.
// The previous name is replaced only if a page was open.
void PanelPages::CloseAll(const std::vector<PanelPage>& pages) {
  for (const PanelPage& page : pages) Show(page, false);
  if (!opened.empty()) previous = opened;
  opened.clear();
}

void PanelPages::OpenPrevious(const std::vector<PanelPage>& pages) {
  if (previous.empty()) return;
  // Passes a copy because Open takes the name by reference and overwrites `previous` before it has
  // finished using it. Going back also swaps the two names, so repeated calls alternate between
  // two pages.
  Open(pages, std::string(previous));
}

bool PanelPages::IsOpened(const std::vector<PanelPage>& pages, const std::string& name) const {
  return std::any_of(pages.begin(), pages.end(), [&](const PanelPage& page) {
    GameObject* panel = page.Panel.Get();
    // A page under an inactive parent counts as not opened, so Toggle opens it instead of closing
    // it.
    return page.PanelName == name && panel && panel->ActiveInHierarchy();
  });
}

bool PanelPages::MenuShown(const std::vector<PanelPage>& pages) const {
  return std::any_of(pages.begin(), pages.end(), [](const PanelPage& page) {
    GameObject* panel = page.Panel.Get();
    PanelInstance* instance = InstanceOf(page);
    return panel && panel->ActiveSelf() && instance && !instance->LockMouse;
  });
}

void PanelsManager::Describe(TypeBuilder<PanelsManager>& type) {
  type.Field("Pages", &PanelsManager::Pages)
      .Field("StartPanel", &PanelsManager::StartPanel)
      .Message("OpenPanelByName", &PanelsManager::OpenPanelByName)
      .Message("ClosePanelByName", &PanelsManager::ClosePanelByName)
      .Message("OpenPreviousPanel", &PanelsManager::OpenPreviousPanel);
}

void PanelsManager::OnStart() {
  // A page opened before this hook runs is kept instead of being replaced by the start page.
  if (!StartPanel.empty() && OpenedPanel().empty()) OpenPanelByName(StartPanel);
}

}  // namespace kelto
