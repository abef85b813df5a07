/*
 * Keeps two flags per world and pushes each lock request on to the input layer. Under mobile
 * control a request is stored as unlocked, so reading the state back gives what was applied, not
 * what was asked.
 */
#include "characters/mouse_lock.h"

#include "core/kelto.h"
#include "platform/engine/world.h"
#include "platform/input/input.h"

namespace kelto {

namespace {

struct MouseLockState {
  bool locked = false;
  bool mobile = false;
};

MouseLockState& State() {
  return World::Current().Local<MouseLockState>();
}

}  // namespace

bool MouseLock::MouseLocked() {
  return State().locked;
}

void MouseLock::SetMouseLocked(bool locked) {
  Input& input = World::Current().Local<Input>();
  if (IsMobileControl()) {
    State().locked = false;
    input.SetCursorLocked(false);
    input.SetCursorVisible(true);
    return;
  }
  State().locked = locked;
  input.SetCursorLocked(locked);
  input.SetCursorVisible(!locked);
}

bool MouseLock::IsMobileControl() {
  return State().mobile || Kelto::Current().IsMobile;
}

void MouseLock::SetIsMobileControl(bool mobile) {
  State().mobile = mobile;
  // Frees a pointer locked earlier; turning mobile control off changes no lock by itself.
  if (mobile) SetMouseLocked(false);
}

}  // namespace kelto
