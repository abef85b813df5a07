#pragma once
// The clock of one world. Frame time is scaled by `timeScale`; unscaled values ignore it.
// The frame loop fills these at the start of every frame; everything else reads them.
#include <cstdint>

namespace kelto {

struct Time {
  double time = 0;          // scaled game time since the world started, seconds
  double unscaledTime = 0;  // real (or simulated) time since the world started
  float deltaTime = 0;      // scaled duration of this frame, seconds
  float unscaledDeltaTime = 0;
  float fixedDeltaTime = 0.02f;          // the physics step: 50 steps a second
  double fixedTime = 0;                  // game time of the current or last fixed step
  float maximumDeltaTime = 1.0f / 3.0f;  // a longer frame is cut to this (at most ~17 fixed steps)
  // Fixed steps one frame may run: what 0.25 s of game time needs at the smallest step level data
  // may set (0.001 s). A frame that needs more runs these, drops the rest of its time and the
  // world falls behind, instead of freezing on a step far too small for it.
  int maximumFixedSteps = 250;
  float timeScale = 1;
  int64_t frameCount = 0;
  int targetFrameRate = -1;  // -1: as fast as the loop goes (headless) or vsync (windowed)
  double levelLoadTime = 0;  // `time` when the last scene finished loading
  bool inFixedStep = false;

  double TimeSinceLevelLoad() const { return time - levelLoadTime; }
};

}  // namespace kelto
