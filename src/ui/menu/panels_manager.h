#pragma once
// Named full-screen pages: opening one shows it and hides the others, and the page that was
// open before can be reopened (a "Back" button). The menus' PanelsManager and the in-match HUD
// share the page logic (PanelPages); buttons reach either by message ("OpenPanelByName" with the
// page's name, "OpenPreviousPanel").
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

// Optional settings on a page's object. A menu page (LockMouse false) frees the pointer and
// hides the play controls while it shows; a page without one keeps them (it is an overlay).
class PanelInstance : public Component {
  KELTO_COMPONENT(PanelInstance, Component)
 public:
  static void Describe(TypeBuilder<PanelInstance>& type);

  bool LockMouse = true;
  bool isClosed = true;
  std::string PanelBefore;  // the page that was current when this one was opened

  // The end of the page's closing animation.
  void Closed() { isClosed = true; }
};

// The state of one set of pages: which page is current and which was before it. At most one
// page of a set shows at a time; an unknown name changes nothing.
class PanelPages {
 public:
  // Shows the named page and hides every other. `remember` keeps the page that was current as
  // the page to go back to.
  bool Open(const std::vector<PanelPage>& pages, const std::string& name, bool remember = true);
  // Hides the named page when it is the current one.
  void Close(const std::vector<PanelPage>& pages, const std::string& name);
  // Opens the named page when it is hidden (true), else closes it (false).
  bool Toggle(const std::vector<PanelPage>& pages, const std::string& name);
  void CloseAll(const std::vector<PanelPage>& pages);
  void OpenPrevious(const std::vector<PanelPage>& pages);
  // The named page exists and shows in the scene.
  bool IsOpened(const std::vector<PanelPage>& pages, const std::string& name) const;
  // A shown page is a menu page (see PanelInstance).
  bool MenuShown(const std::vector<PanelPage>& pages) const;
  const std::string& Opened() const { return opened; }

 private:
  std::string opened, previous;
};

class PanelsManager : public Component {
  KELTO_COMPONENT(PanelsManager, Component)
 public:
  static void Describe(TypeBuilder<PanelsManager>& type);

  std::vector<PanelPage> Pages;
  std::string StartPanel;  // opened on start; none when empty

  void OnStart() override;
  // Shows the page named `name` and hides every other; an unknown name changes nothing.
  void OpenPanelByName(const std::string& name) { pages.Open(Pages, name); }
  void ClosePanelByName(const std::string& name) { pages.Close(Pages, name); }
  void OpenPreviousPanel() { pages.OpenPrevious(Pages); }
  const std::string& OpenedPanel() const { return pages.Opened(); }

 private:
  PanelPages pages;
};

}  // namespace kelto
