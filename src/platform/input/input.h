#pragma once
// Input of one world: keyboard, mouse, touches, typed text and the named axes and buttons of
// content/input.json (input_config.h).
//
// Everything a device reports is queued and applied at the start of the next frame (the
// world's ReadInput step), so within one frame every reader sees the same state: a key is
// "down" in the frame its press was applied, "held" while pressed, and "up" in the frame its
// release was applied. A press and release inside one frame read as down and up but never held.
// The window's event pump, tests and scripted runs all feed input through the same Inject…
// calls.
//
// Positions are screen pixels with the origin at the bottom-left corner, y up (the size of the
// screen is platform/engine/screen.h). With the mobile
// scheme the left mouse button acts as finger 0 (touch Began / Moved / Ended).
//
// Pointer lock and visibility are requests: the window applies them (headless they are just
// state). While locked, the pointer stays put and only its movement (MouseDelta) changes.
#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/math.h"
#include "platform/engine/world.h"
#include "platform/input/input_config.h"
#include "platform/input/keys.h"

namespace kelto {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
  int fingerId = 0;
  Vec2 position{0, 0};
  Vec2 deltaPosition{0, 0};
  TouchPhase phase = TouchPhase::Began;
};

class Input : public WorldService {
 public:
  static constexpr ServicePhase kPhase = ServicePhase::Input;
  Input();
  // The input of the current world.
  static Input& Get();

  // --- configuration ---
  // Replaces the named axes and buttons. Without a call, the first named query loads
  // input.json from the world's content directory.
  void Configure(InputConfig config);
  const InputConfig& Config();

  // --- keys and mouse ---
  bool GetKey(Key key) const { return Held(key); }
  bool GetKeyDown(Key key) const;
  bool GetKeyUp(Key key) const;
  bool AnyKey() const;
  bool AnyKeyDown() const;
  bool GetMouseButton(int button) const { return GetKey(MouseKey(button)); }
  bool GetMouseButtonDown(int button) const { return GetKeyDown(MouseKey(button)); }
  bool GetMouseButtonUp(int button) const { return GetKeyUp(MouseKey(button)); }
  Vec2 MousePosition() const { return mousePosition; }
  Vec2 MouseDelta() const { return mouseDelta; }
  Vec2 MouseScrollDelta() const { return scrollDelta; }
  // Text typed this frame (UTF-8), as the keyboard layout produced it.
  const std::string& InputString() const { return typed; }

  // --- touches ---
  int TouchCount() const { return int(touches.size()); }
  const Touch& GetTouch(int index) const { return touches.at(std::size_t(index)); }
  const std::vector<Touch>& Touches() const { return touches; }
  // The on-screen control scheme (`kelto play --mobile`): the mouse acts as a finger.
  bool MobileScheme() const { return mobileScheme; }
  void SetMobileScheme(bool on) { mobileScheme = on; }

  // --- named axes and buttons ---
  // Smoothed value in [-1, 1] for key axes, scaled movement for mouse axes. An unknown name
  // reads 0 and is reported once.
  float GetAxis(std::string_view name);
  // The same without smoothing (key axes give -1, 0 or 1).
  float GetAxisRaw(std::string_view name);
  bool GetButton(std::string_view name);
  bool GetButtonDown(std::string_view name);
  bool GetButtonUp(std::string_view name);
  bool HasAxis(std::string_view name);
  bool HasButton(std::string_view name);

  // Values written by on-screen controls and tests; they last until written again. A virtual
  // axis value wins over the device's when it is larger in magnitude.
  void SetVirtualAxis(std::string_view name, float value);
  // A virtual button's edges follow the frames too: set now, down at the next frame.
  void SetVirtualButton(std::string_view name, bool pressed);

  // --- pointer ---
  void SetCursorLocked(bool locked) { cursorLocked = locked; }
  bool CursorLocked() const { return cursorLocked; }
  void SetCursorVisible(bool visible) { cursorVisible = visible; }
  bool CursorVisible() const { return cursorVisible; }

  // --- injection (device events), applied at the start of the next frame ---
  void InjectKey(Key key, bool down);
  void InjectMouseButton(int button, bool down) { InjectKey(MouseKey(button), down); }
  void InjectMousePosition(Vec2 position);
  // Relative movement (a locked pointer reports only this).
  void InjectMouseMotion(Vec2 delta);
  void InjectScroll(Vec2 delta);
  void InjectText(std::string_view utf8);
  void InjectTouch(int fingerId, TouchPhase phase, Vec2 position);
  // The window lost focus: every held key and finger is released.
  void InjectFocusLost();

  void ReadInput() override;

 private:
  struct Event {
    enum class Kind { Key, MousePosition, MouseMotion, Scroll, Text, Touch, FocusLost };
    explicit Event(Kind kind) : kind(kind) {}
    Kind kind;
    Key key = Key::None;
    bool down = false;
    Vec2 vector{0, 0};
    int finger = 0;
    TouchPhase phase = TouchPhase::Began;
    std::string text;
  };
  struct AxisState {
    float value = 0;
    float raw = 0;
  };
  struct VirtualButton {
    bool pending = false;
    bool held = false;
    bool down = false;
    bool up = false;
  };

  bool Held(Key key) const { return key != Key::None && held[std::size_t(key)]; }
  void Apply(const Event& e);
  void ApplyTouch(int finger, TouchPhase phase, Vec2 position);
  void UpdateAxes(float dt);
  const AxisDefinition* FindAxis(std::string_view name);
  const ButtonDefinition* FindButton(std::string_view name);
  void ReportUnknown(std::string_view kind, std::string_view name);

  std::vector<Event> queue;
  std::array<bool, kKeyCount> held{};
  std::array<bool, kKeyCount> down{};
  std::array<bool, kKeyCount> up{};
  Vec2 mousePosition{0, 0};
  Vec2 mouseDelta{0, 0};
  Vec2 scrollDelta{0, 0};
  std::string typed;
  std::vector<Touch> touches;
  bool mobileScheme = false;
  bool cursorLocked = false;
  bool cursorVisible = true;

  bool configured = false;
  InputConfig config;
  std::map<std::string, AxisState, std::less<>> axisStates;
  std::map<std::string, float, std::less<>> virtualAxes;
  std::map<std::string, VirtualButton, std::less<>> virtualButtons;
  std::vector<std::string> reported;
};

}  // namespace kelto
