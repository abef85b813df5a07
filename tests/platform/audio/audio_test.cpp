/*
 * Exercises audio from raw bytes to mixed stereo: WAV decoding, clips generated from JSON
 * descriptions, playback by sources in a world, and gain over distance. Decoder input is built in
 * memory by a helper, so a test can pick format, channels, rate, sample width and block size,
 * valid or not. Playback tests share a fixture that registers one short constant clip in the
 * global library and configures sources before activating them; stepping the world by a fixed time
 * then moves playback on. Where mixed samples matter, a device that appends them to a vector is
 * installed before the step.
 */
#include "platform/audio/audio.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "platform/audio/audio_clip.h"
#include "platform/engine/content.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/world.h"
#include "support/level_json.h"

namespace kelto {
namespace {

using testing::Json;

// A RIFF WAVE file in memory.
std::vector<uint8_t> Wav(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits,
                         const std::vector<uint8_t>& data, uint16_t blockAlign = 0) {
  // The layout is a 12-byte RIFF header, a 24-byte format chunk and an 8-byte data header, so
  // samples start at byte 44. Tests below cut and patch the result at such offsets, so adding or
  // moving a chunk here changes what they damage. No pad byte follows data of odd length.
  std::vector<uint8_t> out;
  // Numbers go out lowest byte first, as RIFF requires, whatever the host's byte order: 22050 is
  // 0x5622 and becomes 22 56 00 00.
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
  };
  auto u16 = [&](uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
  };
  auto tag = [&](const char* t) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(t[i]));
  };
  // Zero asks for the block size to be derived: 2 channels of 16 bits give 2 * 16 / 8 = 4. The
  // division truncates, so 12-bit mono would give 1, which is why that case passes 2 itself.
  if (!blockAlign) blockAlign = uint16_t(channels * bits / 8);
  tag("RIFF");
  // Counts what follows this field: 4 for the WAVE tag, 8 + 16 for the format chunk, 8 for the
  // data header, then the samples. Six data bytes give 42, in a file of 50.
  u32(uint32_t(4 + 8 + 16 + 8 + data.size()));
  tag("WAVE");
  tag("fmt ");
  u32(16);
  u16(format);
  u16(channels);
  u32(rate);
  u32(rate * blockAlign);
  u16(blockAlign);
  u16(bits);
  tag("data");
  u32(uint32_t(data.size()));
  for (uint8_t b : data) out.push_back(b);
  return out;
}

// Lays samples out lowest byte first. The cast to uint16_t splits a negative value by its bit
// pattern: -2 is 0xFFFE and becomes FE FF.
std::vector<uint8_t> Int16(std::initializer_list<int16_t> values) {
  std::vector<uint8_t> out;
  for (int16_t v : values) {
    out.push_back(uint8_t(uint16_t(v)));
    out.push_back(uint8_t(uint16_t(v) >> 8));
  }
  return out;
}

TEST(WavTest, DecodesEverySampleFormat) {
  AudioClip clip;
  std::string error;
  ASSERT_TRUE(DecodeWav(Wav(1, 1, 22050, 16, Int16({0, 16384, -32768, 32767})), clip, error))
      << error;
  EXPECT_EQ(clip.sampleRate, 22050);
  EXPECT_EQ(clip.channels, 1);
  // 16-bit samples are scaled by 1 / 32768, so -32768 reaches exactly -1 while 32767 stays just
  // below 1.
  EXPECT_THAT(clip.samples, ::testing::ElementsAre(0.0f, 0.5f, -1.0f, 32767.0f / 32768));

  // 8-bit samples are unsigned with silence at 128: 255 gives (255 - 128) / 128 and 0 gives -1.
  // The clip still holds the previous result, so decoding has to replace its samples, not append
  // to them.
  ASSERT_TRUE(DecodeWav(Wav(1, 2, 8000, 8, {128, 255, 0, 128}), clip, error)) << error;
  EXPECT_EQ(clip.Frames(), 2u);
  EXPECT_THAT(clip.samples, ::testing::ElementsAre(0.0f, 127.0f / 128, -1.0f, 0.0f));

  std::vector<uint8_t> floats(8);
  float values[2] = {0.25f, -2.0f};  // out of range is clamped
  std::memcpy(floats.data(), values, 8);
  ASSERT_TRUE(DecodeWav(Wav(3, 1, 44100, 32, floats), clip, error)) << error;
  EXPECT_THAT(clip.samples, ::testing::ElementsAre(0.25f, -1.0f));

  // Lowest byte first, the value is 0xC00000, which is -4194304 once sign-extended from 24 bits;
  // divided by 8388608 that is -0.5.
  ASSERT_TRUE(DecodeWav(Wav(1, 1, 44100, 24, {0x00, 0x00, 0xC0}), clip, error)) << error;
  EXPECT_THAT(clip.samples, ::testing::ElementsAre(-0.5f));
}

