/*
 * Applies one rule to lobby panels: whichever of OnCreate, Show or Hide runs first settles the
 * starting state, and a later OnCreate changes nothing. The `awoken` flag shared by the three
 * carries that rule, and Root supplies the object they switch. The address dialog builds on this
 * and hands its typed values to the room network manager before asking it to connect.
 */
#include "ui/lobby/ui_base.h"

#include <charconv>

#include "network/simple_room_network_manager.h"
#include "platform/engine/log.h"
#include "platform/ui/input_field.h"

namespace kelto {

void UIBase::Describe(TypeBuilder<UIBase>& type) {
  type.Field("root", &UIBase::root)
      .Field("hideOnAwake", &UIBase::hideOnAwake)
      .Message("Show", &UIBase::Show)
      .Message("Hide", &UIBase::Hide);
}

GameObject& UIBase::Root() {
  if (!root) root = &gameObject();
  return *root.Get();
}

void UIBase::OnCreate() {
  if (awoken) return;
  awoken = true;
  Root();
  if (hideOnAwake) Hide();
}

void UIBase::Show() {
  // Set before the object is activated: if activation runs OnCreate, the flag makes it return
  // instead of hiding the panel again.
  awoken = true;
  Root().SetActive(true);
}

void UIBase::Hide() {
  awoken = true;
  Root().SetActive(false);
}

bool UIBase::IsVisible() const {
  const GameObject* shown = root ? root.Get() : &gameObject();
  return shown->ActiveSelf();
}

void UIEnterNetworkAddress::Describe(TypeBuilder<UIEnterNetworkAddress>& type) {
  type.Field("inputAddress", &UIEnterNetworkAddress::inputAddress)
      .Field("inputPort", &UIEnterNetworkAddress::inputPort)
      .Message("OnClickConnect", &UIEnterNetworkAddress::OnClickConnect);
}

void UIEnterNetworkAddress::OnCreate() {
  UIBase::OnCreate();
  if (InputField* port = inputPort.Get()) port->ContentType = InputContentType::IntegerNumber;
}

void UIEnterNetworkAddress::OnClickConnect() {
  SimpleRoomNetworkManager* manager = SimpleRoomNetworkManager::Singleton();
  if (!manager) return;
  if (InputField* address = inputAddress.Get()) manager->masterAddress = address->Text;
  const InputField* portField = inputPort.Get();
  if (!portField) return;
  const std::string& text = portField->Text;
  int port = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  // The whole text must be one number: "80a" stops at the letter, and "70000" parses but is out of
  // range.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || port < 1 ||
      port > 65535) {
    Log::Warning(Cat("[Lobby] \"", text, "\" is not a port number (1 to 65535)."));
    return;
  }
  manager->masterPort = port;
  manager->ConnectToMaster();
}

}  // namespace kelto
