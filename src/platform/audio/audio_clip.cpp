/*
 * Turns sound files into float samples and keeps the results by name. A lookup tries the clips
 * already held, then the names that failed before, then the disk, where the extension picks the
 * WAV decoder or the generator for JSON descriptions. Both report a problem as text, which the
 * lookup logs once per name and the directory check collects for its caller. They fill in the
 * rate, channels and samples after their checks have passed, so a refused file leaves those fields
 * as they were.
 */
#include "platform/audio/audio_clip.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/engine/log.h"
#include "platform/engine/strings.h"

namespace kelto {

namespace fs = std::filesystem;

namespace {

constexpr int kGeneratedRate = 44100;
constexpr float kLongestClipSeconds = 600;  // a file longer than this is refused
constexpr float kLongestGeneratedSeconds = 30;

// Assembled byte by byte, so it works at unaligned addresses and gives the same value on any host
// byte order.
uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p) {
  return uint16_t(p[0] | p[1] << 8);
}

}  // namespace

// Walks the chunks first, noting the format and where the samples lie, and judges them afterwards,
// so the two chunks may come in either order. If one is repeated, the last counts.
bool DecodeWav(std::span<const uint8_t> bytes, AudioClip& clip, std::string& error) {
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
      std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    error = "not a RIFF WAVE file";
    return false;
  }
  uint16_t format = 0, channels = 0, bits = 0, blockAlign = 0;
  uint32_t rate = 0;
  bool haveFormat = false;
  const uint8_t* data = nullptr;
  std::size_t dataSize = 0;
  std::size_t at = 12;
  while (at + 8 <= bytes.size()) {
    const uint8_t* chunk = bytes.data() + at;
    uint32_t size = Le32(chunk + 4);
    std::size_t body = at + 8;
    // The loop condition keeps body within the file, so the subtraction cannot wrap, whereas
    // adding size to body could where size_t is 32 bits.
    if (size > bytes.size() - body) {
      if (std::memcmp(chunk, "data", 4) == 0) {
        error = "the data chunk runs past the end of the file";
        return false;
      }
      break;  // a truncated trailing chunk we do not need
    }
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (size < 16) {
        error = "the format chunk is too short";
        return false;
      }
      const uint8_t* f = bytes.data() + body;
      format = Le16(f);
      channels = Le16(f + 2);
      rate = Le32(f + 4);
      blockAlign = Le16(f + 12);
      bits = Le16(f + 14);
      // WAVE_FORMAT_EXTENSIBLE keeps the real format in its sub-format GUID.
      if (format == 0xFFFE) {
        if (size < 40) {
          error = "the extensible format chunk is too short";
          return false;
        }
        // The GUID starts at byte 24 of the chunk, and its first two bytes carry the ordinary
        // format code.
        format = Le16(f + 24);
      }
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      data = bytes.data() + body;
      dataSize = size;
    }
    // Chunks are padded to an even length: a body of 5 bytes is followed by one pad byte, so the
    // next header is 6 bytes on.
    at = body + size + (size & 1);
  }
  if (!haveFormat) {
    error = "no format chunk";
    return false;
  }
  if (!data) {
    error = "no data chunk";
    return false;
  }
  bool isFloat = format == 3;
  if (format != 1 && !isFloat) {
    error = Cat("compressed sample format ", format, " (only PCM and 32-bit float)");
    return false;
  }
  if (channels < 1 || channels > 2) {
    error = Cat(channels, " channels (only mono and stereo)");
    return false;
  }
  if (rate < 8000 || rate > 192000) {
    error = Cat("sample rate ", rate, " (8000 to 192000)");
    return false;
  }
  if (isFloat ? bits != 32 : (bits != 8 && bits != 16 && bits != 24 && bits != 32)) {
    error = Cat(bits, "-bit samples are not supported");
    return false;
  }
  std::size_t sampleBytes = bits / 8;
  // A match proves the block size is not zero before it divides below, and that samples are
  // tightly packed: 16-bit stereo must give 4.
  if (blockAlign != channels * sampleBytes) {
    error = Cat("block size ", blockAlign, " does not match ", channels, " channels of ", bits,
                " bits");
    return false;
  }
  // Division drops an incomplete last frame: 10 bytes in blocks of 4 make 2 frames. The length
  // limit is then checked before memory is reserved.
  std::size_t frames = dataSize / blockAlign;
  if (double(frames) > double(rate) * kLongestClipSeconds) {
    error = Cat("longer than ", kLongestClipSeconds, " seconds");
    return false;
  }
  clip.sampleRate = int(rate);
  clip.channels = channels;
  clip.samples.resize(frames * channels);
  for (std::size_t i = 0; i < clip.samples.size(); ++i) {
    const uint8_t* s = data + i * sampleBytes;
    float v;
    if (isFloat) {
      uint32_t u = Le32(s);
      std::memcpy(&v, &u, 4);
      // Clamping would let a NaN through, so non-finite values become silence first.
      if (!std::isfinite(v)) v = 0;
      v = std::clamp(v, -1.0f, 1.0f);
    } else if (bits == 8) {
      // 8-bit WAVE samples are unsigned with silence at 128: 0 becomes -1 and 255 about 0.992.
      v = (float(s[0]) - 128.0f) / 128.0f;
    } else if (bits == 16) {
      v = float(int16_t(Le16(s))) / 32768.0f;
    } else if (bits == 24) {
      // The three bytes go to the top of the word so that shifting back down copies the sign: FF
      // FF FF becomes -1, not 16777215.
      int32_t x = int32_t(uint32_t(s[0]) << 8 | uint32_t(s[1]) << 16 | uint32_t(s[2]) << 24) >> 8;
      v = float(x) / 8388608.0f;
    } else {
      v = float(double(int32_t(Le32(s))) / 2147483648.0);
    }
    clip.samples[i] = v;
  }
  return true;
}

