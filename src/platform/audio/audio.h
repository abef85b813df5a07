#pragma once
// Sound sources and the listener, mixed by the world's audio system.
//
// An AudioSource plays its Clip (a sound asset, audio_clip.h) once or looped, at Volume and
// Pitch (2 plays twice as fast and an octave up), from where its object is: with SpatialBlend
// 1 the sound fades with the distance to the listener (between MinDistance and MaxDistance,
// logarithmic or linear) and pans to the side it comes from; with 0 it plays flat. PlayOneShot
// adds independent plays of any clip. Disabling the source stops all of its sound.
//
// The listener is the first enabled AudioListener (the main camera carries one); without one,
// 3D sources are heard from the world's origin. The audio system advances every play each
// frame by the real time passed, and mixes into an audio device: the SDL device in windowed
// runs, a silent device otherwise (headless runs and machines without sound), where sounds
// still start, advance and end on time.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/engine/refs.h"
#include "platform/engine/world.h"

namespace kelto {

struct AudioClip;

enum class AudioRolloff { Logarithmic, Linear };
template <>
struct EnumNames<AudioRolloff> {
  static constexpr std::pair<std::string_view, AudioRolloff> values[] = {
      {"Logarithmic", AudioRolloff::Logarithmic}, {"Linear", AudioRolloff::Linear}};
};

class AudioSource : public Component {
  KELTO_COMPONENT(AudioSource, Component)
 public:
  static void Describe(TypeBuilder<AudioSource>& type);

  SoundRef Clip;
  float Volume = 1;
  float Pitch = 1;
  bool Loop = false;
  bool PlayOnAwake = true;
  bool Mute = false;
  float SpatialBlend = 0;  // 0: flat, 1: fully 3D
  float MinDistance = 1;
  float MaxDistance = 500;
  AudioRolloff Rolloff = AudioRolloff::Logarithmic;

  // (Re)starts the clip from its beginning.
  void Play();
  void Stop();  // the clip and every one-shot
  void Pause();
  void UnPause();
  void PlayOneShot(const SoundRef& clip, float volumeScale = 1);
  // Whether the clip itself (not a one-shot) is playing.
  bool IsPlaying() const;
  // Seconds into the clip (0 when not playing).
  float Time() const;

  void OnEnable() override;
  void OnDisable() override;
};

class AudioListener : public Component {
  KELTO_COMPONENT(AudioListener, Component)
 public:
  void OnEnable() override;
  void OnDisable() override;
};

// Where mixed sound goes. Frames are stereo pairs.
class AudioDevice {
 public:
  virtual ~AudioDevice() = default;
  virtual int SampleRate() const = 0;
  // How many frames to produce now, `seconds` of real time after the last call.
  virtual int FramesWanted(float seconds) = 0;
  // False: nothing listens, so plays only advance (no mixing work).
  virtual bool Mixes() const = 0;
  virtual void Submit(const float* stereo, int frames) = 0;
};

// Keeps time without making a sound.
class SilentAudioDevice final : public AudioDevice {
 public:
  int SampleRate() const override { return 44100; }
  int FramesWanted(float seconds) override;
  bool Mixes() const override { return false; }
  void Submit(const float*, int) override {}

 private:
  double owed = 0;
};

class AudioSystem : public WorldService {
 public:
  static constexpr ServicePhase kPhase = ServicePhase::Audio;
  AudioSystem();
  ~AudioSystem() override;
  static AudioSystem& Get();  // of the current world

  float MasterVolume = 1;

  void UseDevice(std::unique_ptr<AudioDevice> device);
  AudioDevice& Device() { return *device; }

  struct Voice {
    uint64_t id = 0;
    Handle<AudioSource> source;
    std::shared_ptr<const AudioClip> clip;
    double frame = 0;  // read position in the clip, in its frames
    float volumeScale = 1;
    bool oneShot = false;
    bool loop = false;
    bool paused = false;
  };
  const std::vector<Voice>& Voices() const { return voices; }
  // The clip voice of a source (not its one-shots), or null.
  const Voice* MainVoice(const AudioSource& source) const;

  // Gain and pan (-1 left .. 1 right) of a source heard by the listener.
  struct Spatial {
    float gain = 1;
    float pan = 0;
  };
  static Spatial Attenuate(const AudioSource& source, const Vec3& sourcePosition,
                           const Vec3& listenerPosition, const Vec3& listenerRight);

  // Used by AudioSource.
  void Start(AudioSource& source, std::shared_ptr<const AudioClip> clip, bool oneShot,
             float volumeScale);
  void StopAll(const AudioSource& source);
  void StopMain(const AudioSource& source);
  void SetPaused(const AudioSource& source, bool paused);
  std::vector<Handle<AudioListener>> listeners;

  // Mixes the next `frames` stereo frames of every play into `out` (advancing them).
  void Mix(float* out, int frames);
  // Advances every play by `frames` device frames without mixing.
  void Advance(int frames);

  void Render() override;

 private:
  std::unique_ptr<AudioDevice> device;
  std::vector<Voice> voices;
  std::vector<float> buffer;
  uint64_t nextId = 1;
};

}  // namespace kelto
