/*
 * Turns queued device events into one input state per frame and answers queries about it. The
 * Inject calls only append to a queue; ReadInput clears the previous frame's edges, deltas and
 * text, replays the queue in order through Apply, then latches virtual buttons and advances the
 * smoothed key axes. Named queries look the name up in the configuration first, then combine
 * device state with virtual values. A virtual axis write is visible at once, while a virtual
 * button waits for the next ReadInput.
 */
#include "platform/input/input.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/content.h"
#include "platform/engine/log.h"

namespace kelto {

Input::Input() = default;

Input& Input::Get() {
  return World::Current().Local<Input>();
}

// Axis states are keyed by name, so they are cleared to keep an old smoothed value from carrying
// over to a new axis of the same name. Virtual values stay. Pointers from FindAxis and FindButton
// point into config and do not survive this call.
void Input::Configure(InputConfig newConfig) {
  config = std::move(newConfig);
  configured = true;
  axisStates.clear();
}

// Loads at most once: the flag is set before loading, so a missing or broken file is not read
// again on each query. UpdateAxes calls this too, so ReadInput can be what triggers the load.
const InputConfig& Input::Config() {
  if (!configured) {
    configured = true;
    std::vector<std::string> errors;
    World* world = World::CurrentOrNull();
    if (world && world->SharedContent())
      config = LoadInputConfig(world->Content().Directory(), errors);
    for (auto& e : errors) Log::Error(Cat("[Input] ", e));
  }
  return config;
}

bool Input::GetKeyDown(Key key) const {
  return key != Key::None && down[std::size_t(key)];
}

bool Input::GetKeyUp(Key key) const {
  return key != Key::None && up[std::size_t(key)];
}

bool Input::AnyKey() const {
  return std::any_of(held.begin(), held.end(), [](bool b) { return b; });
}

bool Input::AnyKeyDown() const {
  return std::any_of(down.begin(), down.end(), [](bool b) { return b; });
}

// --- injection ---

void Input::InjectKey(Key key, bool isDown) {
  // Apply indexes the key arrays without a check, so both values that are no real key are dropped
  // here.
  if (key == Key::None || key == Key::Count) return;
  Event e(Event::Kind::Key);
  e.key = key;
  e.down = isDown;
  queue.push_back(std::move(e));
}

void Input::InjectMousePosition(Vec2 position) {
  Event e(Event::Kind::MousePosition);
  e.vector = position;
  queue.push_back(std::move(e));
}

void Input::InjectMouseMotion(Vec2 delta) {
  Event e(Event::Kind::MouseMotion);
  e.vector = delta;
  queue.push_back(std::move(e));
}

void Input::InjectScroll(Vec2 delta) {
  Event e(Event::Kind::Scroll);
  e.vector = delta;
  queue.push_back(std::move(e));
}

void Input::InjectText(std::string_view utf8) {
  Event e(Event::Kind::Text);
  // The event owns a copy because the caller's view may be gone by the time ReadInput applies it.
  e.text = std::string(utf8);
  queue.push_back(std::move(e));
}

void Input::InjectTouch(int fingerId, TouchPhase phase, Vec2 position) {
  Event e(Event::Kind::Touch);
  e.finger = fingerId;
  e.phase = phase;
  e.vector = position;
  queue.push_back(std::move(e));
}

void Input::InjectFocusLost() {
  queue.emplace_back(Event::Kind::FocusLost);
}

// --- the frame ---

void Input::ReadInput() {
  down.fill(false);
  up.fill(false);
  mouseDelta = {0, 0};
  scrollDelta = {0, 0};
  typed.clear();
  // Finished touches stayed through the last frame so that readers could see the end phase; they
  // go before new events are applied.
  std::erase_if(touches, [](const Touch& t) {
    return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
  });
  for (Touch& t : touches) {
    t.phase = TouchPhase::Stationary;
    t.deltaPosition = {0, 0};
  }

  auto events = std::move(queue);
  queue.clear();
  for (const Event& e : events) Apply(e);

  for (auto& [name, button] : virtualButtons) {
    // Edges compare the last value written with the one latched in the previous frame, so held
    // must be updated last. Pending true with held false gives down; the next ReadInput finds both
    // true and clears it. Of several writes between frames only the final one counts.
    button.down = button.pending && !button.held;
    button.up = !button.pending && button.held;
    button.held = button.pending;
  }
  // Axes come after the events so that they use this frame's keys. Without a world the time step
  // is 0, but raw values still update.
  World* world = World::CurrentOrNull();
  UpdateAxes(world ? world->time.unscaledDeltaTime : 0.0f);
}

void Input::Apply(const Event& e) {
  switch (e.kind) {
    case Event::Kind::Key: {
      auto i = std::size_t(e.key);
      if (e.down && !held[i]) down[i] = true;
      if (!e.down && held[i]) up[i] = true;
      held[i] = e.down;
      // The finger takes the pointer position known at this point in the queue, so a position
      // event has to be injected before the click it belongs to.
      if (mobileScheme && e.key == Key::Mouse0)
        ApplyTouch(0, e.down ? TouchPhase::Began : TouchPhase::Ended, mousePosition);
      break;
    }
    case Event::Kind::MousePosition:
      if (!cursorLocked) mouseDelta += e.vector - mousePosition;
      mousePosition = e.vector;
      if (mobileScheme && held[std::size_t(Key::Mouse0)])
        ApplyTouch(0, TouchPhase::Moved, mousePosition);
      break;
    case Event::Kind::MouseMotion:
      mouseDelta += e.vector;
      if (!cursorLocked) {
        // Moving the position here lets a later absolute position add only the remaining
        // difference: from x 10, a motion of 5 and then position 15 give a delta of 5 + 0.
        mousePosition += e.vector;
        if (mobileScheme && held[std::size_t(Key::Mouse0)])
          ApplyTouch(0, TouchPhase::Moved, mousePosition);
      }
      break;
    case Event::Kind::Scroll: scrollDelta += e.vector; break;
    case Event::Kind::Text: typed += e.text; break;
    case Event::Kind::Touch: ApplyTouch(e.finger, e.phase, e.vector); break;
    case Event::Kind::FocusLost:
      // A release that still arrives later finds held false and gives no second up edge.
      for (std::size_t i = 0; i < held.size(); ++i) {
        if (held[i]) up[i] = true;
        held[i] = false;
      }
      for (Touch& t : touches) t.phase = TouchPhase::Canceled;
      break;
  }
}

void Input::ApplyTouch(int finger, TouchPhase phase, Vec2 position) {
  auto it = std::find_if(touches.begin(), touches.end(),
                         [finger](const Touch& t) { return t.fingerId == finger; });
  if (phase == TouchPhase::Began) {
    if (it != touches.end() && it->phase != TouchPhase::Ended &&
        it->phase != TouchPhase::Canceled) {
      // A second Began for a finger that is down is a move.
      phase = TouchPhase::Moved;
    } else {
      // Replacing an entry that ended earlier in this frame keeps one entry per finger id. The
      // iterator is invalid afterwards, hence the return.
      if (it != touches.end()) touches.erase(it);
      touches.push_back({finger, position, {0, 0}, TouchPhase::Began});
      return;
    }
  }
  if (it == touches.end()) return;  // movement or release of a finger that never went down
  // Adds up over the frame's events, since ReadInput zeroed it: moves of 3 and 4 pixels report 7.
  it->deltaPosition += position - it->position;
  it->position = position;
  // A finger that went down this frame stays Began however it moved; its end wins over both.
  if (phase == TouchPhase::Moved && it->phase == TouchPhase::Began) return;
  // The first end phase is kept, so a release that follows a cancel leaves the touch Canceled.
  if (it->phase == TouchPhase::Ended || it->phase == TouchPhase::Canceled) return;
  it->phase = phase;
}

// --- named axes and buttons ---

const AxisDefinition* Input::FindAxis(std::string_view name) {
  for (auto& axis : Config().axes)
    if (axis.name == name) return &axis;
  return nullptr;
}

const ButtonDefinition* Input::FindButton(std::string_view name) {
  for (auto& button : Config().buttons)
    if (button.name == name) return &button;
  return nullptr;
}

void Input::ReportUnknown(std::string_view kind, std::string_view name) {
  // The kind is part of the key, so an axis and a button of the same unknown name are each
  // reported once.
  std::string key = Cat(kind, ":", name);
  if (std::find(reported.begin(), reported.end(), key) != reported.end()) return;
  reported.push_back(key);
  Log::Warning(Cat("[Input] No ", kind, " named \"", name, "\" in input.json; it reads as 0."));
}

bool Input::HasAxis(std::string_view name) {
  return FindAxis(name) != nullptr;
}

bool Input::HasButton(std::string_view name) {
  return FindButton(name) != nullptr;
}

void Input::UpdateAxes(float dt) {
  for (const AxisDefinition& axis : Config().axes) {
    if (axis.source != AxisSource::Keys) continue;
    auto it = axisStates.find(axis.name);
    if (it == axisStates.end()) it = axisStates.emplace(axis.name, AxisState{}).first;
    AxisState& s = it->second;
    float raw = 0;
    for (Key k : axis.positive) raw = Held(k) ? 1.0f : raw;
    for (Key k : axis.negative) raw -= Held(k) ? 1.0f : 0.0f;
    raw = std::clamp(raw, -1.0f, 1.0f);
    // Inverting here covers both the raw and the smoothed value, which is why GetAxis leaves key
    // axes out of its own inversion.
    if (axis.invert) raw = -raw;
    s.raw = raw;
    if (raw != 0) {
      // Snap drops the old direction before moving. With value 0.6, raw -1, sensitivity 3 and dt
      // 0.1, the result is -0.3; without snap it is 0.3.
      if (axis.snap && s.value != 0 && (s.value > 0) != (raw > 0)) s.value = 0;
      s.value = MoveTowardsF(s.value, raw, axis.sensitivity * dt);
    } else {
      s.value = MoveTowardsF(s.value, 0, axis.gravity * dt);
    }
  }
}

namespace {
float Larger(float a, float b) {
  return std::abs(b) > std::abs(a) ? b : a;
}
}  // namespace

float Input::GetAxis(std::string_view name) {
  const AxisDefinition* axis = FindAxis(name);
  if (!axis) {
    ReportUnknown("axis", name);
    return 0;
  }
  float value = 0;
  switch (axis->source) {
    case AxisSource::Keys: {
      auto it = axisStates.find(name);
      value = it == axisStates.end() ? 0.0f : it->second.value;
      if (std::abs(value) < axis->dead) value = 0;
      break;
    }
    case AxisSource::MouseX: value = mouseDelta.x * axis->sensitivity; break;
    case AxisSource::MouseY: value = mouseDelta.y * axis->sensitivity; break;
    case AxisSource::Wheel: value = scrollDelta.y * axis->sensitivity; break;
    case AxisSource::Virtual: break;
  }
  if (axis->invert && axis->source != AxisSource::Keys) value = -value;
  // The virtual value is compared after sensitivity, dead zone and inversion, none of which apply
  // to it.
  auto v = virtualAxes.find(name);
  return v == virtualAxes.end() ? value : Larger(value, v->second);
}

float Input::GetAxisRaw(std::string_view name) {
  const AxisDefinition* axis = FindAxis(name);
  if (!axis) {
    ReportUnknown("axis", name);
    return 0;
  }
  if (axis->source != AxisSource::Keys) return GetAxis(name);
  auto it = axisStates.find(name);
  float value = it == axisStates.end() ? 0.0f : it->second.raw;
  auto v = virtualAxes.find(name);
  return v == virtualAxes.end() ? value : Larger(value, v->second);
}

void Input::SetVirtualAxis(std::string_view name, float value) {
  auto it = virtualAxes.find(name);
  if (it == virtualAxes.end())
    virtualAxes.emplace(std::string(name), value);
  else
    it->second = value;
}

void Input::SetVirtualButton(std::string_view name, bool pressed) {
  auto it = virtualButtons.find(name);
  if (it == virtualButtons.end())
    it = virtualButtons.emplace(std::string(name), VirtualButton{}).first;
  it->second.pending = pressed;
}

bool Input::GetButton(std::string_view name) {
  const ButtonDefinition* button = FindButton(name);
  if (!button) {
    ReportUnknown("button", name);
    return false;
  }
  auto v = virtualButtons.find(name);
  if (v != virtualButtons.end() && v->second.held) return true;
  return std::any_of(button->keys.begin(), button->keys.end(), [this](Key k) { return Held(k); });
}

bool Input::GetButtonDown(std::string_view name) {
  const ButtonDefinition* button = FindButton(name);
  if (!button) {
    ReportUnknown("button", name);
    return false;
  }
  auto v = virtualButtons.find(name);
  if (v != virtualButtons.end() && v->second.down) return true;
  // Down only when no other key of the button was already held.
  bool anyDown = false, heldBefore = false;
  // With one key held since an earlier frame, pressing a second makes both flags true, so no new
  // press is reported.
  for (Key k : button->keys) {
    anyDown = anyDown || GetKeyDown(k);
    heldBefore = heldBefore || (Held(k) && !GetKeyDown(k));
  }
  return anyDown && !heldBefore;
}

bool Input::GetButtonUp(std::string_view name) {
  const ButtonDefinition* button = FindButton(name);
  if (!button) {
    ReportUnknown("button", name);
    return false;
  }
  auto v = virtualButtons.find(name);
  if (v != virtualButtons.end() && v->second.up) return true;
  // Letting go of one of two held keys is no release; letting go of the last one is. A lone key
  // tapped within one frame has both edges, so GetButtonDown and GetButtonUp are both true while
  // GetButton is false.
  bool anyUp = false, stillHeld = false;
  for (Key k : button->keys) {
    anyUp = anyUp || GetKeyUp(k);
    stillHeld = stillHeld || Held(k);
  }
  return anyUp && !stillHeld;
}

}  // namespace kelto
