#pragma once
// The base of the lobby's panels: a panel shows and hides its root object (its own object
// unless another is set), and may start hidden. The address dialog is the smallest panel: it
// points the room network manager at a typed address and port and connects.
#include "platform/engine/component.h"
#include "platform/engine/game_object.h"

namespace kelto {

class InputField;

class UIBase : public Component {
  KELTO_COMPONENT(UIBase, Component)
 public:
  static void Describe(TypeBuilder<UIBase>& type);

  Handle<GameObject> root;  // what Show and Hide switch; this object when unset
  bool hideOnAwake = false;

  // The first creation only: sets the root and hides the panel when `hideOnAwake`. A panel
  // shown or hidden before that keeps its state.
  void OnCreate() override;
  virtual void Show();
  virtual void Hide();
  virtual bool IsVisible() const;

 protected:
  GameObject& Root();

 private:
  bool awoken = false;
};

class UIEnterNetworkAddress : public UIBase {
  KELTO_COMPONENT(UIEnterNetworkAddress, UIBase)
 public:
  static void Describe(TypeBuilder<UIEnterNetworkAddress>& type);

  Handle<InputField> inputAddress;
  Handle<InputField> inputPort;

  void OnCreate() override;
  // Stores the address, then the port when it reads as a port number, then connects. A port
  // that does not read stops before the port changes or anything connects.
  virtual void OnClickConnect();
};

}  // namespace kelto
