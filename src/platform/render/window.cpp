/*
 * Opens an SDL window with an OpenGL 3.3 core context for one world and ties it to that world's
 * frame. The world's RenderService forwards its pump to the event loop, which feeds Input, and its
 * render to the camera pass; the window's owner then calls Present() to add the UI and swap
 * buffers. Size and scale, kept in Impl, serve both the viewport and the conversion of pointer
 * positions. The service holds a plain pointer to Impl, set as Open() succeeds and cleared before
 * Impl is destroyed, so the world must outlive its window.
 */
#include "platform/render/window.h"

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <map>

#include "platform/engine/content.h"
#include "platform/engine/log.h"
#include "platform/engine/screen.h"
#include "platform/engine/world.h"
#include "platform/input/input.h"
#include "platform/render/gl/gl.h"
#include "platform/render/gl/gpu_renderer.h"
#include "platform/render/gl/ui_presenter.h"
#include "platform/ui/draw_list.h"
#include "platform/ui/gui.h"

namespace kelto {

namespace {

// Scancodes name a key's place on the keyboard, not the letter a layout prints on it. The ranges
// need Key to list its letters, digits, function keys and keypad digits in SDL's order without
// gaps: C is 2 past A in both. Zero is mapped singly because SDL places it after 9.
Key FromScancode(SDL_Scancode s) {
  if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z) return Key(int(Key::A) + (s - SDL_SCANCODE_A));
  if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_9)
    return Key(int(Key::Alpha1) + (s - SDL_SCANCODE_1));
  if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F12)
    return Key(int(Key::F1) + (s - SDL_SCANCODE_F1));
  if (s >= SDL_SCANCODE_KP_1 && s <= SDL_SCANCODE_KP_9)
    return Key(int(Key::Keypad1) + (s - SDL_SCANCODE_KP_1));
  switch (s) {
    case SDL_SCANCODE_0: return Key::Alpha0;
    case SDL_SCANCODE_KP_0: return Key::Keypad0;
    case SDL_SCANCODE_SPACE: return Key::Space;
    case SDL_SCANCODE_RETURN: return Key::Return;
    case SDL_SCANCODE_ESCAPE: return Key::Escape;
    case SDL_SCANCODE_TAB: return Key::Tab;
    case SDL_SCANCODE_BACKSPACE: return Key::Backspace;
    case SDL_SCANCODE_DELETE: return Key::Delete;
    case SDL_SCANCODE_INSERT: return Key::Insert;
    case SDL_SCANCODE_HOME: return Key::Home;
    case SDL_SCANCODE_END: return Key::End;
    case SDL_SCANCODE_PAGEUP: return Key::PageUp;
    case SDL_SCANCODE_PAGEDOWN: return Key::PageDown;
    case SDL_SCANCODE_LEFT: return Key::LeftArrow;
    case SDL_SCANCODE_RIGHT: return Key::RightArrow;
    case SDL_SCANCODE_UP: return Key::UpArrow;
    case SDL_SCANCODE_DOWN: return Key::DownArrow;
    case SDL_SCANCODE_LSHIFT: return Key::LeftShift;
    case SDL_SCANCODE_RSHIFT: return Key::RightShift;
    case SDL_SCANCODE_LCTRL: return Key::LeftControl;
    case SDL_SCANCODE_RCTRL: return Key::RightControl;
    case SDL_SCANCODE_LALT: return Key::LeftAlt;
    case SDL_SCANCODE_RALT: return Key::RightAlt;
    case SDL_SCANCODE_MINUS: return Key::Minus;
    case SDL_SCANCODE_EQUALS: return Key::Equals;
    case SDL_SCANCODE_LEFTBRACKET: return Key::LeftBracket;
    case SDL_SCANCODE_RIGHTBRACKET: return Key::RightBracket;
    case SDL_SCANCODE_BACKSLASH: return Key::Backslash;
    case SDL_SCANCODE_SEMICOLON: return Key::Semicolon;
    case SDL_SCANCODE_APOSTROPHE: return Key::Quote;
    case SDL_SCANCODE_GRAVE: return Key::BackQuote;
    case SDL_SCANCODE_COMMA: return Key::Comma;
    case SDL_SCANCODE_PERIOD: return Key::Period;
    case SDL_SCANCODE_SLASH: return Key::Slash;
    case SDL_SCANCODE_KP_ENTER: return Key::KeypadEnter;
    case SDL_SCANCODE_KP_PLUS: return Key::KeypadPlus;
    case SDL_SCANCODE_KP_MINUS: return Key::KeypadMinus;
    // PumpEvents() drops these, so unmapped keys never reach Input.
    default: return Key::None;
  }
}