TEST(WavTest, RefusesWhatItCannotPlay) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* error;
  };
  std::vector<uint8_t> good = Wav(1, 1, 44100, 16, Int16({1, 2, 3}));
  // The data chunk still declares six bytes, but only three of them remain.
  std::vector<uint8_t> truncated(good.begin(), good.end() - 3);
  // The first 36 bytes hold the RIFF header and the whole format chunk, and end just before the
  // data tag.
  std::vector<uint8_t> noData(good.begin(), good.begin() + 36);
  std::vector<uint8_t> noFormat = good;
  // Byte 12 is where the format chunk's tag begins. Its size stays valid, so the decoder meets a
  // well-formed chunk of an unknown kind.
  std::memcpy(noFormat.data() + 12, "junk", 4);
  const Case cases[] = {
      {"empty", {}, "not a RIFF WAVE file"},
      {"text", std::vector<uint8_t>(40, 'x'), "not a RIFF WAVE file"},
      {"truncated data", truncated, "the data chunk runs past the end"},
      {"no data", noData, "no data chunk"},
      {"no format", noFormat, "no format chunk"},
      {"ADPCM", Wav(2, 1, 44100, 4, {1, 2}), "compressed sample format 2"},
      {"surround", Wav(1, 6, 44100, 16, Int16({1, 2, 3, 4, 5, 6})), "6 channels"},
      {"12-bit", Wav(1, 1, 44100, 12, {1, 2}, 2), "12-bit samples"},
      {"slow", Wav(1, 1, 100, 16, Int16({1})), "sample rate 100"},
      {"bad block", Wav(1, 2, 44100, 16, Int16({1, 2}), 3), "block size 3"},
  };
  for (const Case& c : cases) {
    AudioClip clip;
    std::string error;
    EXPECT_FALSE(DecodeWav(c.bytes, clip, error)) << c.name;
    EXPECT_THAT(error, ::testing::HasSubstr(c.error)) << c.name;
  }
}

TEST(WavTest, DamagedFilesNeverCrashTheDecoder) {
  std::vector<uint8_t> good = Wav(1, 2, 44100, 16, Int16({1, -2, 300, -400, 5000, 6000}));
  // The fixed seed damages the same bytes on each run, so a failing round can be reproduced.
  std::mt19937 random(7);
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> bytes = good;
    int flips = 1 + int(random() % 6);
    // Any byte can be hit, header included. A new value may equal the old one, so a round can
    // leave the file valid, and both outcomes are handled below.
    for (int i = 0; i < flips; ++i) bytes[random() % bytes.size()] = uint8_t(random());
    // About one round in four is also cut short, by at least one byte and possibly down to
    // nothing.
    if (random() % 4 == 0) bytes.resize(random() % bytes.size());
    AudioClip clip;
    std::string error;
    if (DecodeWav(bytes, clip, error)) {
      // None of the sample formats accepted above takes less than a byte per sample, so a larger
      // count would mean samples that the file does not hold.
      EXPECT_LE(clip.samples.size(), bytes.size());
      // Written as a test for being inside the range, so that NaN fails too: each comparison with
      // NaN is false.
      for (float s : clip.samples) ASSERT_TRUE(s >= -1 && s <= 1);
    } else {
      EXPECT_FALSE(error.empty());
    }
  }
}

