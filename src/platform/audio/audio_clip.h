#pragma once
// Sound clips: decoded samples in memory, shared by every source that plays them.
//
// A clip named NAME is content/assets/sound/NAME.wav (RIFF WAVE: 8, 16, 24 or 32-bit integer PCM
// or 32-bit float, mono or stereo), or content/assets/sound/NAME.json describing a generated
// sound, so default content needs no recorded files:
//   {"kind": "tone", "waveform": "sine" | "square" | "saw" | "triangle", "frequency": 440,
//    "endFrequency": 220 (a sweep; default: no sweep), "duration": 0.2, "volume": 0.5,
//    "attack": 0.005, "release": 0.05}
//   {"kind": "noise", "color": "white" | "brown", "duration": 0.15, "volume": 0.8,
//    "attack": 0.001, "decay": 30 (exponential fall per second; 0: none), "lowpass": 3000 (Hz;
//    0: none), "seed": 1}
// Generated clips are mono at 44,100 samples a second and the same on every run.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/value.h"

namespace kelto {

struct AudioClip {
  std::string name;
  int sampleRate = 44100;
  int channels = 1;
  std::vector<float> samples;  // interleaved, -1..1

  std::size_t Frames() const { return channels > 0 ? samples.size() / std::size_t(channels) : 0; }
  float Length() const { return sampleRate > 0 ? float(Frames()) / float(sampleRate) : 0.0f; }
};

// False with a message for anything that is not a WAVE file this decoder takes.
bool DecodeWav(std::span<const uint8_t> bytes, AudioClip& clip, std::string& error);
// False with a message naming the offending member.
bool GenerateClip(const Value& description, AudioClip& clip, std::string& error);

// Clips by name, loaded once per process and shared.
class ClipLibrary {
 public:
  static ClipLibrary& Global();
  // The clip, or null after reporting why (once per name).
  std::shared_ptr<const AudioClip> Get(std::string_view name,
                                       const std::filesystem::path& contentDirectory);
  // Registers a clip made in code (tests, tools); it wins over files of the same name.
  void Add(std::string name, std::shared_ptr<const AudioClip> clip);
  // Checks every file under content/assets/sound (the validator's check).
  static void CheckDirectory(const std::filesystem::path& contentDirectory,
                             std::vector<std::string>& errors);

 private:
  std::map<std::string, std::shared_ptr<const AudioClip>, std::less<>> clips;
  std::map<std::string, bool, std::less<>> failed;
};

}  // namespace kelto
