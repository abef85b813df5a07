/*
 * Plays sounds as voices, each holding a read position in a shared clip. A source finds its clip
 * by name and has the world's audio system start a voice for it. A render asks the device how many
 * frames it wants, then either mixes the voices and submits the buffer or, when the device does
 * not mix, just moves the positions on. Mixing ends with that same advance step, so both paths
 * finish and drop voices by one rule. Voices hold their source by handle, and one whose source is
 * gone is skipped and then removed.
 */
#include "platform/audio/audio.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/audio_clip.h"
#include "platform/engine/content.h"
#include "platform/engine/game_object.h"

namespace kelto {

// --- AudioSource ---

void AudioSource::Describe(TypeBuilder<AudioSource>& type) {
  type.Field("Clip", &AudioSource::Clip)
      .Field("Volume", &AudioSource::Volume)
      .Field("Pitch", &AudioSource::Pitch)
      .Field("Loop", &AudioSource::Loop)
      .Field("PlayOnAwake", &AudioSource::PlayOnAwake)
      .Field("Mute", &AudioSource::Mute)
      .Field("SpatialBlend", &AudioSource::SpatialBlend)
      .Field("MinDistance", &AudioSource::MinDistance)
      .Field("MaxDistance", &AudioSource::MaxDistance)
      .Field("Rolloff", &AudioSource::Rolloff);
}

namespace {
std::shared_ptr<const AudioClip> FindClip(World& world, std::string_view name) {
  return ClipLibrary::Global().Get(name, world.Content().Directory());
}
}  // namespace

// The old main voice is stopped before the checks, so a disabled source or a clip that cannot be
// found ends up silent. One-shots play on.
void AudioSource::Play() {
  AudioSystem& audio = GetWorld().Local<AudioSystem>();
  audio.StopMain(*this);
  if (!IsActiveAndEnabled()) return;
  if (auto clip = FindClip(GetWorld(), Clip.name)) audio.Start(*this, clip, false, 1);
}

void AudioSource::Stop() {
  GetWorld().Local<AudioSystem>().StopAll(*this);
}

void AudioSource::Pause() {
  GetWorld().Local<AudioSystem>().SetPaused(*this, true);
}

void AudioSource::UnPause() {
  GetWorld().Local<AudioSystem>().SetPaused(*this, false);
}

void AudioSource::PlayOneShot(const SoundRef& clip, float volumeScale) {
  if (!IsActiveAndEnabled()) return;
  if (auto c = FindClip(GetWorld(), clip.name))
    GetWorld().Local<AudioSystem>().Start(*this, c, true, volumeScale);
}

bool AudioSource::IsPlaying() const {
  AudioSystem* audio = GetWorld().FindLocal<AudioSystem>();
  const AudioSystem::Voice* voice = audio ? audio->MainVoice(*this) : nullptr;
  return voice && !voice->paused;
}

float AudioSource::Time() const {
  AudioSystem* audio = GetWorld().FindLocal<AudioSystem>();
  const AudioSystem::Voice* voice = audio ? audio->MainVoice(*this) : nullptr;
  // The position counts the clip's own frames, so its own rate turns it into seconds at whatever
  // pitch: frame 22050 of a 44100 Hz clip is 0.5.
  return voice ? float(voice->frame / voice->clip->sampleRate) : 0.0f;
}

void AudioSource::OnEnable() {
  if (PlayOnAwake && Clip.IsSet()) Play();
}

void AudioSource::OnDisable() {
  Stop();
}

// --- AudioListener ---

void AudioListener::OnEnable() {
  GetWorld().Local<AudioSystem>().listeners.emplace_back(this);
}

void AudioListener::OnDisable() {
  auto& list = GetWorld().Local<AudioSystem>().listeners;
  // Handles that have gone empty are swept out along with this one.
  std::erase_if(list, [this](const Handle<AudioListener>& h) { return h.Get() == this || !h; });
}

// --- devices ---

int SilentAudioDevice::FramesWanted(float seconds) {
  // The fraction of a frame is carried to the next call. At 0.0167 s about 736.47 frames are owed:
  // 736 are returned and 0.47 stays, so the clock does not drift behind.
  owed += std::max(0.0f, seconds) * SampleRate();
  int frames = int(owed);
  owed -= frames;
  return frames;
}

// --- AudioSystem ---

AudioSystem::AudioSystem() : device(std::make_unique<SilentAudioDevice>()) {}
AudioSystem::~AudioSystem() = default;

AudioSystem& AudioSystem::Get() {
  return World::Current().Local<AudioSystem>();
}

void AudioSystem::UseDevice(std::unique_ptr<AudioDevice> newDevice) {
  // Null selects the silent device, so the other methods can use the device without a check.
  device = newDevice ? std::move(newDevice) : std::make_unique<SilentAudioDevice>();
}

const AudioSystem::Voice* AudioSystem::MainVoice(const AudioSource& source) const {
  for (const Voice& v : voices)
    if (!v.oneShot && v.source.Get() == &source) return &v;
  return nullptr;
}

void AudioSystem::Start(AudioSource& source, std::shared_ptr<const AudioClip> clip, bool oneShot,
                        float volumeScale) {
  // With no frames, a looping voice would take fmod by zero and mixing would have no sample to
  // read.
  if (!clip || clip->Frames() == 0) return;
  Voice v;
  v.id = nextId++;
  v.source = &source;
  v.clip = std::move(clip);
  v.oneShot = oneShot;
  // Looping is fixed here, so changing Loop later does not affect a voice already playing.
  // One-shots do not loop.
  v.loop = !oneShot && source.Loop;
  v.volumeScale = volumeScale;
  voices.push_back(std::move(v));
}

void AudioSystem::StopAll(const AudioSource& source) {
  std::erase_if(voices, [&](const Voice& v) { return v.source.Get() == &source; });
}

void AudioSystem::StopMain(const AudioSource& source) {
  std::erase_if(voices, [&](const Voice& v) { return !v.oneShot && v.source.Get() == &source; });
}

// Reaches one-shots as well as the main voice; a voice started afterwards begins unpaused.
void AudioSystem::SetPaused(const AudioSource& source, bool paused) {
  for (Voice& v : voices)
    if (v.source.Get() == &source) v.paused = paused;
}

AudioSystem::Spatial AudioSystem::Attenuate(const AudioSource& source, const Vec3& at,
                                            const Vec3& listener, const Vec3& right) {
  Spatial s;
  float blend = Clamp01(source.SpatialBlend);
  if (blend <= 0) return s;
  float distance = Distance(at, listener);
  // These floors keep minD above zero and maxD no smaller than minD, as the clamp and the
  // divisions below require.
  float minD = std::max(0.0001f, source.MinDistance);
  float maxD = std::max(minD, source.MaxDistance);
  float d = std::clamp(distance, minD, maxD);
  // With distances 2 to 10 and d at 8, logarithmic gives 2 / 8 = 0.25 and linear gives 1 - 6 / 8 =
  // 0.25. Past maxD linear is silent, while logarithmic holds at minD / maxD.
  float fade = source.Rolloff == AudioRolloff::Logarithmic
                   ? minD / d
                   : (maxD > minD ? 1 - (d - minD) / (maxD - minD) : 1.0f);
  s.gain = LerpF(1, fade, blend);
  // The dot product is 1 directly to the right and -1 to the left. A source on top of the listener
  // has no direction and stays centred.
  if (distance > 1e-4f) s.pan = Clamp(glm::dot((at - listener) / distance, right), -1, 1) * blend;
  return s;
}

void AudioSystem::Advance(int frames) {
  const double rate = device->SampleRate();
  for (Voice& v : voices) {
    AudioSource* source = v.source.Get();
    if (!source || v.paused) continue;
    // Clip frames per device frame: a 22050 Hz clip on a 44100 Hz device at pitch 2 steps by 1. A
    // negative pitch counts as 0 and holds the voice in place.
    double step = double(v.clip->sampleRate) / rate * std::max(0.0f, source->Pitch);
    v.frame += step * frames;
    double length = double(v.clip->Frames());
    if (v.loop && v.frame >= length) v.frame = std::fmod(v.frame, length);
  }
  std::erase_if(voices, [](const Voice& v) {
    return !v.source || (!v.loop && v.frame >= double(v.clip->Frames()));
  });
}

void AudioSystem::Mix(float* out, int frames) {
  std::fill(out, out + std::size_t(frames) * 2, 0.0f);
  AudioListener* listener = nullptr;
  for (auto& l : listeners)
    if (l && l->IsActiveAndEnabled()) {
      listener = l.Get();
      break;
    }
  Vec3 ear = listener ? listener->gameObject().Position() : Vector3::Zero;
  Vec3 right = listener ? listener->gameObject().Right() : Vector3::Right;
  const double rate = device->SampleRate();
  for (Voice& v : voices) {
    AudioSource* source = v.source.Get();
    if (!source || v.paused) continue;
    const AudioClip& clip = *v.clip;
    double step = double(clip.sampleRate) / rate * std::max(0.0f, source->Pitch);
    Spatial s = Attenuate(*source, source->gameObject().Position(), ear, right);
    // Muting zeroes the gain but the position still advances, so unmuting resumes further into the
    // clip.
    float gain = source->Mute ? 0.0f : s.gain * source->Volume * v.volumeScale * MasterVolume;
    // Equal-power pan.
    float angle = (s.pan + 1) * 0.25f * 3.14159265f;
    // The factor is the square root of 2: a centred sound gets 1 on both sides, and one fully left
    // gets about 1.414 and 0.
    float left = gain * std::cos(angle) * 1.41421356f,
          rightGain = gain * std::sin(angle) * 1.41421356f;
    const std::size_t length = clip.Frames();
    double pos = v.frame;
    for (int i = 0; i < frames; ++i) {
      if (pos >= double(length)) {
        if (!v.loop) break;
        pos = std::fmod(pos, double(length));
      }
      std::size_t a = std::size_t(pos);
      // The last frame blends with the first when looping, which avoids a jump at the seam, and
      // with itself otherwise.
      std::size_t b = a + 1 < length ? a + 1 : (v.loop ? 0 : a);
      float t = float(pos - double(a));
      float l, r;
      if (clip.channels == 1) {
        l = r = clip.samples[a] + (clip.samples[b] - clip.samples[a]) * t;
      } else {
        l = clip.samples[a * 2] + (clip.samples[b * 2] - clip.samples[a * 2]) * t;
        r = clip.samples[a * 2 + 1] + (clip.samples[b * 2 + 1] - clip.samples[a * 2 + 1]) * t;
      }
      out[i * 2] += l * left;
      out[i * 2 + 1] += r * rightGain;
      pos += step;
    }
  }
  // Voices are summed unbounded above, so the limit is applied once to the total.
  for (int i = 0; i < frames * 2; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
  // The loop moved a local copy of the position; the voices themselves move here, and finished
  // ones are dropped.
  Advance(frames);
}

void AudioSystem::Render() {
  World& world = World::Current();
  int frames = device->FramesWanted(world.time.unscaledDeltaTime);
  if (frames <= 0) return;
  if (!device->Mixes()) {
    Advance(frames);
    return;
  }
  buffer.resize(std::size_t(frames) * 2);
  Mix(buffer.data(), frames);
  device->Submit(buffer.data(), frames);
}

}  // namespace kelto
