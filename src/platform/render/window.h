#pragma once
// The game window: an SDL2 window with an OpenGL 3.3 core context, attached to one world.
//
// While a window is attached, the world's frame pumps the window's events into Input (step 2),
// draws every camera in its Render step (step 9), and runs the immediate-mode GUI pass right
// after. Present() — called by the loop after World::Frame — draws the widget canvases and the
// GUI pass's draw list over the cameras with Dear ImGui, takes a requested screenshot, and
// shows the frame. So the GUI pass never straddles frames: its controls record what to draw
// during the frame, and the window draws it all at once when presenting.
//
// The window also keeps Screen (platform/engine/screen.h) at the size of its drawable area and
// applies Input's pointer-lock and visibility requests.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/render/pixels.h"

namespace kelto {

class World;

struct WindowOptions {
  int width = 1280;
  int height = 720;
  bool fullscreen = false;
  bool vsync = true;
  bool hidden = false;  // tests and benchmarks may draw without showing the window
  std::string title = "Kelto";
};

class GameWindow {
 public:
  // Null with a reason when no window can be opened (no display, no OpenGL 3.3). Without a
  // display (no DISPLAY or WAYLAND_DISPLAY) it does not try, unless SDL_VIDEODRIVER names a
  // driver explicitly.
  static std::unique_ptr<GameWindow> Open(World& world, const WindowOptions& options,
                                          std::string& error);
  // True when this process could open a window (a display is set up).
  static bool DisplayAvailable();
  // True while a window draws `world`'s cameras (false for a headless world).
  static bool DrawsWorld(World& world);
  ~GameWindow();
  GameWindow(const GameWindow&) = delete;
  GameWindow& operator=(const GameWindow&) = delete;

  // Draws the widgets and the GUI pass over the frame and shows it.
  void Present();
  // The window was closed (or RequestQuit was called).
  bool QuitRequested() const;
  void RequestQuit();
  // The next Present keeps a copy of the finished frame.
  void CaptureNextFrame();
  // The last captured frame (empty before one was captured).
  const Pixels& LastCapture() const;
  // Drawable size in pixels.
  int Width() const;
  int Height() const;
  // Draw calls and mesh triangles of the last frame's cameras.
  int LastDrawCalls() const;
  int64_t LastTriangles() const;
  int LastInstances() const;  // mesh copies drawn (each costs the vertex stage a pass)
  // CPU time of the last frame's cameras on the calling thread (milliseconds): planning what
  // they see, and issuing the draws (GpuRenderer::Stats).
  double LastPlanMs() const;
  double LastDrawMs() const;
  std::string RendererName() const;

  struct Impl;

 private:
  explicit GameWindow(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl;
};

}  // namespace kelto