namespace {

// Reads members with defaults and limits. After a failure it hands back the fallback so reading
// can go on, and it keeps just the first message; callers must test ok before using what they
// read.
struct DescriptionReader {
  const Value& root;
  std::string& error;
  bool ok = true;

  float Number(std::string_view key, float fallback, float min, float max) {
    const Value* v = root.Find(key);
    if (!v) return fallback;
    if (!v->IsNumber() || v->AsNumber() < min || v->AsNumber() > max) {
      Fail(Cat("\"", key, "\" must be a number from ", min, " to ", max));
      return fallback;
    }
    return float(v->AsNumber());
  }
  std::string Text(std::string_view key, std::string_view fallback) {
    const Value* v = root.Find(key);
    if (!v) return std::string(fallback);
    if (!v->IsString()) {
      Fail(Cat("\"", key, "\" must be a string"));
      return std::string(fallback);
    }
    return v->AsString();
  }
  void Fail(std::string message) {
    if (ok) error = std::move(message);
    ok = false;
  }
};

// Attack ramp up, release ramp down, in seconds.
float Envelope(float t, float duration, float attack, float release) {
  // Where attack and release overlap, the lower ramp wins. With duration 0.2 and release 0.05, t =
  // 0.175 gives 0.5. A ramp of 0 seconds is skipped, which also avoids dividing by zero.
  float e = 1;
  if (attack > 0 && t < attack) e = t / attack;
  if (release > 0 && t > duration - release)
    e = std::min(e, std::max(0.0f, (duration - t) / release));
  return e;
}

}  // namespace