// SDL numbers buttons 1 left, 2 middle, 3 right, 4 and 5 the side buttons.
int FromSdlButton(Uint8 b) {
  // Middle and right change places: SDL's 2 becomes 2 and its 3 becomes 1. Further buttons give
  // -1, which the caller skips.
  switch (b) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
    case SDL_BUTTON_X2: return 4;
    default: return -1;
  }
}

// Joins the window to a world's frame.
struct RenderService : WorldService {
  static constexpr ServicePhase kPhase = ServicePhase::Window;
  // Not owned. Null before a window opens and after it closes, so both methods check it.
  GameWindow::Impl* window = nullptr;
  void Pump() override;
  void Render() override;
};

}  // namespace

// Holds everything that needs the window or its context. Open() fills it step by step, and
// dropping it halfway releases what exists so far.
struct GameWindow::Impl {
  World* world = nullptr;
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  gl::GpuRenderer renderer;
  gl::UiPresenter presenter;
  bool quit = false;
  bool captureNext = false;
  // Keeps the last picture until another capture overwrites it.
  Pixels capture;
  int width = 0, height = 0;     // drawable pixels
  float scaleX = 1, scaleY = 1;  // drawable pixels per window point
  // What SDL was last told about the pointer, so its calls are made only on a change.
  bool appliedLock = false;
  bool appliedVisible = true;
  // SDL's finger ids, which can be any large number, mapped to small ones for Input.
  std::map<SDL_FingerID, int> fingers;
  std::chrono::steady_clock::time_point lastPresent = std::chrono::steady_clock::now();