TEST(GeneratedClipTest, ToneHasItsPitchLengthAndLoudness) {
  AudioClip clip;
  std::string error;
  ASSERT_TRUE(GenerateClip(
      Json(
          R"({"kind": "tone", "frequency": 440, "duration": 0.5, "volume": 0.4, "attack": 0, "release": 0})"),
      clip, error))
      << error;
  EXPECT_NEAR(clip.Length(), 0.5f, 1e-3f);
  // Counts steps from negative to non-negative, one per cycle. A clip that starts at zero has no
  // negative sample before it, so its first cycle goes uncounted, which the tolerance of 1 allows.
  int rising = 0;
  float peak = 0;
  for (std::size_t i = 1; i < clip.samples.size(); ++i) {
    rising += clip.samples[i - 1] < 0 && clip.samples[i] >= 0;
    peak = std::max(peak, std::abs(clip.samples[i]));
  }
  EXPECT_NEAR(rising, 220, 1) << "440 cycles a second for half a second";
  EXPECT_NEAR(peak, 0.4f, 1e-3f);
}

TEST(GeneratedClipTest, NoiseIsRepeatableAndWithinItsVolume) {
  const char* text = R"({"kind": "noise", "color": "brown", "duration": 0.1, "volume": 0.7,
                         "decay": 20, "lowpass": 2000, "seed": 3})";
  AudioClip a, b;
  std::string error;
  ASSERT_TRUE(GenerateClip(Json(text), a, error)) << error;
  ASSERT_TRUE(GenerateClip(Json(text), b, error)) << error;
  EXPECT_EQ(a.samples, b.samples);
  float peak = 0;
  for (float s : a.samples) peak = std::max(peak, std::abs(s));
  EXPECT_LE(peak, 0.7f + 1e-5f);
  // Silence would meet the upper bound, so a lower one is needed as well.
  EXPECT_GT(peak, 0.3f);
  // The decay makes the end quieter than the start.
  float head = 0, tail = 0;
  // Compares samples 50 to 449 with the last 400, so the clip needs at least 450 samples. Sums are
  // used because a single noise sample can be near zero anywhere.
  for (std::size_t i = 0; i < 400; ++i) {
    head += std::abs(a.samples[i + 50]);
    tail += std::abs(a.samples[a.samples.size() - 1 - i]);
  }
  EXPECT_LT(tail, head * 0.5f);
}

TEST(GeneratedClipTest, BadDescriptionsNameTheirFault) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"duration": 1})", "\"kind\" is missing"},
      {R"({"kind": "chord"})", "unknown kind \"chord\""},
      {R"({"kind": "tone", "waveform": "pulse"})", "unknown waveform \"pulse\""},
      {R"({"kind": "tone", "duration": 300})", "\"duration\" must be a number from"},
      {R"({"kind": "tone", "volume": "loud"})", "\"volume\" must be a number"},
      {R"({"kind": "noise", "color": "pink"})", "unknown color \"pink\""},
      {R"({"kind": "noise", "pitch": 2})", "unknown member \"pitch\""},
      {R"([1, 2])", "expected an object"},
  };
  for (auto& [json, message] : cases) {
    AudioClip clip;
    std::string error;
    EXPECT_FALSE(GenerateClip(Json(json), clip, error)) << json;
    EXPECT_THAT(error, ::testing::HasSubstr(message)) << json;
  }
}

TEST(ShippedSoundsTest, EveryFileUnderAssetsLoads) {
  std::vector<std::string> errors;
  ClipLibrary::CheckDirectory(ContentLibrary::DefaultDirectory(), errors);
  EXPECT_THAT(errors, ::testing::IsEmpty());
}