// Reads the shared members, then those of the chosen kind, and synthesises once they are valid. A
// known member that the kind does not use is accepted and ignored.
bool GenerateClip(const Value& description, AudioClip& clip, std::string& error) {
  if (!description.IsObject()) {
    error = "expected an object describing the sound";
    return false;
  }
  DescriptionReader r{description, error};
  // A misspelt member is refused here; otherwise its default would be used without a word.
  for (auto& [key, value] : description.Members()) {
    static constexpr std::string_view known[] = {
        "kind",   "waveform", "frequency", "endFrequency", "duration", "volume",
        "attack", "release",  "color",     "decay",        "lowpass",  "seed"};
    if (std::find(std::begin(known), std::end(known), key) == std::end(known))
      r.Fail(Cat("unknown member \"", key, "\""));
  }
  std::string kind = r.Text("kind", "");
  float duration = r.Number("duration", 0.2f, 0.001f, kLongestGeneratedSeconds);
  float volume = r.Number("volume", 0.5f, 0, 1);
  float attack = r.Number("attack", 0.005f, 0, kLongestGeneratedSeconds);
  // 0.2 seconds gives 8820 frames. The lower limit of 0.001 still gives 44, so a generated clip is
  // not empty.
  std::size_t frames = std::size_t(duration * float(kGeneratedRate));
  std::vector<float> samples(frames);
  if (kind == "tone") {
    std::string waveform = r.Text("waveform", "sine");
    float frequency = r.Number("frequency", 440, 1, 20000);
    // The end defaults to the start frequency, which makes the sweep below constant.
    float endFrequency = r.Number("endFrequency", frequency, 1, 20000);
    float release = r.Number("release", 0.05f, 0, kLongestGeneratedSeconds);
    if (waveform != "sine" && waveform != "square" && waveform != "saw" && waveform != "triangle")
      r.Fail(Cat("unknown waveform \"", waveform, "\" (sine, square, saw or triangle)"));
    if (!r.ok) return false;
    double phase = 0;
    for (std::size_t i = 0; i < frames; ++i) {
      float t = float(i) / float(kGeneratedRate);
      float f = frequency + (endFrequency - frequency) * (t / duration);
      float p = float(phase - std::floor(phase));
      float v;
      // p is the fraction of the cycle done. At p = 0.25 the sine and square are at 1, the saw at
      // -0.5 and the triangle at 0.
      if (waveform == "sine")
        v = std::sin(p * 6.28318530718f);
      else if (waveform == "square")
        v = p < 0.5f ? 1.0f : -1.0f;
      else if (waveform == "saw")
        v = 2 * p - 1;
      else
        v = 1 - 4 * std::abs(p - 0.5f);
      samples[i] = v * volume * Envelope(t, duration, attack, release);
      // Phase is summed in cycles per sample rather than computed from t, so a sweep changes pitch
      // without jumps in the wave.
      phase += double(f) / kGeneratedRate;
    }
  } else if (kind == "noise") {
    std::string color = r.Text("color", "white");
    float decay = r.Number("decay", 0, 0, 1000);
    float lowpass = r.Number("lowpass", 0, 0, 20000);
    float seed = r.Number("seed", 1, 0, 4294967295.0f);
    if (color != "white" && color != "brown")
      r.Fail(Cat("unknown color \"", color, "\" (white or brown)"));
    if (!r.ok) return false;
    // xorshift32: the same noise on every machine and standard library.
    uint32_t state = std::max<uint32_t>(1, uint32_t(seed));
    // Scales the state to the range -1 to 1. A state of zero would stay zero under these shifts,
    // hence the minimum of 1 above; seeds 0 and 1 therefore give the same noise.
    auto uniform = [&state] {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      return float(state) / 2147483648.0f - 1.0f;
    };
    float brown = 0, filtered = 0;
    // One-pole low-pass: y += a (x - y) with a from the cut-off frequency.
    float a = lowpass > 0 ? 1 - std::exp(-6.28318530718f * lowpass / kGeneratedRate) : 1.0f;
    // Starts just above zero so that the division by the peak is defined even if the samples were
    // silent.
    float peak = 1e-6f;
    for (std::size_t i = 0; i < frames; ++i) {
      float x = uniform();
      if (color == "brown") {
        // Brown noise is a running sum of small white steps; the clamp stops it wandering out of
        // range.
        brown = std::clamp(brown + x * 0.05f, -1.0f, 1.0f);
        x = brown;
      }
      // At a cut-off of 3000 Hz a is about 0.35, so the output closes about a third of the gap per
      // sample. With lowpass 0 it is 1 and x passes unchanged.
      filtered += a * (x - filtered);
      samples[i] = filtered;
      peak = std::max(peak, std::abs(filtered));
    }
    // A second pass is needed because the peak is known once the first has finished.
    for (std::size_t i = 0; i < frames; ++i) {
      float t = float(i) / float(kGeneratedRate);
      // With decay 30 the sound is down to about 0.05 of its level after 0.1 seconds.
      float fall = decay > 0 ? std::exp(-decay * t) : 1.0f;
      // Normalised so `volume` is the loudest sample whatever the filter took away.
      samples[i] = samples[i] / peak * volume * fall * Envelope(t, duration, attack, 0);
    }
  } else {
    r.Fail(kind.empty() ? std::string("\"kind\" is missing (tone or noise)")
                        : Cat("unknown kind \"", kind, "\" (tone or noise)"));
    return false;
  }
  if (!r.ok) return false;
  clip.sampleRate = kGeneratedRate;
  clip.channels = 1;
  clip.samples = std::move(samples);
  return true;
}

