#pragma once
// What the window tests that take pictures share: a hidden window without vsync, the folder the
// pictures go to (KELTO_LOOK_DIR when set, else the test's own default) and a colour in words.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/content.h"
#include "platform/engine/strings.h"
#include "platform/engine/world.h"
#include "platform/render/pixels.h"
#include "platform/render/window.h"

namespace kelto::testing {

// A window on `world` that draws without showing itself, as fast as the frames come.
inline std::unique_ptr<GameWindow> OpenHiddenWindow(World& world, std::string& error,
                                                    int width = 1280, int height = 720) {
  WindowOptions options;
  options.vsync = false;
  options.hidden = true;
  options.width = width;
  options.height = height;
  return GameWindow::Open(world, options, error);
}

// A world on the game's own content, current for the test (`scope`), with a hidden window.
inline ::testing::AssertionResult OpenGameWorld(std::unique_ptr<World>& world,
                                                std::unique_ptr<World::Scope>& scope,
                                                std::unique_ptr<GameWindow>& window,
                                                int width = 1280, int height = 720) {
  std::vector<std::string> errors;
  world = std::make_unique<World>(ContentLibrary::Load(ContentLibrary::DefaultDirectory(), errors));
  if (!errors.empty()) return ::testing::AssertionFailure() << errors.front();
  scope = std::make_unique<World::Scope>(*world);
  std::string error;
  window = OpenHiddenWindow(*world, error, width, height);
  if (!window) return ::testing::AssertionFailure() << error;
  return ::testing::AssertionSuccess();
}

// Saves `pixels` as NAME.png among the test's artefacts and returns them.
inline const Pixels& SaveLook(const Pixels& pixels, const std::string& name,
                              const char* defaultDir) {
  const char* dir = std::getenv("KELTO_LOOK_DIR");
  std::filesystem::path folder = dir && *dir ? dir : defaultDir;
  std::filesystem::create_directories(folder);
  std::string error;
  EXPECT_TRUE(WritePng(folder / (name + ".png"), pixels, error)) << error;
  return pixels;
}

// Draws three frames of `world` at 60 a second (the first ones upload meshes and settle the
// GUI), keeps the last and saves it as NAME.png among the test's artefacts.
inline const Pixels& ShootLook(World& world, GameWindow& window, const std::string& name,
                               const char* defaultDir) {
  for (int i = 0; i < 2; ++i) {
    world.Frame(1.0f / 60);
    window.Present();
  }
  window.CaptureNextFrame();
  world.Frame(1.0f / 60);
  window.Present();
  return SaveLook(window.LastCapture(), name, defaultDir);
}

// "r g b" in 0..255, for failure messages.
inline std::string Describe(const Color& c) {
  return Cat(int(c.r * 255), " ", int(c.g * 255), " ", int(c.b * 255));
}

}  // namespace kelto::testing