// A device that keeps what it is given.
class RecordingDevice final : public AudioDevice {
 public:
  // Keeps a reference, so the vector must still exist whenever Submit runs.
  explicit RecordingDevice(std::vector<float>& out) : out(out) {}
  int SampleRate() const override { return 1000; }
  // At 1000 frames a second a step of 0.01 s wants 10 frames. Rounding, not truncating, keeps a
  // product just below a whole number from losing a frame.
  int FramesWanted(float seconds) override { return int(std::lround(seconds * 1000)); }
  bool Mixes() const override { return true; }
  void Submit(const float* stereo, int frames) override {
    // Samples are interleaved, left then right, so each frame is two floats.
    out.insert(out.end(), stereo, stereo + frames * 2);
  }
  std::vector<float>& out;
};

class AudioSourceTest : public ::testing::Test {
 protected:
  AudioSourceTest() : world(std::make_shared<ContentLibrary>()), scope(world) {
    // A 0.2 s clip of constant level 0.25 at 1000 samples a second.
    auto flat = std::make_shared<AudioClip>();
    flat->sampleRate = 1000;
    flat->samples.assign(200, 0.25f);
    ClipLibrary::Global().Add("test-flat", flat);
  }
  AudioSource* Source(const char* clip, bool loop = false, bool playOnAwake = true) {
    GameObject* o = world.CreateObject("Speaker");
    // Fields are set before the source is enabled, as level data does.
    o->SetActive(false);
    auto* s = o->AddComponent<AudioSource>();
    s->Clip.name = clip;
    s->Loop = loop;
    s->PlayOnAwake = playOnAwake;
    // Activation is what starts a play-on-awake source, so the clip name and flags must be in
    // place by now. Tests expect it to be playing as soon as this helper returns, before any step.
    o->SetActive(true);
    return s;
  }
  void Step(int frames, float dt = 0.01f) {
    for (int i = 0; i < frames; ++i) world.Frame(dt);
  }
  World world;
  // Built from world, so it is declared after it; destruction runs in reverse, ending the scope
  // while the world still exists.
  World::Scope scope;
};

TEST_F(AudioSourceTest, PlaysEndOnTimeLoopAndStop) {
  AudioSource* once = Source("test-flat");
  AudioSource* loop = Source("test-flat", true);
  AudioSource* idle = Source("test-flat", false, false);
  EXPECT_TRUE(once->IsPlaying());
  EXPECT_FALSE(idle->IsPlaying());
  Step(15);
  // Fifteen frames of 0.01 s make 0.15 s. The tolerance is just over one frame, so being one frame
  // early or late passes.
  EXPECT_NEAR(once->Time(), 0.15f, 0.011f);
  Step(10);
  EXPECT_FALSE(once->IsPlaying()) << "ended after its 0.2 s";
  EXPECT_TRUE(loop->IsPlaying());
  Step(100);
  EXPECT_TRUE(loop->IsPlaying());
  // After 1.25 s in all, the position must have wrapped back into the 0.2 s clip.
  EXPECT_LT(loop->Time(), 0.2f);
  loop->Stop();
  EXPECT_FALSE(loop->IsPlaying());

  // Twice the pitch, half the time; disabling stops the sound.
  idle->Pitch = 2;
  idle->Play();
  // At pitch 2 the clip lasts 0.1 s, or 10 frames; the eleventh leaves room for rounding.
  Step(11);
  EXPECT_FALSE(idle->IsPlaying());
  idle->Play();
  idle->gameObject().SetActive(false);
  EXPECT_FALSE(idle->IsPlaying());
  EXPECT_TRUE(AudioSystem::Get().Voices().empty());
}

TEST_F(AudioSourceTest, OneShotsPlayBesideTheClip) {
  AudioSource* source = Source("test-flat", false, false);
  source->PlayOneShot({"test-flat"});
  source->PlayOneShot({"test-flat"}, 0.5f);
  EXPECT_FALSE(source->IsPlaying()) << "one-shots are not the clip";
  EXPECT_EQ(AudioSystem::Get().Voices().size(), 2u);
  source->Play();
  EXPECT_EQ(AudioSystem::Get().Voices().size(), 3u);
  // Ends the one-shots together with the clip, all three voices.
  source->Stop();
  EXPECT_TRUE(AudioSystem::Get().Voices().empty());
}