  // Also runs when Open() gives up early, hence the null checks. Impl is created only after the
  // video subsystem has started, so the quit at the end matches that one start.
  ~Impl() {
    if (context) {
      SDL_GL_MakeCurrent(window, context);
      // GL objects must be released while their context still exists, but members are destroyed
      // only after this body, when it is gone. So both are destroyed by hand here, and empty ones
      // are built in their place for the automatic destruction that follows.
      presenter.~UiPresenter();
      new (&presenter) gl::UiPresenter();
      renderer.~GpuRenderer();
      new (&renderer) gl::GpuRenderer();
      SDL_GL_DeleteContext(context);
    }
    if (window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  void UpdateSize() {
    int w = 0, h = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(window, &w, &h);
    SDL_GL_GetDrawableSize(window, &pw, &ph);
    // Never 0, even if the system reports an empty drawable, so the size can be divided by and
    // used for buffers.
    width = std::max(1, pw);
    height = std::max(1, ph);
    // On a high-density display 800 points may be 1600 pixels, a scale of 2. Mouse events come in
    // points, while Input is given pixels.
    scaleX = w > 0 ? float(pw) / float(w) : 1.0f;
    scaleY = h > 0 ? float(ph) / float(h) : 1.0f;
    World::Scope scope(*world);
    Screen::Current() = {width, height};
  }

  int FingerId(SDL_FingerID id, bool create) {
    auto it = fingers.find(id);
    if (it != fingers.end()) return it->second;
    // A move or lift of a finger whose press was not seen is ignored.
    if (!create) return -1;
    int next = 0;
    // Finds the smallest free number: with fingers 0 and 1 down, lifting 0 lets the next finger be
    // 0 again. The break skips the increment, so `next` stays on the free one.
    for (bool taken = true; taken; ++next) {
      taken = false;
      for (auto& [k, v] : fingers) taken = taken || v == next;
      if (!taken) break;
    }
    fingers[id] = next;
    return next;
  }

  void PumpEvents() {
    Input& input = world->Local<Input>();
    SDL_Event e;
    // Empties the queue, so everything that has arrived is in Input when this returns.
    while (SDL_PollEvent(&e)) {
      switch (e.type) {
        // Only sets a flag; closing is left to the owner, who reads QuitRequested().
        case SDL_QUIT: quit = true; break;
        case SDL_WINDOWEVENT:
          // This event comes for resizes by the user and by the program alike.
          if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) UpdateSize();
          if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) input.InjectFocusLost();
          if (e.window.event == SDL_WINDOWEVENT_CLOSE) quit = true;
          break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
          // Input gets one press and one release per key. Repeated characters of a held key still
          // arrive as text events.
          if (e.key.repeat) break;
          if (Key k = FromScancode(e.key.keysym.scancode); k != Key::None)
            input.InjectKey(k, e.type == SDL_KEYDOWN);
          break;
        case SDL_TEXTINPUT: input.InjectText(e.text.text); break;
        case SDL_MOUSEMOTION:
          // Mouse events that SDL makes from touches are skipped, since the finger cases below
          // already report them.
          if (e.motion.which == SDL_TOUCH_MOUSEID) break;
          // SDL counts y downward and Input gets it upward, so movement is negated and positions
          // are taken from the height: at 1200 pixels and scale 2, y = 100 becomes 1000.
          if (appliedLock)
            input.InjectMouseMotion(
                {float(e.motion.xrel) * scaleX, -float(e.motion.yrel) * scaleY});
          else
            input.InjectMousePosition(
                {float(e.motion.x) * scaleX, float(height) - float(e.motion.y) * scaleY});
          break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
          if (e.button.which == SDL_TOUCH_MOUSEID) break;
          int b = FromSdlButton(e.button.button);
          if (b < 0) break;
          // The position goes in before the button, so a click lands where it happened even if no
          // motion event came first. A locked pointer has no position to give.
          if (!appliedLock)
            input.InjectMousePosition(
                {float(e.button.x) * scaleX, float(height) - float(e.button.y) * scaleY});
          input.InjectMouseButton(b, e.type == SDL_MOUSEBUTTONDOWN);
          break;
        }
        case SDL_MOUSEWHEEL: {
          // With reversed scrolling SDL delivers negated amounts; this turns them back.
          float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
          input.InjectScroll({float(e.wheel.x) * flip, float(e.wheel.y) * flip});
          break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
          // Only a press may hand out a new number.
          int id = FingerId(e.tfinger.fingerId, e.type == SDL_FINGERDOWN);
          if (id < 0) break;
          // Touch positions come as fractions of the window from its top left, so no point scale
          // is applied.
          Vec2 p{e.tfinger.x * float(width), (1 - e.tfinger.y) * float(height)};
          TouchPhase phase = e.type == SDL_FINGERDOWN ? TouchPhase::Began
                             : e.type == SDL_FINGERUP ? TouchPhase::Ended
                                                      : TouchPhase::Moved;
          input.InjectTouch(id, phase, p);
          // Freed after the end is reported, so a new finger can take the number.
          if (e.type == SDL_FINGERUP) fingers.erase(e.tfinger.fingerId);
          break;
        }
        default: break;
      }
    }
    // The pointer follows Input's requests (locked: hidden and reporting only movement).
    bool lock = input.CursorLocked() && !input.MobileScheme();
    // Done after the loop, so all events of this pump were read under the mode they were tested
    // against.
    if (lock != appliedLock) {
      SDL_SetRelativeMouseMode(lock ? SDL_TRUE : SDL_FALSE);
      appliedLock = lock;
    }
    bool visible = input.CursorVisible() && !lock;
    if (visible != appliedVisible) {
      SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
      appliedVisible = visible;
    }
  }

  void RenderCameras() {
    // Another window may have made its own context current since the last call.
    SDL_GL_MakeCurrent(window, context);
    renderer.RenderWorld(*world, width, height);
  }

  void Present() {
    SDL_GL_MakeCurrent(window, context);
    auto now = std::chrono::steady_clock::now();
    // Real time between two presents, independent of the world's clock. The first one counts from
    // the creation of Impl.
    float dt = std::chrono::duration<float>(now - lastPresent).count();
    lastPresent = now;
    // The target, viewport and scissor are set again so that the UI covers the whole window,
    // whatever the camera pass left behind.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    glDisable(GL_SCISSOR_TEST);
    UiDrawList widgets = BuildUiDrawList(*world);
    GuiContext* gui = world->FindLocal<GuiContext>();
    // The second entry is null when the world has no GuiContext.
    const UiDrawList* lists[2] = {&widgets, gui ? &gui->DrawList() : nullptr};
    presenter.Draw(lists, 2, width, height, dt, renderer, world->Content().Directory());
    if (captureNext) {
      captureNext = false;
      capture.width = width;
      capture.height = height;
      capture.rgba.resize(std::size_t(width) * std::size_t(height) * 4);
      // The finished frame is in the back buffer until the swap.
      glReadBuffer(GL_BACK);
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, capture.rgba.data());
      // GL rows run bottom-up; pictures top-down.
      std::size_t row = std::size_t(width) * 4;
      std::vector<uint8_t> swap(row);
      // Swaps rows from both ends towards the middle. With 5 rows, 0 and 4 then 1 and 3 change
      // places, and row 2 stays.
      for (int y = 0; y < height / 2; ++y) {
        uint8_t* a = &capture.rgba[std::size_t(y) * row];
        uint8_t* b = &capture.rgba[std::size_t(height - 1 - y) * row];
        std::copy(a, a + row, swap.data());
        std::copy(b, b + row, a);
        std::copy(swap.data(), swap.data() + row, b);
      }
      // The window shows the picture opaque whatever alpha the UI left.
      for (std::size_t i = 3; i < capture.rgba.size(); i += 4) capture.rgba[i] = 255;
    }
    // Must come after the capture, as the back buffer's contents are undefined once swapped. With
    // vsync on it may wait for the display.
    SDL_GL_SwapWindow(window);
  }
};

