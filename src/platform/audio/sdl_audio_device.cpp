#include "platform/audio/sdl_audio_device.h"

#include <SDL.h>

#include <algorithm>

namespace kelto {

namespace {

// Keeps about 50 ms of sound queued ahead of the card: enough to ride out a slow frame, short
// enough that a shot is heard with it.
constexpr float kQueuedSeconds = 0.05f;

class SdlAudioDevice final : public AudioDevice {
 public:
  SdlAudioDevice(SDL_AudioDeviceID id, int rate) : id(id), rate(rate) {}
  ~SdlAudioDevice() override {
    SDL_CloseAudioDevice(id);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  int SampleRate() const override { return rate; }
  int FramesWanted(float) override {
    int queued = int(SDL_GetQueuedAudioSize(id) / (2 * sizeof(float)));
    return std::max(0, int(float(rate) * kQueuedSeconds) - queued);
  }
  bool Mixes() const override { return true; }
  void Submit(const float* stereo, int frames) override {
    SDL_QueueAudio(id, stereo, Uint32(frames) * 2 * sizeof(float));
  }

 private:
  SDL_AudioDeviceID id;
  int rate;
};

}  // namespace

std::unique_ptr<AudioDevice> OpenSdlAudioDevice(std::string& error) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = SDL_GetError();
    return nullptr;
  }
  SDL_AudioSpec want{};
  want.freq = 44100;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 512;
  SDL_AudioSpec have{};
  SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (id == 0) {
    error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  SDL_PauseAudioDevice(id, 0);
  return std::make_unique<SdlAudioDevice>(id, have.freq);
}

}  // namespace kelto
