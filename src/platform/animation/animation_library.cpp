/*
 * Turns JSON files into the clips and animator controllers of a library. The record codecs first
 * read a file into plain Desc structs that mirror the JSON; a Build function then checks the
 * values and resolves names to indices and shared pointers. Errors gather in a ReadContext, whose
 * path follows the place being read, and an object enters the library only if its file gave none.
 * Clips must be loaded before the controllers that name them. WorldAnimations loads one library
 * per world on first use, while CheckAnimationContent fills a temporary one to check templates and
 * scenes as well.
 */
#include "platform/animation/animation_library.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "platform/engine/component_type.h"
#include "platform/engine/content.h"
#include "platform/engine/log.h"
#include "platform/engine/world.h"

namespace kelto {

// A value that level data may leave out; `set` tells whether it was given.
template <class T>
struct Given {
  bool set = false;
  // Keeps the type's empty or zero value when the key is left out, so it can be read without
  // testing `set`: BuildClip walks key lists that were not given as empty ones, and
  // BuildTransition copies such an exit time as 0.
  T value{};
};

// Reads exactly as T does and reports T's own type name, so the wrapper does not show in messages.
// It relies on being called only for a key the data has. `set` is raised before the value is read,
// so a key with a bad value still counts as given.
template <class T>
struct FieldCodec<Given<T>> {
  static std::string_view TypeName() { return FieldCodec<T>::TypeName(); }
  static void Read(const Value& v, Given<T>& out, ReadContext& c) {
    out.set = true;
    FieldCodec<T>::Read(v, out.value, c);
  }
};

// The words for parameter types in controller files. TypeWord searches the same table from value
// to word, so an enumerator without an entry here would be reported as "float".
template <>
struct EnumNames<ParameterType> {
  static constexpr std::pair<std::string_view, ParameterType> values[] = {
      {"float", ParameterType::Float},
      {"int", ParameterType::Int},
      {"bool", ParameterType::Bool},
      {"trigger", ParameterType::Trigger}};
};

// The words for condition modes. "true" and "false" test bools, the other four test numbers;
// BuildCondition decides which of them fit the parameter's type.
template <>
struct EnumNames<ConditionMode> {
  static constexpr std::pair<std::string_view, ConditionMode> values[] = {
      {"true", ConditionMode::If},         {"false", ConditionMode::IfNot},
      {"greater", ConditionMode::Greater}, {"less", ConditionMode::Less},
      {"equals", ConditionMode::Equals},   {"notEqual", ConditionMode::NotEqual}};
};

namespace {

// The shortest clip and cross-fade lengths that make sense at any frame rate; shorter clips
// would pass their events hundreds of times in one long frame.
constexpr float kMinClipDuration = 0.001f;

// --- file descriptions, read with the engine's record codecs (unknown keys are errors) ---

struct KeyDesc {
  float time = 0;
  Vec3 value{0, 0, 0};
};

// A parameter default or condition value: a number or a bool.
struct ScalarDesc {
  // Tells which of the two values below was read; the other keeps its default.
  bool isBool = false;
  bool boolean = false;
  double number = 0;
};

}  // namespace

// A key is written as a pair, for example [0.5, [0, 90, 0]]: the time in seconds, then three
// numbers. For a rotation the three are Euler angles, which BuildTrack converts.
template <>
struct FieldCodec<KeyDesc> {
  static std::string_view TypeName() { return "key"; }
  static void Read(const Value& v, KeyDesc& out, ReadContext& c) {
    if (!v.IsArray() || v.Items().size() != 2 || !v.Items()[0].IsNumber()) {
      c.Fail(Cat("expected a key [time, [x, y, z]], found ", DescribeKind(v)));
      return;
    }
    out.time = float(v.Items()[0].AsNumber());
    // Errors in the three numbers are reported at element 1 of the pair. ReadNumbers gets the
    // address of x and fills three floats, which relies on x, y and z lying side by side in Vec3.
    PathStep step(c, 1);
    ReadNumbers(v.Items()[1], &out.value.x, 3, c);
  }
};

template <>
struct FieldCodec<ScalarDesc> {
  static std::string_view TypeName() { return "number or bool"; }
  // A bool is kept apart from a number instead of becoming 0 or 1, so that BuildCondition and
  // BuildController can refuse a bool where a number belongs, and the reverse.
  static void Read(const Value& v, ScalarDesc& out, ReadContext& c) {
    if (v.IsBool()) {
      out.isBool = true;
      out.boolean = v.AsBool();
    } else if (v.IsNumber()) {
      out.number = v.AsNumber();
    } else {
      c.Fail(Cat("expected a number or a bool, found ", DescribeKind(v)));
    }
  }
};

namespace {

struct TrackDesc {
  std::string path;
  // One entry may give up to three key lists for its path; BuildClip makes a separate ClipTrack of
  // each list given.
  Given<std::vector<KeyDesc>> position, rotation, scale;
  static void Describe(RecordBuilder<TrackDesc>& r) {
    r.Field("path", &TrackDesc::path)
        .Field("position", &TrackDesc::position)
        .Field("rotation", &TrackDesc::rotation)
        .Field("scale", &TrackDesc::scale);
  }
};

struct EventDesc {
  float time = 0;
  std::string function;
  // At most one of these may be given. The `set` flags tell an argument of 0 or "" from no
  // argument.
  Given<int> intArg;
  Given<float> floatArg;
  Given<std::string> stringArg;
  static void Describe(RecordBuilder<EventDesc>& r) {
    r.Field("time", &EventDesc::time)
        .Field("function", &EventDesc::function)
        .Field("int", &EventDesc::intArg)
        .Field("float", &EventDesc::floatArg)
        .Field("string", &EventDesc::stringArg);
  }
};

struct ClipDesc {
  // When left out, the clip ends at its latest key.
  Given<float> duration;
  bool loop = false;
  std::vector<TrackDesc> tracks;
  std::vector<EventDesc> events;
  static void Describe(RecordBuilder<ClipDesc>& r) {
    r.Field("duration", &ClipDesc::duration)
        .Field("loop", &ClipDesc::loop)
        .Field("tracks", &ClipDesc::tracks)
        .Field("events", &ClipDesc::events);
  }
};

struct ParameterDesc {
  std::string name;
  ParameterType type = ParameterType::Float;
  Given<ScalarDesc> defaultValue;
  static void Describe(RecordBuilder<ParameterDesc>& r) {
    r.Field("name", &ParameterDesc::name)
        .Field("type", &ParameterDesc::type)
        .Field("default", &ParameterDesc::defaultValue);
  }
};

struct ConditionDesc {
  std::string parameter;
  // Whether a mode and a value are needed depends on the parameter's type, which is not known
  // until BuildCondition has found the parameter, so both may be left out as far as the codec is
  // concerned.
  Given<ConditionMode> mode;
  Given<ScalarDesc> value;
  static void Describe(RecordBuilder<ConditionDesc>& r) {
    r.Field("parameter", &ConditionDesc::parameter)
        .Field("mode", &ConditionDesc::mode)
        .Field("value", &ConditionDesc::value);
  }
};

struct TransitionDesc {
  // The name of a state in the same layer; BuildTransition turns it into an index.
  std::string to;
  std::vector<ConditionDesc> conditions;
  // Giving this key is what makes a transition have an exit time, so an exit time of 0 differs
  // from none.
  Given<float> exitTime;
  float duration = 0;
  float offset = 0;
  bool canTransitionToSelf = false;
  static void Describe(RecordBuilder<TransitionDesc>& r) {
    r.Field("to", &TransitionDesc::to)
        .Field("conditions", &TransitionDesc::conditions)
        .Field("exitTime", &TransitionDesc::exitTime)
        .Field("duration", &TransitionDesc::duration)
        .Field("offset", &TransitionDesc::offset)
        .Field("canTransitionToSelf", &TransitionDesc::canTransitionToSelf);
  }
};

struct MotionDesc {
  std::string clip;
  float threshold = 0;
  static void Describe(RecordBuilder<MotionDesc>& r) {
    r.Field("clip", &MotionDesc::clip).Field("threshold", &MotionDesc::threshold);
  }
};

struct BlendDesc {
  std::string parameter;
  std::vector<MotionDesc> motions;
  static void Describe(RecordBuilder<BlendDesc>& r) {
    r.Field("parameter", &BlendDesc::parameter).Field("motions", &BlendDesc::motions);
  }
};

struct StateDesc {
  std::string name;
  // A state gives exactly one of `clip` and `blend`; BuildState refuses both together and neither.
  Given<std::string> clip;
  Given<BlendDesc> blend;
  float speed = 1;
  std::string speedParameter;
  std::vector<TransitionDesc> transitions;
  static void Describe(RecordBuilder<StateDesc>& r) {
    r.Field("name", &StateDesc::name)
        .Field("clip", &StateDesc::clip)
        .Field("blend", &StateDesc::blend)
        .Field("speed", &StateDesc::speed)
        .Field("speedParameter", &StateDesc::speedParameter)
        .Field("transitions", &StateDesc::transitions);
  }
};

struct LayerDesc {
  std::string name;
  float weight = 1;
  std::vector<std::string> mask;
  bool ikPass = false;
  Given<std::string> defaultState;
  std::vector<StateDesc> states;
  std::vector<TransitionDesc> anyState;
  static void Describe(RecordBuilder<LayerDesc>& r) {
    r.Field("name", &LayerDesc::name)
        .Field("weight", &LayerDesc::weight)
        .Field("mask", &LayerDesc::mask)
        .Field("ikPass", &LayerDesc::ikPass)
        .Field("defaultState", &LayerDesc::defaultState)
        .Field("states", &LayerDesc::states)
        .Field("anyState", &LayerDesc::anyState);
  }
};

struct ControllerDesc {
  std::vector<ParameterDesc> parameters;
  std::vector<LayerDesc> layers;
  static void Describe(RecordBuilder<ControllerDesc>& r) {
    r.Field("parameters", &ControllerDesc::parameters).Field("layers", &ControllerDesc::layers);
  }
};

// "." and "/" name the animated object itself, like "".
std::string NormalisePath(std::string path) {
  if (path == "." || path == "/") return "";
  while (!path.empty() && path.back() == '/') path.pop_back();
  // Gives an object one spelling, "Body/LeftArm/" becoming "Body/LeftArm", so that BuildClip's
  // search for a second track finds it under either form.
  return path;
}

// These words serve as path steps in error reports, so they must stay equal to the keys that
// TrackDesc::Describe registers.
std::string_view PropertyKey(TrackProperty property) {
  switch (property) {
    case TrackProperty::Position: return "position";
    case TrackProperty::Rotation: return "rotation";
    case TrackProperty::Scale: return "scale";
  }
  return "position";
}

// --- clips ---

void BuildTrack(const std::string& path, TrackProperty property, const std::vector<KeyDesc>& keys,
                float duration, AnimationClip& clip, ReadContext& c) {
  // Adds one track to the clip, or reports the first bad key and adds nothing.
  PathStep step(c, PropertyKey(property));
  if (keys.empty()) {
    c.Fail("a track needs at least one key");
    return;
  }
  ClipTrack track;
  track.path = path;
  track.property = property;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    PathStep key(c, i);
    const KeyDesc& k = keys[i];
    // A time up to 1e-4 s past the end is accepted as rounding and pulled back when stored: in a
    // clip of 1 s, a key at 1.00005 s is kept at 1 s. NaN would pass both comparisons, hence the
    // separate finite test.
    if (!std::isfinite(k.time) || k.time < 0 || k.time > duration + 1e-4f) {
      c.Fail(Cat("key time ", k.time, " is outside the clip (0 to ", duration, " s)"));
      return;
    }
    // ClipTrack::Sample searches the times by halving, which needs them in ascending order. Equal
    // times are allowed and make a jump: with keys at 0, 1, 1 and 2 s, the value heads for the
    // second key until 1 s and goes on from the third.
    if (i > 0 && k.time < keys[i - 1].time) {
      c.Fail("keys must be in time order");
      return;
    }
    if (!IsFinite(k.value)) {
      c.Fail("key values must be finite numbers");
      return;
    }
    Vec4 value(k.value, 0);
    if (property == TrackProperty::Rotation) {
      // The angles become a quaternion once, at load. It is stored as x, y, z, w, the order Sample
      // reads, although Quat's constructor takes w first.
      Quat q = Euler(k.value);
      value = Vec4(q.x, q.y, q.z, q.w);
      // Neighbouring keys in the same hemisphere, so each step turns the short way.
      if (!track.values.empty() && glm::dot(value, track.values.back()) < 0) value = -value;
    }
    track.times.push_back(std::min(k.time, duration));
    track.values.push_back(value);
  }
  clip.tracks.push_back(std::move(track));
}

// Fills `clip` from one file's JSON and returns whether no error was found. Unreadable structure
// or a bad duration ends the work at once, because the later checks measure times against the
// duration. After that every track and event is visited even when an earlier one failed, so that
// one load reports errors from all of them.
bool BuildClip(std::string name, const Value& root, ReadContext& c, AnimationClip& clip) {
  ClipDesc desc;
  FieldCodec<ClipDesc>::Read(root, desc, c);
  if (c.Failed()) return false;
  clip.name = std::move(name);
  clip.loop = desc.loop;
  // The latest key time over all tracks and properties. It is a maximum and not the last element,
  // because the order of the keys is not checked until BuildTrack. Events do not count, so a clip
  // with events alone must give a duration.
  float lastKey = 0;
  for (auto& track : desc.tracks)
    for (auto* keys : {&track.position, &track.rotation, &track.scale})
      for (auto& k : keys->value) lastKey = std::max(lastKey, k.time);
  if (desc.duration.set) {
    PathStep step(c, "duration");
    // Written as a negated comparison so that NaN is refused too.
    if (!(desc.duration.value >= kMinClipDuration) || !std::isfinite(desc.duration.value))
      c.Fail(Cat("a clip lasts at least ", kMinClipDuration, " s"));
    clip.duration = desc.duration.value;
  } else if (lastKey >= kMinClipDuration) {
    // With position keys up to 0.4 s and rotation keys up to 1.2 s, the clip lasts 1.2 s.
    clip.duration = lastKey;
  } else {
    c.Fail("give a \"duration\": the keys of this clip span no time");
  }
  if (c.Failed()) return false;

  // The path and property pairs used so far in this clip. Two entries may share a path as long as
  // they animate different properties.
  std::set<std::pair<std::string, TrackProperty>> seen;
  for (std::size_t i = 0; i < desc.tracks.size(); ++i) {
    PathStep list(c, "tracks");
    PathStep item(c, i);
    const TrackDesc& t = desc.tracks[i];
    std::string path = NormalisePath(t.path);
    const std::pair<const Given<std::vector<KeyDesc>>*, TrackProperty> lists[] = {
        {&t.position, TrackProperty::Position},
        {&t.rotation, TrackProperty::Rotation},
        {&t.scale, TrackProperty::Scale}};
    bool any = false;
    for (auto& [keys, property] : lists) {
      if (!keys->set) continue;
      // Noted before the test for a second track, so that an entry whose only list is a duplicate
      // is not also reported as having no keys.
      any = true;
      if (!seen.insert({path, property}).second) {
        PathStep step(c, PropertyKey(property));
        c.Fail(Cat("\"", path, "\" has a second ", PropertyKey(property), " track"));
        continue;
      }
      BuildTrack(path, property, keys->value, clip.duration, clip, c);
    }
    if (!any) c.Fail("a track needs \"position\", \"rotation\" or \"scale\" keys");
  }

  for (std::size_t i = 0; i < desc.events.size(); ++i) {
    PathStep list(c, "events");
    PathStep item(c, i);
    const EventDesc& e = desc.events[i];
    AnimationEvent event;
    event.time = e.time;
    event.function = e.function;
    if (e.function.empty()) {
      PathStep step(c, "function");
      c.Fail("an event needs the name of the operation it calls");
    }
    if (!std::isfinite(e.time) || e.time < 0 || e.time > clip.duration + 1e-4f) {
      PathStep step(c, "time");
      c.Fail(Cat("event time ", e.time, " is outside the clip (0 to ", clip.duration, " s)"));
    }
    // Pulls an event within the accepted 1e-4 s back to the end of the clip. Its time divided by
    // the duration then stays within 0 to 1, the range CountPasses takes for a point.
    event.time = std::clamp(e.time, 0.0f, clip.duration);
    // Each flag counts as 0 or 1, so the sum is the number of arguments given. With more than one,
    // the chain below still takes the first, but the error keeps the clip out of the library.
    int arguments = int(e.intArg.set) + int(e.floatArg.set) + int(e.stringArg.set);
    if (arguments > 1) c.Fail("an event carries at most one of \"int\", \"float\", \"string\"");
    if (e.intArg.set) {
      event.argument = AnimationEvent::Argument::Int;
      event.intValue = e.intArg.value;
    } else if (e.floatArg.set) {
      event.argument = AnimationEvent::Argument::Float;
      event.floatValue = e.floatArg.value;
    } else if (e.stringArg.set) {
      event.argument = AnimationEvent::Argument::String;
      event.stringValue = e.stringArg.value;
    }
    clip.events.push_back(std::move(event));
  }
  // Events may stand in the file in any order, unlike keys. The stable sort keeps events of equal
  // time in file order.
  std::stable_sort(
      clip.events.begin(), clip.events.end(),
      [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
  return !c.Failed();
}

// --- controllers ---

std::string_view TypeWord(ParameterType type) {
  // Searches the table the codec reads from, so that messages use the same words as the files.
  for (auto& [name, value] : EnumNames<ParameterType>::values)
    if (value == type) return name;
  return "float";
}

std::string_view ModeWord(ConditionMode mode) {
  for (auto& [name, value] : EnumNames<ConditionMode>::values)
    if (value == mode) return name;
  return "true";
}

bool IsWhole(double v) {
  // Infinity equals its own floor, so the finite test is needed beside the comparison. 3.0 and
  // -2.0 are whole, 2.5 is not.
  return std::isfinite(v) && v == std::floor(v);
}

// Resolves the parameter of a condition and checks that its mode and value fit its type.
void BuildCondition(const ConditionDesc& desc, const AnimatorController& controller, Condition& out,
                    ReadContext& c) {
  // The condition keeps an index in place of the name, so all parameters must be in the controller
  // before its first layer is built.
  out.parameter = controller.FindParameter(desc.parameter);
  if (out.parameter < 0) {
    PathStep step(c, "parameter");
    c.Fail(Cat("unknown parameter \"", desc.parameter, "\""));
    return;
  }
  ParameterType type = controller.parameters[out.parameter].type;
  auto fail = [&](std::string message) {
    PathStep step(c, "mode");
    c.Fail(std::move(message));
  };
  switch (type) {
    case ParameterType::Trigger:
      // A trigger can only be tested for being set. A given mode of "true" says the same and is
      // accepted; any other mode, or a value, is an error.
      out.mode = ConditionMode::If;
      if (desc.mode.set && desc.mode.value != ConditionMode::If)
        fail(Cat("a trigger condition has no mode (found \"", ModeWord(desc.mode.value), "\")"));
      if (desc.value.set) fail("a trigger condition has no value");
      return;
    case ParameterType::Bool:
      // The mode defaults to "true", so a condition on a bool may consist of the parameter's name
      // alone.
      out.mode = desc.mode.set ? desc.mode.value : ConditionMode::If;
      if (out.mode != ConditionMode::If && out.mode != ConditionMode::IfNot)
        fail(Cat("a bool is tested with \"true\" or \"false\", not \"", ModeWord(out.mode), "\""));
      if (desc.value.set) fail("a bool condition takes its value from its mode");
      return;
    case ParameterType::Int:
    case ParameterType::Float: {
      if (!desc.mode.set) {
        fail(Cat("a condition on the ", TypeWord(type), " \"", desc.parameter, "\" needs a mode"));
        return;
      }
      out.mode = desc.mode.value;
      // Both number types can be tested with "greater" and "less", but equality is for ints only,
      // as rounding makes exact equality of floats unreliable.
      bool numeric = out.mode == ConditionMode::Greater || out.mode == ConditionMode::Less ||
                     (type == ParameterType::Int &&
                      (out.mode == ConditionMode::Equals || out.mode == ConditionMode::NotEqual));
      if (!numeric) {
        fail(Cat("a ", TypeWord(type), " cannot be tested with \"", ModeWord(out.mode), "\""));
        return;
      }
      PathStep step(c, "value");
      if (!desc.value.set || desc.value.value.isBool) {
        c.Fail(Cat("a condition on the ", TypeWord(type), " \"", desc.parameter,
                   "\" needs a number \"value\""));
        return;
      }
      // An int can never equal 2.5, so a fractional value is refused for every mode, "greater" and
      // "less" included.
      if (type == ParameterType::Int && !IsWhole(desc.value.value.number)) {
        c.Fail(Cat("an int is compared with a whole number, not ", desc.value.value.number));
        return;
      }
      out.threshold = float(desc.value.value.number);
      return;
    }
  }
}

// Checks one transition and resolves its target. Names are looked up in `states`, the
// descriptions, because BuildState fills the layer's own states one after the other and later ones
// have no name yet; an index means the same state in both lists. An error does not end the
// function, so several faults can be reported together.
void BuildTransition(const TransitionDesc& desc, const LayerDef& layer,
                     const std::vector<StateDesc>& states, const AnimatorController& controller,
                     bool fromAnyState, TransitionDef& out, ReadContext& c) {
  // Relies on `target` being negative in a fresh TransitionDef; if no name matches, it stays so
  // and the error below follows.
  for (std::size_t i = 0; i < states.size(); ++i)
    if (states[i].name == desc.to) out.target = int(i);
  if (out.target < 0) {
    PathStep step(c, "to");
    c.Fail(Cat("unknown state \"", desc.to, "\" in layer \"", layer.name, "\""));
  }
  out.hasExitTime = desc.exitTime.set;
  out.exitTime = desc.exitTime.value;
  // Values above 1 are accepted, since normalised time counts whole passes: 2.5 is the middle of
  // the third pass.
  if (out.hasExitTime && !(out.exitTime >= 0 && std::isfinite(out.exitTime))) {
    PathStep step(c, "exitTime");
    c.Fail("an exit time is a normalised time of 0 or more");
  }
  if (fromAnyState && out.hasExitTime) {
    PathStep step(c, "exitTime");
    c.Fail("a transition from any state has no exit time");
  }
  out.duration = desc.duration;
  // A duration of 0 is allowed. The negated comparison catches NaN, and the finite test catches
  // infinity.
  if (!(desc.duration >= 0) || !std::isfinite(desc.duration)) {
    PathStep step(c, "duration");
    c.Fail("a cross-fade lasts 0 seconds or more");
  }
  out.offset = desc.offset;
  // NaN and infinity fail this range test by themselves, so no separate finite test is needed.
  if (!(desc.offset >= 0 && desc.offset <= 1)) {
    PathStep step(c, "offset");
    c.Fail("an offset is a normalised time from 0 to 1");
  }
  out.canTransitionToSelf = desc.canTransitionToSelf;
  if (!fromAnyState && desc.canTransitionToSelf) {
    PathStep step(c, "canTransitionToSelf");
    c.Fail("only transitions from any state may have \"canTransitionToSelf\"");
  }
  // With neither a condition nor an exit time, the transition would have nothing to wait for.
  if (desc.conditions.empty() && !out.hasExitTime)
    c.Fail("a transition without an exit time needs at least one condition");
  for (std::size_t i = 0; i < desc.conditions.size(); ++i) {
    PathStep list(c, "conditions");
    PathStep item(c, i);
    Condition condition;
    BuildCondition(desc.conditions[i], controller, condition, c);
    // Added even after an error; the whole controller is then dropped by AddController.
    out.conditions.push_back(condition);
  }
}

std::shared_ptr<const AnimationClip> FindClip(const AnimationLibrary& library,
                                              const std::string& name, ReadContext& c) {
  // Returns null after reporting an unknown name. Callers store the null and go on looking for
  // further errors, as a controller with an error does not enter the library.
  auto clip = library.Clip(name);
  if (!clip) c.Fail(Cat("unknown clip \"", name, "\""));
  return clip;
}

// Fills one state: what it plays, how fast, and its transitions. `out` is an element of
// `layer.states`, so that list must not grow during this call or the reference would dangle.
// `layer` is otherwise used only for its name in messages.
void BuildState(const StateDesc& desc, const std::vector<StateDesc>& states,
                const AnimationLibrary& library, AnimatorController& controller, LayerDef& layer,
                StateDef& out, ReadContext& c) {
  out.name = desc.name;
  out.speed = desc.speed;
  if (!std::isfinite(desc.speed)) {
    PathStep step(c, "speed");
    c.Fail("a state's speed is a finite number");
  }
  // The flags are equal when both keys or neither were given, so one comparison covers both
  // mistakes.
  if (desc.clip.set == desc.blend.set) c.Fail("a state plays either a \"clip\" or a \"blend\"");
  if (desc.clip.set) {
    PathStep step(c, "clip");
    out.clip = FindClip(library, desc.clip.value, c);
  } else if (desc.blend.set) {
    PathStep step(c, "blend");
    const BlendDesc& blend = desc.blend.value;
    out.blendParameter = controller.FindParameter(blend.parameter);
    // An unknown parameter is handled first because the type check in the next branch uses the
    // result as an index.
    if (out.blendParameter < 0) {
      PathStep param(c, "parameter");
      c.Fail(Cat("unknown parameter \"", blend.parameter, "\""));
    } else if (controller.parameters[out.blendParameter].type != ParameterType::Float) {
      PathStep param(c, "parameter");
      c.Fail(Cat("a blend follows a float parameter; \"", blend.parameter, "\" is ",
                 TypeWord(controller.parameters[out.blendParameter].type)));
    }
    if (blend.motions.empty()) c.Fail("a blend needs at least one motion");
    if (blend.motions.size() > kMaxBlendMotions)
      c.Fail(Cat("a blend mixes at most ", kMaxBlendMotions, " motions"));
    for (std::size_t i = 0; i < blend.motions.size(); ++i) {
      PathStep list(c, "motions");
      PathStep item(c, i);
      BlendChild child;
      {
        // The inner block ends the "clip" step here, so that an error in the threshold is not
        // reported under "clip".
        PathStep clip(c, "clip");
        child.clip = FindClip(library, blend.motions[i].clip, c);
      }
      child.threshold = blend.motions[i].threshold;
      // Thresholds must rise strictly: 0, 1, 1 is refused at the third motion, since two motions
      // at one value leave no span to mix over. The first motion has no neighbour to compare with.
      if (i > 0 && !(child.threshold > out.blend.back().threshold)) {
        PathStep threshold(c, "threshold");
        c.Fail("blend thresholds must rise from one motion to the next");
      }
      out.blend.push_back(std::move(child));
    }
  }
  if (!desc.speedParameter.empty()) {
    PathStep step(c, "speedParameter");
    // Resolved only when a name is given; otherwise the state keeps the initial value of
    // `speedParameter`.
    out.speedParameter = controller.FindParameter(desc.speedParameter);
    if (out.speedParameter < 0)
      c.Fail(Cat("unknown parameter \"", desc.speedParameter, "\""));
    else if (controller.parameters[out.speedParameter].type != ParameterType::Float)
      c.Fail(Cat("a speed parameter is a float; \"", desc.speedParameter, "\" is ",
                 TypeWord(controller.parameters[out.speedParameter].type)));
  }
  for (std::size_t i = 0; i < desc.transitions.size(); ++i) {
    PathStep list(c, "transitions");
    PathStep item(c, i);
    TransitionDef transition;
    BuildTransition(desc.transitions[i], layer, states, controller, false, transition, c);
    out.transitions.push_back(std::move(transition));
  }
}

// Builds a controller in an order that the later steps rely on. Parameters come first, because
// conditions, blends and speeds look them up in the controller. Each layer then gets its empty
// states, their contents, the default state and the transitions from any state. Only unreadable
// structure ends the work early; other errors gather and make the result false.
bool BuildController(std::string name, const Value& root, const AnimationLibrary& library,
                     ReadContext& c, AnimatorController& controller) {
  ControllerDesc desc;
  FieldCodec<ControllerDesc>::Read(root, desc, c);
  if (c.Failed()) return false;
  controller.name = std::move(name);

  for (std::size_t i = 0; i < desc.parameters.size(); ++i) {
    PathStep list(c, "parameters");
    PathStep item(c, i);
    const ParameterDesc& p = desc.parameters[i];
    ParameterDef def;
    def.name = p.name;
    def.type = p.type;
    if (p.name.empty()) {
      PathStep step(c, "name");
      c.Fail("a parameter needs a name");
    } else if (controller.FindParameter(p.name) >= 0) {
      PathStep step(c, "name");
      c.Fail(Cat("a second parameter named \"", p.name, "\""));
    }
    if (p.defaultValue.set) {
      PathStep step(c, "default");
      const ScalarDesc& v = p.defaultValue.value;
      // A trigger takes a bool as its default, just as a bool does.
      bool boolType = p.type == ParameterType::Bool || p.type == ParameterType::Trigger;
      if (boolType != v.isBool)
        c.Fail(
            Cat("the default of a ", TypeWord(p.type), " is ", boolType ? "a bool" : "a number"));
      else if (p.type == ParameterType::Int && !IsWhole(v.number))
        c.Fail(Cat("the default of an int is a whole number, not ", v.number));
      else if (p.type == ParameterType::Float && !std::isfinite(v.number))
        c.Fail("the default of a float is a finite number");
      // Defaults of all types are kept as one float: true becomes 1, false 0, and an int of 7
      // becomes 7.0.
      def.defaultValue = boolType ? (v.boolean ? 1.0f : 0.0f) : float(v.number);
    }
    // Added after the checks, so that the search for a second parameter of this name sees only
    // earlier ones and does not find the parameter itself.
    controller.parameters.push_back(std::move(def));
  }

  if (desc.layers.empty()) c.Fail("a controller needs at least one layer");
  for (std::size_t l = 0; l < desc.layers.size(); ++l) {
    PathStep list(c, "layers");
    PathStep item(c, l);
    const LayerDesc& ld = desc.layers[l];
    LayerDef layer;
    // The number is the layer's place counted from 0, so an unnamed first layer is "Layer 0".
    layer.name = ld.name.empty() ? Cat("Layer ", l) : ld.name;
    layer.weight = ld.weight;
    if (!(ld.weight >= 0 && ld.weight <= 1)) {
      PathStep step(c, "weight");
      c.Fail("a layer weight is from 0 to 1");
    }
    // Mask paths get the same form as the track paths in clips, so the two can be compared as
    // plain text.
    for (auto& path : ld.mask) layer.mask.push_back(NormalisePath(path));
    layer.ikPass = ld.ikPass;
    if (ld.states.empty()) c.Fail("a layer needs at least one state");
    for (std::size_t s = 0; s < ld.states.size(); ++s) {
      PathStep states(c, "states");
      PathStep state(c, s);
      if (ld.states[s].name.empty()) {
        PathStep step(c, "name");
        c.Fail("a state needs a name");
      }
      // Looks only at earlier states, so the first state with a name is not reported, just those
      // that repeat it.
      for (std::size_t other = 0; other < s; ++other)
        if (ld.states[other].name == ld.states[s].name) {
          PathStep step(c, "name");
          c.Fail(Cat("a second state named \"", ld.states[s].name, "\" in this layer"));
        }
      // Every state exists before transitions are resolved, so that they may point forwards.
      layer.states.emplace_back();
    }
    // The list of states has its full size by now, so the reference handed to BuildState stays
    // valid while that state is filled.
    for (std::size_t s = 0; s < ld.states.size(); ++s) {
      PathStep states(c, "states");
      PathStep state(c, s);
      BuildState(ld.states[s], ld.states, library, controller, layer, layer.states[s], c);
    }
    if (ld.defaultState.set) {
      // -1 stands for "not found" during the search. After the error the index goes back to 0, so
      // it does not stay out of range.
      layer.defaultState = -1;
      for (std::size_t s = 0; s < ld.states.size(); ++s)
        if (ld.states[s].name == ld.defaultState.value) layer.defaultState = int(s);
      if (layer.defaultState < 0) {
        PathStep step(c, "defaultState");
        c.Fail(Cat("unknown state \"", ld.defaultState.value, "\""));
        layer.defaultState = 0;
      }
    }
    for (std::size_t t = 0; t < ld.anyState.size(); ++t) {
      PathStep transitions(c, "anyState");
      PathStep transition(c, t);
      TransitionDef def;
      // States are filled by now, but the target is still looked up in the descriptions, as for a
      // state's own transitions. The `true` selects the stricter rules for a transition from any
      // state: no exit time, and leave to target the current state.
      BuildTransition(ld.anyState[t], layer, ld.states, controller, true, def, c);
      layer.anyState.push_back(std::move(def));
    }
    controller.layers.push_back(std::move(layer));
  }
  return !c.Failed();
}

// Every .json file under `folder`, by stem, in path order; unreadable files, parse errors and
// stems used twice are reported.
std::vector<std::pair<std::string, std::pair<std::string, Value>>> ReadFolder(
    const std::filesystem::path& folder, const std::string& reportFolder,
    std::vector<std::string>& errors) {
  namespace fs = std::filesystem;
  // Each element is the stem with a pair of the path used in reports and the parsed JSON;
  // LoadDirectory passes these on as `file.first` and `file.second`.
  std::vector<std::pair<std::string, std::pair<std::string, Value>>> out;
  std::error_code ec;
  // A folder that does not exist is no error and gives an empty list.
  if (!fs::is_directory(folder, ec)) return out;
  std::vector<fs::path> files;
  for (auto& entry : fs::recursive_directory_iterator(folder, ec))
    if (entry.is_regular_file() && entry.path().extension() == ".json")
      files.push_back(entry.path());
  // Directory iteration has no fixed order. Sorting makes the order of the errors, and the choice
  // between two files with one stem, the same on each run.
  std::sort(files.begin(), files.end());
  std::set<std::string> stems;
  for (auto& file : files) {
    std::string report = reportFolder + "/" + fs::relative(file, folder).generic_string();
    Value root;
    // A file that cannot be read does not claim its stem, so a later file with the same stem is
    // still taken.
    if (!ReadJsonFile(file, report, root, errors)) continue;
    std::string stem = file.stem().string();
    // The first file in path order keeps the name: of a/run.json and b/run.json, the second is
    // reported and skipped, although they lie in different folders.
    if (!stems.insert(stem).second) {
      errors.push_back(
          Cat(report, ": a file named \"", stem, "\" exists twice under ", reportFolder));
      continue;
    }
    out.push_back({stem, {report, std::move(root)}});
  }
  return out;
}

// Animator components in a template or scene tree that name a controller the library lacks.
void CheckControllerNames(const Value& v, const std::string& path, const AnimationLibrary& library,
                          std::vector<std::string>& errors) {
  // Visits the whole tree and lengthens the path at each level, so that an error names the exact
  // place of the component.
  if (v.IsArray()) {
    for (std::size_t i = 0; i < v.Items().size(); ++i)
      CheckControllerNames(v.Items()[i], Cat(path, "/", i), library, errors);
    return;
  }
  if (!v.IsObject()) return;
  // A component is recognised by its name under either of these keys.
  bool animator = v.GetString("type") == "Animator" || v.GetString("component") == "Animator";
  const Value* fields = v.Find("fields");
  if (animator && fields) {
    // A controller that is left out, is empty or is not a string is passed over here; only a name
    // the library does not know is reported.
    const Value* controller = fields->Find("controller");
    if (controller && controller->IsString() && !controller->AsString().empty() &&
        !library.Controller(controller->AsString()))
      errors.push_back(Cat(path, "/fields/controller: unknown animator controller \"",
                           controller->AsString(), "\""));
  }
  // The members of an Animator are searched too. Plain values are skipped because they cannot hold
  // a component.
  for (auto& [key, member] : v.Members())
    if (member.IsArray() || member.IsObject())
      CheckControllerNames(member, Cat(path, "/", key), library, errors);
}

}  // namespace

}  // namespace kelto

namespace kelto {

namespace {
// A problem with the whole file reads "file: message", not "file:: message".
void Report(const ReadContext& c, std::string_view file, std::vector<std::string>& errors) {
  // AddClip and AddController start the path as the file name and ":", so an error raised outside
  // any step begins with this prefix. One raised inside a step has more path after the first colon
  // and is passed on unchanged.
  std::string top = Cat(file, ":: ");
  for (auto& e : c.Errors())
    errors.push_back(e.rfind(top, 0) == 0 ? Cat(file, ": ", e.substr(top.size())) : e);
}
}  // namespace

// Loads all clips before the first controller, because BuildController looks clip names up in this
// library and refuses unknown ones. A bad file adds to `errors` and the others still load, though
// a controller that names a refused clip fails with it.
void AnimationLibrary::LoadDirectory(const std::filesystem::path& directory,
                                     std::string_view reportRoot,
                                     std::vector<std::string>& errors) {
  std::string root(reportRoot);
  for (auto& [name, file] : ReadFolder(directory / "clips", root + "/clips", errors))
    AddClip(name, file.second, file.first, errors);
  for (auto& [name, file] : ReadFolder(directory / "controllers", root + "/controllers", errors))
    AddController(name, file.second, file.first, errors);
}

// Adds a clip or replaces the one of the same name; a file with errors leaves the library as it
// was. Controllers built before a replacement keep the former clip, which their shared pointers
// hold alive.
bool AnimationLibrary::AddClip(std::string name, const Value& root, std::string_view file,
                               std::vector<std::string>& errors) {
  ReadContext c;
  c.path = Cat(file, ":");
  auto clip = std::make_shared<AnimationClip>();
  bool ok = BuildClip(name, root, c, *clip);
  Report(c, file, errors);
  if (ok) clips.insert_or_assign(std::move(name), std::move(clip));
  return ok;
}

// Works as AddClip does, but also reads this library to find the clips, so those the controller
// names must have been added before.
bool AnimationLibrary::AddController(std::string name, const Value& root, std::string_view file,
                                     std::vector<std::string>& errors) {
  ReadContext c;
  c.path = Cat(file, ":");
  auto controller = std::make_shared<AnimatorController>();
  bool ok = BuildController(name, root, *this, c, *controller);
  Report(c, file, errors);
  if (ok) controllers.insert_or_assign(std::move(name), std::move(controller));
  return ok;
}

// Returns null for an unknown name. The shared pointer keeps the clip valid for its holder even if
// the library replaces it later.
std::shared_ptr<const AnimationClip> AnimationLibrary::Clip(std::string_view name) const {
  auto it = clips.find(name);
  return it == clips.end() ? nullptr : it->second;
}

// Returns null for an unknown name, which CheckControllerNames uses as its test.
std::shared_ptr<const AnimatorController> AnimationLibrary::Controller(
    std::string_view name) const {
  auto it = controllers.find(name);
  return it == controllers.end() ? nullptr : it->second;
}

namespace {
struct WorldAnimationLibrary {
  // Tells a library that is empty after loading from one that was not loaded yet.
  bool loaded = false;
  AnimationLibrary library;
};
}  // namespace

AnimationLibrary& WorldAnimations(World& world) {
  auto& holder = world.Local<WorldAnimationLibrary>();
  if (!holder.loaded) {
    // Set before the loading starts, so that a world with faulty files or no content directory
    // does not try again at each call, and errors are logged once.
    holder.loaded = true;
    const std::filesystem::path& directory = world.Content().Directory();
    if (!directory.empty()) {
      std::vector<std::string> errors;
      holder.library.LoadDirectory(directory / "animations", "animations", errors);
      // Errors are only logged: whatever loaded correctly stays usable, and looking up a refused
      // name gives null.
      for (auto& e : errors) Log::Error(Cat("[Animation] ", e));
    }
  }
  return holder.library;
}

// Checks animation files and their uses without a World. The library lives only for this call and
// is filled first, since the trees are compared with its controllers.
void CheckAnimationContent(const ContentLibrary& content, std::vector<std::string>& errors) {
  AnimationLibrary library;
  library.LoadDirectory(content.Directory() / "animations", "animations", errors);
  // The ":" parts the file from the place inside it, giving paths of the form
  // "file:/key/0/fields/controller".
  for (auto& [name, file] : content.Templates())
    CheckControllerNames(file.root, file.path + ":", library, errors);
  for (auto& [name, file] : content.Scenes())
    CheckControllerNames(file.root, file.path + ":", library, errors);
}

}  // namespace kelto