namespace {
// Defined down here because Impl has to be complete before its methods can be called.
void RenderService::Pump() {
  if (window) window->PumpEvents();
}
void RenderService::Render() {
  if (window) window->RenderCameras();
}
}  // namespace

// Looks only at the environment, and a variable set to nothing counts as unset. Whether the
// display really works shows when SDL starts.
bool GameWindow::DisplayAvailable() {
  auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
  };
  return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("SDL_VIDEODRIVER");
}

bool GameWindow::DrawsWorld(World& world) {
  auto* service = world.FindLocal<RenderService>();
  // The service stays in the world after its window closes, so finding it is not enough.
  return service && service->window;
}

// On failure returns null with the reason in `error`, and the world is not yet tied to anything.
std::unique_ptr<GameWindow> GameWindow::Open(World& world, const WindowOptions& options,
                                             std::string& error) {
  if (!DisplayAvailable()) {
    error = "there is no display (DISPLAY and WAYLAND_DISPLAY are not set)";
    return nullptr;
  }
  // The service has room for one window, so a second would take the first one's place.
  if (world.FindLocal<RenderService>() && world.FindLocal<RenderService>()->window) {
    error = "this world already has a window";
    return nullptr;
  }
  // Touches are ours to handle; SDL should not turn them into mouse events or the reverse.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = Cat("the video system does not start: ", SDL_GetError());
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->world = &world;
  // SDL reads these when the window and context are created, so they have to be set before both.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                 (options.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN) |
                 (options.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  impl->window =
      SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                       std::max(1, options.width), std::max(1, options.height), flags);
  if (!impl->window) {
    error = Cat("the window cannot be opened: ", SDL_GetError());
    return nullptr;
  }
  impl->context = SDL_GL_CreateContext(impl->window);
  if (!impl->context) {
    error = Cat("no OpenGL 3.3 core context: ", SDL_GetError());
    return nullptr;
  }
  SDL_GL_MakeCurrent(impl->window, impl->context);
  SDL_GL_SetSwapInterval(options.vsync ? 1 : 0);
  GLint major = 0, minor = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  // Checks what the driver really gave: 3.3 counts as 33 and passes, 3.2 as 32 and fails.
  if (major * 10 + minor < 33) {
    error = Cat("OpenGL ", major, ".", minor, " is older than 3.3");
    return nullptr;
  }
  // Both need the context made current above.
  if (!impl->renderer.Init(error) || !impl->presenter.Init(error)) return nullptr;
  SDL_StartTextInput();
  // Sets the size once by hand, so the first frame does not depend on a resize event.
  impl->UpdateSize();

  world.Local<Input>();
  // Comes after the last possible failure, so the service never keeps a pointer to an Impl that
  // was dropped. Moving the unique_ptr below leaves the Impl at the same address.
  world.Local<RenderService>().window = impl.get();
  world.Local<GuiContext>();
  world.SetGuiEnabled(true);
  return std::unique_ptr<GameWindow>(new GameWindow(std::move(impl)));
}

