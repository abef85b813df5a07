/*
 * Plays animator controllers: state machines on layers that pick clips, blend them and pose the
 * child objects of one game object. SetController builds a Runtime holding parameter values and
 * playback positions, and Rebind ties clip tracks to objects in it. A routine then calls Evaluate
 * once a frame, which advances every layer, takes transitions, mixes the layers bottom up into a
 * pose, writes it and finally sends the clips' events. Setters only store parameter values, so
 * they take effect at the next evaluation. Without a Runtime, queries return neutral values.
 */
#include "platform/animation/animator.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/animation/animation_library.h"
#include "platform/engine/log.h"
#include "platform/engine/world.h"

namespace kelto {

namespace {

// One frame may pass events this many times at most (a very long frame over a very short
// looping clip); the rest are dropped with a warning.
constexpr int kMaxEventsPerEvaluation = 256;

using BlendBuffer = std::array<float, kMaxBlendMotions>;

// Poses keep a quaternion as x, y, z, w, while the Quat constructor takes w first.
Quat ToQuat(const Vec4& v) {
  return Quat(v.w, v.x, v.y, v.z);
}

// Matches whole path segments: prefix "Body/Leg" covers "Body/Leg" and "Body/Leg/Foot" but not
// "Body/Legs". An empty prefix covers everything.
bool PathWithin(const std::string& path, const std::string& prefix) {
  if (prefix.empty()) return true;
  if (path.size() < prefix.size() || path.compare(0, prefix.size(), prefix) != 0) return false;
  return path.size() == prefix.size() || path[prefix.size()] == '/';
}

}  // namespace

// --- the running state of one animator ---

struct Animator::Runtime {
  // One animated property of one object, shared by all tracks with the same path and property.
  // Sharing is what lets different clips blend on it. `rest` is the local value found when
  // binding, and each pose starts from it.
  struct Binding {
    std::string path;
    TrackProperty property = TrackProperty::Position;
    Handle<GameObject> target;
    Vec4 rest{0, 0, 0, 1};
    bool root = false;  // the animated object itself
    bool kept = false;  // posed even where the world skips poses (Animator::KeepPosed)
  };
  struct ClipBinding {
    // Not owned: the controller held by the same Runtime keeps it alive.
    const AnimationClip* clip = nullptr;
    // Parallel to the clip's own track list. -1 marks a track of the animated object itself, which
    // Contribute skips.
    std::vector<int> tracks;  // binding of each track
  };
  // A position in one state. `time` counts passes and is not wrapped: 2.25 is a quarter into the
  // third loop. The span from `previous` to `time` is what events, exit times and root motion are
  // measured over.
  struct Playback {
    int state = -1;
    double time = 0;             // normalised
    double previous = 0;         // before this evaluation's advance
    bool fresh = true;           // not advanced since it was entered: its start time counts
    bool startInclusive = true;  // the last advance counted its start point
  };
  // While `fading`, `current` is the outgoing state and `next` the incoming one. Otherwise only
  // `current` counts.
  struct Layer {
    Playback current, next;
    bool fading = false;
    float fadeElapsed = 0;
    float fadeDuration = 0;
    float weight = 1;
    std::vector<char> allowed;  // by binding: within the layer's mask
  };
  struct PendingEvent {
    const AnimationEvent* event;
  };

  std::shared_ptr<const AnimatorController> controller;
  // Indexed like the controller's parameter list. Every type is stored as a number, with bools and
  // triggers as 0 or 1.
  std::vector<double> values;  // by parameter
  std::vector<Layer> layers;
  std::vector<Binding> bindings;
  std::vector<ClipBinding> clips;
  std::vector<PendingEvent> events;
  bool droppedEvents = false;
  bool anyKept = false;
  // Scratch for the pose, by binding.
  std::vector<float> weight;
  std::vector<Vec4> sum;
  std::vector<Vec4> pose;