// --- ClipLibrary ---

ClipLibrary& ClipLibrary::Global() {
  static ClipLibrary library;
  return library;
}

void ClipLibrary::Add(std::string name, std::shared_ptr<const AudioClip> clip) {
  // Forgets an earlier failure, so a name is not listed as both failed and present. This must come
  // before name is moved from.
  failed.erase(name);
  clips[std::move(name)] = std::move(clip);
}

namespace {

bool ReadBytes(const fs::path& path, std::vector<uint8_t>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// Loads one sound file by its extension.
bool LoadFile(const fs::path& file, AudioClip& clip, std::string& error) {
  std::vector<uint8_t> bytes;
  if (!ReadBytes(file, bytes)) {
    error = "cannot be read";
    return false;
  }
  // The match is exact, so an extension in capitals is refused.
  std::string ext = file.extension().string();
  if (ext == ".wav") return DecodeWav(bytes, clip, error);
  if (ext == ".json") {
    Value description;
    std::string parseError;
    if (!ParseJson(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                   description, parseError)) {
      error = parseError;
      return false;
    }
    return GenerateClip(description, clip, error);
  }
  error = "is neither a .wav file nor a .json sound description";
  return false;
}

}  // namespace

std::shared_ptr<const AudioClip> ClipLibrary::Get(std::string_view name,
                                                  const fs::path& contentDirectory) {
  if (name.empty()) return nullptr;
  // Clips are keyed by name alone: once one is held, the content directory passed in no longer
  // matters.
  if (auto it = clips.find(name); it != clips.end()) return it->second;
  // A failed name is not tried again, even if its file appears later, until a clip is added under
  // it in code.
  if (failed.count(name)) return nullptr;
  auto fail = [&](std::string message) {
    failed[std::string(name)] = true;
    Log::Warning(Cat("[Audio] Sound \"", name, "\" ", message));
    return nullptr;
  };
  // The name is joined to a path below, and "a/b" would reach into a subfolder.
  if (name.find("..") != std::string_view::npos || name.find('/') != std::string_view::npos)
    return fail("is not a plain asset name.");
  fs::path folder = contentDirectory / "assets" / "sound";
  // The .wav file is preferred. If it exists but cannot be decoded the lookup fails there, without
  // trying the .json file.
  for (const char* ext : {".wav", ".json"}) {
    fs::path file = folder / (std::string(name) + ext);
    std::error_code ec;
    if (!fs::exists(file, ec)) continue;
    auto clip = std::make_shared<AudioClip>();
    clip->name = std::string(name);
    std::string error;
    if (!LoadFile(file, *clip, error))
      return fail(Cat("(", file.filename().string(), "): ", error));
    clips[std::string(name)] = clip;
    return clip;
  }
  return fail(Cat("is not in ", folder.string(), " (as .wav or .json)."));
}

// Decodes the files into throwaway clips, leaving the shared library untouched. A missing sound
// folder is not an error.
void ClipLibrary::CheckDirectory(const fs::path& contentDirectory,
                                 std::vector<std::string>& errors) {
  fs::path folder = contentDirectory / "assets" / "sound";
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return;
  std::vector<fs::path> files;
  for (auto& entry : fs::directory_iterator(folder, ec))
    if (entry.is_regular_file()) files.push_back(entry.path());
  // Directory order is unspecified; sorting keeps the messages in the same order from run to run.
  std::sort(files.begin(), files.end());
  for (auto& file : files) {
    AudioClip clip;
    std::string error;
    if (!LoadFile(file, clip, error))
      errors.push_back(Cat("assets/sound/", file.filename().string(), ": ", error));
  }
}

}  // namespace kelto
