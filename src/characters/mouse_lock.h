#pragma once
// The pointer-lock state of the local player's controls, one per world. Locked, the pointer is
// hidden and held in the window, and mouse movement turns the view; unlocked, it is free for
// the menus. On a mobile device (the on-screen controls) the pointer is never locked: the
// finger is the pointer.
namespace kelto {

class MouseLock {
 public:
  static bool MouseLocked();
  // Stores the request and applies it to the pointer (see the banner).
  static void SetMouseLocked(bool locked);
  // The on-screen controls are in use: set by the game's start-up (`kelto play --mobile`), also
  // true whenever the registry says the device is a mobile one.
  static bool IsMobileControl();
  static void SetIsMobileControl(bool mobile);
};

}  // namespace kelto