  const ClipBinding* FindClip(const AnimationClip* clip) const {
    for (auto& c : clips)
      if (c.clip == clip) return &c;
    return nullptr;
  }
  // Indexes without checks, so both arguments must be valid.
  const StateDef& State(int layer, int state) const {
    return controller->layers[layer].states[state];
  }
  // Weights of a blend's children at the current parameter value.
  void BlendWeights(const StateDef& state, float* out) const {
    // `out` needs room for every child; callers pass a BlendBuffer, so a blend may have at most
    // kMaxBlendMotions children.
    std::size_t n = state.blend.size();
    for (std::size_t i = 0; i < n; ++i) out[i] = 0;
    if (n == 0) return;
    float p = float(values[state.blendParameter]);
    // Outside the threshold range the nearest end child plays alone.
    if (n == 1 || p <= state.blend.front().threshold) {
      out[0] = 1;
      return;
    }
    if (p >= state.blend.back().threshold) {
      out[n - 1] = 1;
      return;
    }
    // Thresholds must ascend. With children at 1 and 3 and a value of 1.5, f is 0.25 and the
    // weights are 0.75 and 0.25. Equal neighbours cause no division by zero, because the first
    // segment that matches starts strictly below the value.
    for (std::size_t i = 0; i + 1 < n; ++i) {
      float a = state.blend[i].threshold, b = state.blend[i + 1].threshold;
      if (p >= a && p <= b) {
        float f = (p - a) / (b - a);
        out[i] = 1 - f;
        out[i + 1] = f;
        return;
      }
    }
  }
  // Seconds of one pass of a state at speed 1 (a blend lasts its children's weighted length).
  float Length(const StateDef& state) const {
    if (state.clip) return state.clip->duration;
    if (state.blend.empty()) return 0;
    // With weights 0.75 and 0.25 on clips of 1 and 2 seconds, the result is 1.25 seconds.
    BlendBuffer w{};
    BlendWeights(state, w.data());
    float length = 0;
    for (std::size_t i = 0; i < state.blend.size(); ++i)
      length += w[i] * state.blend[i].clip->duration;
    return length;
  }
  // Queues an event once for each time the last advance passed it, so a long step over a short
  // loop can queue it several times. The cap covers all layers of one evaluation together.
  void CollectEvents(const AnimationClip& clip, const Playback& pb) {
    for (auto& event : clip.events) {
      int passes = CountPasses(pb.previous, pb.time, event.time / clip.duration, clip.loop,
                               pb.startInclusive);
      for (int i = 0; i < passes; ++i) {
        if (int(events.size()) >= kMaxEventsPerEvaluation) {
          droppedEvents = true;
          return;
        }
        events.push_back({&event});
      }
    }
  }
  // Moves a playback by `step` seconds and gathers the events on the way. Time is normalised, so a
  // step of 0.1 at state speed 2 over a length of 1.25 adds 0.16. A state without length stays
  // where it is.
  void Advance(int layer, Playback& pb, float step) {
    const StateDef& state = State(layer, pb.state);
    float stateSpeed = state.speed;
    if (state.speedParameter >= 0) stateSpeed *= float(values[state.speedParameter]);
    float length = Length(state);
    pb.previous = pb.time;
    // An event exactly at the entry time must fire on the first advance, but not again on the
    // second, whose start is the point where the first one ended.
    pb.startInclusive = pb.fresh;
    pb.fresh = false;
    if (length > 0) pb.time += double(step) * stateSpeed / length;
    if (state.clip) {
      CollectEvents(*state.clip, pb);
    } else {
      BlendBuffer w{};
      // Children share one normalised time, which keeps their cycles in step, but only those with
      // weight send events.
      BlendWeights(state, w.data());
      for (std::size_t i = 0; i < state.blend.size(); ++i)
        if (w[i] > 0) CollectEvents(*state.blend[i].clip, pb);
    }
  }
  bool Holds(const Condition& c) const {
    double v = values[c.parameter];
    switch (c.mode) {
      case ConditionMode::If: return v != 0;
      case ConditionMode::IfNot: return v == 0;
      case ConditionMode::Greater: return v > c.threshold;
      case ConditionMode::Less: return v < c.threshold;
      // Rounding both sides makes this a whole-number comparison, although values are doubles and
      // thresholds may carry fractions.
      case ConditionMode::Equals: return std::lround(v) == std::lround(c.threshold);
      case ConditionMode::NotEqual: return std::lround(v) != std::lround(c.threshold);
    }
    return false;
  }
  // Without a loop the test stays true once the time is reached, so conditions may come true
  // later. In a loop it holds only in the evaluation that passes the point: with exit time 0.9, a
  // step from 1.85 to 1.95 qualifies, and if the conditions fail then, the next chance is at 2.9.
  // Exit times of 1 or more do not repeat.
  bool ExitPassed(int layer, const Playback& pb, float exitTime) const {
    bool loop = State(layer, pb.state).Loops();
    if (!loop) return pb.time >= exitTime;
    return CountPasses(pb.previous, pb.time, exitTime, exitTime < 1, pb.startInclusive) > 0;
  }
  // Starts a state, either at once or as a fade from `current`. A fade begun during another
  // replaces `next` and restarts the clock, so the former incoming state is dropped. `previous`
  // equals `time`, so nothing counts as travelled before the first advance.
  void Enter(Layer& l, int state, float normalizedTime, float duration) {
    Playback pb;
    pb.state = state;
    pb.time = pb.previous = normalizedTime;
    if (duration > 0) {
      l.next = pb;
      l.fading = true;
      l.fadeElapsed = 0;
      l.fadeDuration = duration;
    } else {
      l.current = pb;
      l.fading = false;
    }
  }
  // Takes the first transition of the layer whose conditions hold; consumes its triggers.
  void TryTransitions(int layer) {
    Layer& l = layers[layer];
    const LayerDef& def = controller->layers[layer];
    const TransitionDef* chosen = nullptr;
    auto allHold = [this](const TransitionDef& t) {
      for (auto& c : t.conditions)
        if (!Holds(c)) return false;
      return true;
    };
    // Any-state transitions come before the state's own, and within each list the earlier one
    // wins. The self check keeps a condition that stays true from restarting its target over and
    // over.
    for (auto& t : def.anyState) {
      if (t.target == l.current.state && !t.canTransitionToSelf) continue;
      if (allHold(t)) {
        chosen = &t;
        break;
      }
    }
    if (!chosen) {
      for (auto& t : def.states[l.current.state].transitions) {
        if (t.hasExitTime && !ExitPassed(layer, l.current, t.exitTime)) continue;
        if (allHold(t)) {
          chosen = &t;
          break;
        }
      }
    }
    if (!chosen) return;
    // Only the chosen transition's triggers are cleared; others stay set. Values are shared by all
    // layers, and layers run in order, so a trigger used by a lower layer is already gone for the
    // ones above.
    for (auto& c : chosen->conditions)
      if (controller->parameters[c.parameter].type == ParameterType::Trigger)
        values[c.parameter] = 0;
    Enter(l, chosen->target, chosen->offset, chosen->duration);
  }
  // With `onlyKept`, only the bindings of kept parts are sampled.
  void Contribute(const AnimationClip& clip, double normalizedTime, float w, bool onlyKept) {
    const ClipBinding* cb = FindClip(&clip);
    if (!cb) return;
    float seconds = clip.LocalTime(float(normalizedTime));
    for (std::size_t k = 0; k < clip.tracks.size(); ++k) {
      int b = cb->tracks[k];
      if (b < 0 || (onlyKept && !bindings[b].kept)) continue;
      Vec4 value = clip.tracks[k].Sample(seconds);
      // A quaternion and its negative are the same rotation, but adding opposite signs would
      // cancel them. Each sample is flipped to the side of the pose below, so the weighted sums
      // stay meaningful.
      if (clip.tracks[k].property == TrackProperty::Rotation && glm::dot(value, pose[b]) < 0)
        value = -value;
      weight[b] += w;
      sum[b] += value * w;
    }
  }
  void Contribute(int layer, const Playback& pb, float w, bool onlyKept) {
    if (w <= 0) return;
    const StateDef& state = State(layer, pb.state);
    if (state.clip) {
      Contribute(*state.clip, pb.time, w, onlyKept);
      return;
    }
    BlendBuffer cw{};
    BlendWeights(state, cw.data());
    for (std::size_t i = 0; i < state.blend.size(); ++i)
      if (cw[i] > 0) Contribute(*state.blend[i].clip, pb.time, w * cw[i], onlyKept);
  }
  // The distance a clip's root position track travels from `from` to `to` (normalised),
  // counting whole loops.
  static Vec3 RootTravel(const AnimationClip& clip, const ClipTrack& track, double from,
                         double to) {
    auto at = [&](double t) {
      if (!clip.loop) return Vec3(track.Sample(clip.LocalTime(float(t))));
      double loops = std::floor(t);
      Vec3 perLoop = Vec3(track.values.back()) - Vec3(track.values.front());
      return perLoop * float(loops) + Vec3(track.Sample(float(t - loops) * clip.duration));
    };
    return at(to) - at(from);
  }
  // Weighted travel of the root position tracks during the last advance. A state entered since
  // then adds nothing, as its `previous` and `time` are equal. Root rotation tracks are not used.
  Vec3 RootMotion(int layer, const Playback& pb, float w) const {
    Vec3 delta(0);
    if (w <= 0) return delta;
    const StateDef& state = State(layer, pb.state);
    auto add = [&](const AnimationClip& clip, float cw) {
      for (auto& track : clip.tracks)
        if (track.path.empty() && track.property == TrackProperty::Position)
          delta += RootTravel(clip, track, pb.previous, pb.time) * cw;
    };
    if (state.clip) {
      add(*state.clip, w);
    } else {
      BlendBuffer cw{};
      BlendWeights(state, cw.data());
      for (std::size_t i = 0; i < state.blend.size(); ++i)
        if (cw[i] > 0) add(*state.blend[i].clip, w * cw[i]);
    }
    return delta;
  }
};

// --- component ---

void Animator::Describe(TypeBuilder<Animator>& type) {
  type.Field("controller", &Animator::controller)
      .Field("speed", &Animator::speed)
      .Field("applyRootMotion", &Animator::applyRootMotion)
      .Field("AlwaysWritePose", &Animator::AlwaysWritePose)
      .Field("Bones", &Animator::Bones);
}

// Both are defined in this source file because destroying a Runtime needs its complete type, which
// exists only here.
Animator::Animator() = default;
Animator::~Animator() = default;

void Animator::OnCreate() {
  // Done here as well as in Rebind so that bones resolve even when no controller is set.
  BindBones();
  if (!controller.empty()) SetController(controller);
}

// The routine stops by itself when the object is deactivated. Disabling only the component
// leaves it running (it then skips evaluation), so enabling again starts a new one and the old
// one ends when it sees that it is no longer the current generation.
void Animator::OnEnable() {
  StartRoutine(Run(++routineGeneration));
}

Routine Animator::Run(int generation) {
  while (true) {
    co_await NextFrame{};
    // Checked before evaluating, so after a second enable the old routine ends without advancing
    // the same frame twice.
    if (generation != routineGeneration) co_return;
    if (Enabled()) Evaluate(Clock().deltaTime);
  }
}

// Reports each key once per animator, so problems met every frame do not flood the log. The key,
// not the text, decides what counts as a repeat.
void Animator::Warn(std::string_view key, std::string_view message) const {
  for (auto& k : warned)
    if (k == key) return;
  warned.emplace_back(key);
  Log::Warning(Cat("[Animation] Animator on \"", Name(), "\": ", message));
}

// Replaces everything that was playing: parameters return to their defaults and each layer starts
// in its default state. An empty name just stops playback and counts as success.
bool Animator::SetController(std::string_view name) {
  controller = std::string(name);
  // Recorded before the lookup so that Evaluate does not search for a failing name, and log the
  // error, again every frame.
  attemptedController = controller;
  runtime.reset();
  if (name.empty()) return true;
  auto found = WorldAnimations(GetWorld()).Controller(name);
  if (!found) {
    Log::Error(Cat("[Animation] Animator on \"", Name(), "\": no animator controller \"", name,
                   "\" in content/animations/controllers; it plays nothing."));
    return false;
  }
  runtime = std::make_unique<Runtime>();
  runtime->controller = std::move(found);
  for (auto& p : runtime->controller->parameters) runtime->values.push_back(p.defaultValue);
  for (auto& layerDef : runtime->controller->layers) {
    Runtime::Layer layer;
    layer.weight = layerDef.weight;
    layer.current.state = layerDef.defaultState;
    runtime->layers.push_back(std::move(layer));
  }
  Rebind();
  return true;
}

const AnimatorController* Animator::Controller() const {
  return runtime ? runtime->controller.get() : nullptr;
}

// Rebuilds the bone table from the bone map. Unresolved bones stay empty, and if a bone is listed
// twice the last entry that resolves wins.
void Animator::BindBones() {
  boneTargets.assign(kHumanBoneCount, Handle<GameObject>());
  for (auto& binding : Bones) {
    GameObject* target = gameObject().Find(binding.path);
    if (!target) {
      Warn(Cat("bone:", binding.path),
           Cat("no object \"", binding.path, "\" for the bone of its bone map"));
      continue;
    }
    int index = int(binding.bone);
    if (index >= 0 && index < kHumanBoneCount) boneTargets[index] = target;
  }
}

// Resolves every clip track to an object and resizes the per-binding data. Playback and parameter
// values are untouched. Rest values are read from the objects as they stand now, so a call in
// mid-play takes the current pose as rest.
void Animator::Rebind() {
  BindBones();
  if (!runtime) return;
  Runtime& r = *runtime;
  r.bindings.clear();
  r.clips.clear();
  std::vector<std::string> missing;
  for (const AnimationClip* clip : r.controller->Clips()) {
    Runtime::ClipBinding cb;
    cb.clip = clip;
    for (auto& track : clip->tracks) {
      int found = -1;
      for (std::size_t b = 0; b < r.bindings.size(); ++b)
        if (r.bindings[b].path == track.path && r.bindings[b].property == track.property)
          found = int(b);
      if (found < 0) {
        Runtime::Binding binding;
        binding.path = track.path;
        binding.property = track.property;
        binding.root = track.path.empty();
        GameObject* target = gameObject().Find(track.path);
        binding.target = target;
        if (!target && std::find(missing.begin(), missing.end(), track.path) == missing.end())
          missing.push_back(track.path);
        if (target) {
          switch (track.property) {
            case TrackProperty::Position: binding.rest = Vec4(target->LocalPosition(), 0); break;
            case TrackProperty::Scale: binding.rest = Vec4(target->LocalScale(), 0); break;
            case TrackProperty::Rotation: {
              Quat q = target->LocalRotation();
              binding.rest = Vec4(q.x, q.y, q.z, q.w);
              break;
            }
          }
        }
        // A binding is kept even if its object is missing; it has no target, and Evaluate passes
        // over it when writing.
        found = int(r.bindings.size());
        r.bindings.push_back(std::move(binding));
      }
      // The animated object's own tracks never enter the pose: they are root motion.
      cb.tracks.push_back(r.bindings[found].root ? -1 : found);
    }
    r.clips.push_back(std::move(cb));
  }
  for (auto& path : missing)
    Warn(Cat("path:", path), Cat("controller \"", r.controller->name, "\" animates \"", path,
                                 "\", which it does not have; those tracks are skipped"));
  // Masks come after the clip loop because `allowed` is indexed by binding and needs the full
  // list. An empty mask allows everything.
  for (std::size_t l = 0; l < r.layers.size(); ++l) {
    auto& mask = r.controller->layers[l].mask;
    r.layers[l].allowed.assign(r.bindings.size(), 1);
    if (mask.empty()) continue;
    for (std::size_t b = 0; b < r.bindings.size(); ++b) {
      bool within = false;
      for (auto& prefix : mask) within = within || PathWithin(r.bindings[b].path, prefix);
      r.layers[l].allowed[b] = within;
    }
  }
  r.weight.assign(r.bindings.size(), 0);
  r.sum.assign(r.bindings.size(), Vec4(0));
  r.pose.assign(r.bindings.size(), Vec4(0));
  MarkKeptBindings();
}

// Keeps a part posed in worlds that skip poses. The list belongs to the component rather than the
// Runtime, so it survives a controller change and Rebind applies it again.
void Animator::KeepPosed(GameObject& part) {
  for (auto& kept : keptParts)
    if (kept.Get() == &part) return;
  keptParts.emplace_back(&part);
  MarkKeptBindings();
}

// True for objects above a kept part: moving a parent moves the part, so the whole chain needs
// posing for it to end up in the right place.
bool Animator::HoldsKeptPart(const GameObject& target) const {
  for (auto& kept : keptParts)
    if (GameObject* part = kept.Get(); part && part->IsChildOf(target)) return true;
  return false;
}

void Animator::MarkKeptBindings() {
  if (!runtime) return;
  Runtime& r = *runtime;
  r.anyKept = false;
  for (auto& binding : r.bindings) {
    GameObject* target = binding.target.Get();
    binding.kept = false;
    if (!target || binding.root) continue;
    binding.kept = HoldsKeptPart(*target);
    r.anyKept = r.anyKept || binding.kept;
  }
}

// --- parameters ---

int Animator::ResolveParameter(std::string_view name, ParameterType expected) const {
  if (!runtime) return -1;
  int index = runtime->controller->FindParameter(name);
  if (index < 0) {
    Warn(Cat("param:", name),
         Cat("controller \"", runtime->controller->name, "\" has no parameter \"", name, "\""));
    return -1;
  }
  ParameterType type = runtime->controller->parameters[index].type;
  bool fits =
      type == expected || (expected == ParameterType::Bool && type == ParameterType::Trigger);
  if (!fits) {
    // The order must match ParameterType, whose value is the index.
    static constexpr std::string_view words[] = {"float", "int", "bool", "trigger"};
    Warn(Cat("type:", name), Cat("parameter \"", name, "\" is a ", words[int(type)], ", not a ",
                                 words[int(expected)], "; skipped"));
    return -1;
  }
  return index;
}

void Animator::SetFloat(std::string_view name, float value) {
  int i = ResolveParameter(name, ParameterType::Float);
  // Non-finite input leaves the old value. A NaN would fail every comparison in BlendWeights and
  // leave all children at zero.
  if (i >= 0 && std::isfinite(value)) runtime->values[i] = value;
}

void Animator::SetInt(std::string_view name, int value) {
  int i = ResolveParameter(name, ParameterType::Int);
  if (i >= 0) runtime->values[i] = value;
}

void Animator::SetBool(std::string_view name, bool value) {
  int i = ResolveParameter(name, ParameterType::Bool);
  if (i >= 0) runtime->values[i] = value ? 1 : 0;
}

// Stays set until a transition that uses it is taken or ResetTrigger clears it.
void Animator::SetTrigger(std::string_view name) {
  int i = ResolveParameter(name, ParameterType::Trigger);
  if (i >= 0) runtime->values[i] = 1;
}

void Animator::ResetTrigger(std::string_view name) {
  int i = ResolveParameter(name, ParameterType::Trigger);
  if (i >= 0) runtime->values[i] = 0;
}

float Animator::GetFloat(std::string_view name) const {
  int i = ResolveParameter(name, ParameterType::Float);
  return i >= 0 ? float(runtime->values[i]) : 0.0f;
}

int Animator::GetInt(std::string_view name) const {
  int i = ResolveParameter(name, ParameterType::Int);
  return i >= 0 ? int(std::lround(runtime->values[i])) : 0;
}

bool Animator::GetBool(std::string_view name) const {
  int i = ResolveParameter(name, ParameterType::Bool);
  return i >= 0 && runtime->values[i] != 0;
}

bool Animator::HasParameter(std::string_view name) const {
  return runtime && runtime->controller->FindParameter(name) >= 0;
}

// --- layers and states ---

int Animator::LayerCount() const {
  return runtime ? int(runtime->layers.size()) : 0;
}

int Animator::LayerIndex(std::string_view name) const {
  if (!runtime) return -1;
  auto& layers = runtime->controller->layers;
  for (std::size_t i = 0; i < layers.size(); ++i)
    if (layers[i].name == name) return int(i);
  return -1;
}

float Animator::GetLayerWeight(int layer) const {
  if (layer < 0 || layer >= LayerCount()) return 0;
  // The base layer always counts fully, as in Evaluate, whatever weight was set on it.
  return layer == 0 ? 1.0f : runtime->layers[layer].weight;
}

void Animator::SetLayerWeight(int layer, float weight) {
  if (layer < 0 || layer >= LayerCount()) {
    Warn(Cat("layer:", layer), Cat("no layer ", layer));
    return;
  }
  if (std::isfinite(weight)) runtime->layers[layer].weight = Clamp01(weight);
}

// A negative layer means the first layer that has the state. A given layer is used only if it has
// the state itself.
int Animator::ResolveLayer(std::string_view state, int layer) const {
  if (!runtime) return -1;
  auto& layers = runtime->controller->layers;
  if (layer >= 0)
    return layer < int(layers.size()) && layers[layer].FindState(state) >= 0 ? layer : -1;
  for (std::size_t i = 0; i < layers.size(); ++i)
    if (layers[i].FindState(state) >= 0) return int(i);
  return -1;
}

// Shared by Play and CrossFade, and ignores transition conditions. A missing or non-finite start
// becomes 0, and a non-finite duration switches at once.
bool Animator::Jump(std::string_view state, int layer, std::optional<float> normalizedTime,
                    float duration) {
  if (!runtime) return false;
  int l = ResolveLayer(state, layer);
  if (l < 0) {
    Warn(Cat("state:", state),
         Cat("no state \"", state, "\"", layer >= 0 ? Cat(" in layer ", layer) : ""));
    return false;
  }
  int s = runtime->controller->layers[l].FindState(state);
  float start = normalizedTime && std::isfinite(*normalizedTime) ? *normalizedTime : 0.0f;
  runtime->Enter(runtime->layers[l], s, start, std::isfinite(duration) ? duration : 0.0f);
  return true;
}

bool Animator::Play(std::string_view state, int layer, std::optional<float> normalizedTime) {
  return Jump(state, layer, normalizedTime, 0);
}

bool Animator::CrossFade(std::string_view state, float duration, int layer,
                         std::optional<float> normalizedTime) {
  return Jump(state, layer, normalizedTime, duration);
}

namespace {
AnimatorStateInfo DescribeState(const StateDef& state, double time, float length) {
  AnimatorStateInfo info;
  info.name = state.name;
  info.normalizedTime = float(time);
  info.length = length;
  info.loop = state.Loops();
  return info;
}
}  // namespace

// During a fade this is still the outgoing state; GetNextState describes the incoming one.
AnimatorStateInfo Animator::GetCurrentState(int layer) const {
  if (layer < 0 || layer >= LayerCount()) return {};
  auto& pb = runtime->layers[layer].current;
  const StateDef& state = runtime->State(layer, pb.state);
  return DescribeState(state, pb.time, runtime->Length(state));
}

AnimatorStateInfo Animator::GetNextState(int layer) const {
  if (!IsInTransition(layer)) return {};
  auto& pb = runtime->layers[layer].next;
  const StateDef& state = runtime->State(layer, pb.state);
  return DescribeState(state, pb.time, runtime->Length(state));
}

bool Animator::IsInTransition(int layer) const {
  return layer >= 0 && layer < LayerCount() && runtime->layers[layer].fading;
}

// --- bones ---

GameObject* Animator::GetBoneTransform(HumanBone bone) const {
  int index = int(bone);
  if (index < 0 || index >= int(boneTargets.size())) return nullptr;
  return boneTargets[index].Get();
}

// Lasts for one evaluation, so a caller must set it again every frame. A second call for the same
// bone replaces the first.
void Animator::SetBoneLocalRotation(HumanBone bone, const Quat& rotation) {
  for (auto& [b, q] : boneOverrides)
    if (b == bone) {
      q = rotation;
      return;
    }
  boneOverrides.emplace_back(bone, rotation);
}

// --- evaluation ---

void Animator::Evaluate(float deltaTime) {
  // Picks up a name written straight into the field while nothing is loaded.
  if (!runtime && !controller.empty() && controller != attemptedController)
    SetController(controller);
  if (!runtime) {
    boneOverrides.clear();
    return;
  }
  Runtime& r = *runtime;
  float step = std::isfinite(deltaTime) ? deltaTime * speed : 0.0f;
  // Finite factors can still overflow when multiplied, and `speed` itself may not be finite.
  if (!std::isfinite(step)) step = 0;
  r.events.clear();

  // Advancing comes first because exit times are tested against the span just covered. No
  // transition starts during a fade, but one may start in the evaluation that ends it.
  for (int l = 0; l < int(r.layers.size()); ++l) {
    Runtime::Layer& layer = r.layers[l];
    r.Advance(l, layer.current, step);
    if (layer.fading) {
      r.Advance(l, layer.next, step);
      // The absolute value lets a fade finish when playback runs backwards.
      layer.fadeElapsed += std::abs(step);
      if (layer.fadeElapsed >= layer.fadeDuration) {
        layer.current = layer.next;
        layer.fading = false;
      }
    }
    if (!layer.fading) r.TryTransitions(l);
  }

  // Where poses are skipped, states, transitions and events above still run; only bindings that
  // carry kept parts are then sampled and written.
  bool writePose = AlwaysWritePose || GetWorld().Local<AnimationSettings>().writePoses;
  bool onlyKept = !writePose && r.anyKept;
  if (writePose || onlyKept) {
    GameObject& self = gameObject();
    Vec3 rootDelta(0);
    // Starting from rest means a property that no playing state animates returns to its rest value
    // instead of holding its last pose.
    for (std::size_t b = 0; b < r.bindings.size(); ++b) r.pose[b] = r.bindings[b].rest;
    for (int l = 0; l < int(r.layers.size()); ++l) {
      Runtime::Layer& layer = r.layers[l];
      std::fill(r.weight.begin(), r.weight.end(), 0.0f);
      std::fill(r.sum.begin(), r.sum.end(), Vec4(0));
      float fade = layer.fading && layer.fadeDuration > 0
                       ? Clamp01(layer.fadeElapsed / layer.fadeDuration)
                       : 0.0f;
      r.Contribute(l, layer.current, 1 - fade, onlyKept);
      if (layer.fading) r.Contribute(l, layer.next, fade, onlyKept);
      float layerWeight = l == 0 ? 1.0f : layer.weight;
      if (l == 0 && applyRootMotion && writePose) {
        rootDelta += r.RootMotion(l, layer.current, 1 - fade);
        if (layer.fading) rootDelta += r.RootMotion(l, layer.next, fade);
      }
      if (layerWeight <= 0) continue;
      for (std::size_t b = 0; b < r.bindings.size(); ++b) {
        float w = std::min(r.weight[b], 1.0f);
        if (w <= 0 || !layer.allowed[b]) continue;
        // Where only part of a cross-fade animates a property, the rest keeps the value below.
        Vec4 value = r.sum[b] + r.pose[b] * (1 - w);
        // Adding weights can go slightly past 1, so the sum is divided back to a true average.
        if (r.weight[b] > 1) value = r.sum[b] / r.weight[b];
        // Each layer pulls the result below towards its own value: at weight 0.5, 10 below and 30
        // here give 20. Layer order therefore matters.
        r.pose[b] = r.pose[b] + (value - r.pose[b]) * layerWeight;
      }
    }
    for (std::size_t b = 0; b < r.bindings.size(); ++b) {
      auto& binding = r.bindings[b];
      if (binding.root || (onlyKept && !binding.kept)) continue;
      GameObject* target = binding.target.Get();
      if (!target) continue;
      const Vec4& v = r.pose[b];
      switch (binding.property) {
        case TrackProperty::Position: target->SetLocalPosition(Vec3(v)); break;
        case TrackProperty::Scale: target->SetLocalScale(Vec3(v)); break;
        case TrackProperty::Rotation: {
          float length = glm::length(v);
          // Mixing leaves the quaternion shorter than unit length, so it is normalised. One that
          // nearly cancelled out has no usable direction, and the object keeps its rotation.
          if (length > 1e-6f) target->SetLocalRotation(ToQuat(v / length));
          break;
        }
      }
    }
    if (applyRootMotion && rootDelta != Vec3(0))
      self.SetLocalPosition(self.LocalPosition() + self.LocalRotation() * rootDelta);
    // Sent after the pose is written, so handlers can read it, and before the overrides, so a bone
    // rotation they set applies in this same evaluation.
    if (writePose)
      for (int l = 0; l < int(r.layers.size()); ++l)
        if (r.controller->layers[l].ikPass) self.SendMessage("OnAnimatorIK", l);
    for (auto& [bone, rotation] : boneOverrides)
      if (GameObject* target = GetBoneTransform(bone);
          target && (writePose || HoldsKeptPart(*target)))
        target->SetLocalRotation(rotation);
  }
  // Cleared even when no pose was written, so old overrides do not pile up.
  boneOverrides.clear();

  if (r.droppedEvents) {
    r.droppedEvents = false;
    Warn("events", Cat("more than ", kMaxEventsPerEvaluation,
                       " animation events in one frame; the rest were dropped"));
  }
  // Handlers may set parameters, play states or even change the controller: the list is
  // copied and the controller (which owns the events' clips) kept alive until they all ran.
  auto keepAlive = r.controller;
  auto events = r.events;
  r.events.clear();
  GameObject& self = gameObject();
  for (auto& pending : events) {
    const AnimationEvent& e = *pending.event;
    switch (e.argument) {
      case AnimationEvent::Argument::None: self.SendMessage(e.function); break;
      case AnimationEvent::Argument::Int: self.SendMessage(e.function, e.intValue); break;
      case AnimationEvent::Argument::Float: self.SendMessage(e.function, e.floatValue); break;
      case AnimationEvent::Argument::String: self.SendMessage(e.function, e.stringValue); break;
    }
  }
}

}  // namespace kelto