GameWindow::GameWindow(std::unique_ptr<Impl> i) : impl(std::move(i)) {}

// This body runs before `impl` is destroyed, so the world is detached while the window still
// exists. Relative mouse mode is ended only if this window had turned it on.
GameWindow::~GameWindow() {
  if (auto* service = impl->world->FindLocal<RenderService>()) service->window = nullptr;
  impl->world->SetGuiEnabled(false);
  SDL_StopTextInput();
  if (impl->appliedLock) SDL_SetRelativeMouseMode(SDL_FALSE);
}

void GameWindow::Present() {
  impl->Present();
}

bool GameWindow::QuitRequested() const {
  return impl->quit;
}

// Raises the same flag as the close button, so the owner handles both in one way.
void GameWindow::RequestQuit() {
  impl->quit = true;
}

// Takes effect in the next Present(); until then LastCapture() still holds the previous picture.
void GameWindow::CaptureNextFrame() {
  impl->captureNext = true;
}

const Pixels& GameWindow::LastCapture() const {
  return impl->capture;
}

// In drawable pixels, which can be more than the points asked for in the options.
int GameWindow::Width() const {
  return impl->width;
}

int GameWindow::Height() const {
  return impl->height;
}

int GameWindow::LastDrawCalls() const {
  return impl->renderer.LastStats().drawCalls;
}

int64_t GameWindow::LastTriangles() const {
  return impl->renderer.LastStats().triangles;
}

int GameWindow::LastInstances() const {
  return impl->renderer.LastStats().instances;
}

double GameWindow::LastPlanMs() const {
  return impl->renderer.LastStats().planMs;
}

double GameWindow::LastDrawMs() const {
  return impl->renderer.LastStats().drawMs;
}

std::string GameWindow::RendererName() const {
  // The name can only be read with a current context. If the driver gives none, "unknown" is
  // returned.
  SDL_GL_MakeCurrent(impl->window, impl->context);
  const GLubyte* name = glGetString(GL_RENDERER);
  return name ? reinterpret_cast<const char*>(name) : "unknown";
}

}  // namespace kelto
