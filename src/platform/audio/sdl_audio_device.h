#pragma once
// The sound card through SDL2's audio queue. Opened by the windowed client only; headless runs
// keep the silent device.
#include <memory>
#include <string>

#include "platform/audio/audio.h"

namespace kelto {

// Null (with a reason) when there is no usable audio output.
std::unique_ptr<AudioDevice> OpenSdlAudioDevice(std::string& error);

}  // namespace kelto