TEST_F(AudioSourceTest, MissingClipIsReportedOnceAndPlaysNothing) {
  // Has to exist before the sources, which try to play, and so report, while Source activates
  // them.
  LogCapture log;
  AudioSource* a = Source("no-such-sound");
  AudioSource* b = Source("no-such-sound");
  EXPECT_FALSE(a->IsPlaying());
  EXPECT_FALSE(b->IsPlaying());
  EXPECT_EQ(log.Messages().size(), 1u);
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "Sound \"no-such-sound\""));
}

TEST_F(AudioSourceTest, MixerSumsPlaysWithVolumeAndPan) {
  std::vector<float> out;
  AudioSystem::Get().UseDevice(std::make_unique<RecordingDevice>(out));
  GameObject* ear = world.CreateObject("Ear");
  ear->AddComponent<AudioListener>();
  AudioSource* flat = Source("test-flat");
  // The source is already playing here, so the expected output holds only if volume, and likewise
  // the blend below, is read while mixing and not fixed when the play starts.
  flat->Volume = 0.5f;
  AudioSource* right = Source("test-flat");
  right->SpatialBlend = 1;
  right->gameObject().SetPosition({2, 0, 0});  // twice the minimum distance, to the right
  Step(1);
  ASSERT_EQ(out.size(), 20u);  // 10 ms at 1000 frames a second, stereo
  // Flat: 0.25 × 0.5 on both sides. Right: 0.25 × 0.5 (distance), all of it on the right.
  EXPECT_NEAR(out[0], 0.125f, 1e-4f);
  // Full right has a pan gain of √2 on the right and 0 on the left, so the sum is 0.125 + 0.1768 =
  // 0.3018. A centred sound has gain 1 on each side, which gives the same total power: 1 + 1 = 2.
  EXPECT_NEAR(out[1], 0.125f + 0.125f * 1.41421356f, 1e-4f);
}

TEST(AttenuationTest, GainFollowsDistanceAndBlend) {
  World world;
  World::Scope scope(world);
  GameObject* o = world.CreateObject("Source");
  // Stays inactive, since the gain is computed from the settings alone, without a clip or a voice.
  o->SetActive(false);
  auto* s = o->AddComponent<AudioSource>();
  s->MinDistance = 2;
  s->MaxDistance = 20;
  struct Case {
    AudioRolloff rolloff;
    float blend, distance, gain;
  };
  // Logarithmic gain is minimum / distance with the distance held within 2 to 20: 2 / 4 = 0.5, and
  // 40 counts as 20, giving 0.1. Linear gain falls from 1 at 2 to 0 at 20: (20 - 11) / 18 = 0.5.
  // The blend mixes that with full gain: at 0.5, 0.5 * 1 + 0.5 * 0.5 = 0.75.
  const Case cases[] = {
      {AudioRolloff::Logarithmic, 1, 1, 1},     {AudioRolloff::Logarithmic, 1, 4, 0.5f},
      {AudioRolloff::Logarithmic, 1, 40, 0.1f}, {AudioRolloff::Logarithmic, 0.5f, 4, 0.75f},
      {AudioRolloff::Linear, 1, 11, 0.5f},      {AudioRolloff::Linear, 1, 25, 0},
      {AudioRolloff::Linear, 0, 25, 1},
  };
  for (const Case& c : cases) {
    s->Rolloff = c.rolloff;
    s->SpatialBlend = c.blend;
    auto spatial = AudioSystem::Attenuate(*s, {0, 0, c.distance}, {0, 0, 0}, {1, 0, 0});
    EXPECT_NEAR(spatial.gain, c.gain, 1e-5f)
        << int(c.rolloff) << " " << c.blend << " " << c.distance;
    EXPECT_EQ(spatial.pan, 0.0f) << "straight ahead";
  }
  s->SpatialBlend = 1;
  // The source is to the left of a listener at the origin whose right is +x, so the pan reaches -1
  // whatever the distance.
  EXPECT_NEAR(AudioSystem::Attenuate(*s, {-3, 0, 0}, {0, 0, 0}, {1, 0, 0}).pan, -1, 1e-5f);
}

}  // namespace
}  // namespace kelto
