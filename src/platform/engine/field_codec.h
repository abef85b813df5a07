#pragma once
// How one level-data value becomes one typed field. Every field type of the component tables has
// a FieldCodec<T> with Read (value → field, reporting a typed error) and TypeName; the loader,
// the validator and the inspector all use the same codecs, so they cannot disagree.
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/engine/curve.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/engine/refs.h"
#include "platform/engine/strings.h"
#include "platform/engine/value.h"

namespace kelto {

class GameObject;

// Context of one read: where in the file we are, what to resolve after the whole object tree
// exists, and (for validation) how to check template and asset names.
class ReadContext {
 public:
  // A reference field waiting for its target, which exists once the whole scene or template
  // does. `apply` returns false when the object found does not fit (no such component).
  struct PendingRef {
    std::string jsonPath;
    std::string objectPath;
    std::function<bool(GameObject&)> apply;
  };

  void Fail(std::string message) { errors.push_back(path + ": " + std::move(message)); }
  bool Failed() const { return !errors.empty(); }
  const std::vector<std::string>& Errors() const { return errors; }
  // Takes over another context's errors (a template read inside a scene).
  void Merge(ReadContext& other) {
    for (auto& e : other.errors) errors.push_back(std::move(e));
    other.errors.clear();
  }
  void DeferResolve(std::string objectPath, std::function<bool(GameObject&)> apply) {
    refs.push_back({path, std::move(objectPath), std::move(apply)});
  }
  // Resolves every pending reference from `root` ("." is the root itself, "A/B" a descendant).
  void ResolveReferences(GameObject& root);

  // Name checks; when unset every name is accepted (run-time loads trust validated content).
  std::function<bool(std::string_view)> templateExists;
  std::function<bool(AssetKind, std::string_view)> assetExists;

  std::string path;  // JSON path of the value being read, e.g. "templates/A.json:/components/0"
  int depth = 0;     // objects being built above the current one, through template instances

 private:
  std::vector<std::string> errors;
  std::vector<PendingRef> refs;
};

// Appends a step to the context path for the lifetime of the guard.
class PathStep {
 public:
  PathStep(ReadContext& context, std::string_view step)
      : context(context), size(context.path.size()) {
    context.path.push_back('/');
    context.path.append(step);
  }
  PathStep(ReadContext& context, std::size_t index) : PathStep(context, std::to_string(index)) {}
  ~PathStep() { context.path.resize(size); }

 private:
  ReadContext& context;
  std::size_t size;
};

// Enumerations name their values for level data: specialise EnumNames<T> with a list of
// {name, value}. Level data may give either the name or the number.
template <class T>
struct EnumNames;

template <class T>
concept NamedEnum = std::is_enum_v<T> && requires {
  EnumNames<T>::values;
};

template <class T>
struct FieldCodec;

std::string_view DescribeKind(const Value& value);
// The message for a value of the right type that is not allowed: "value 300 is out of range
// (0..255)". Wrong types are reported as "expected ..., found ..." instead.
std::string OutOfRange(double value, double min, double max);

template <>
struct FieldCodec<bool> {
  static std::string_view TypeName() { return "bool"; }
  static void Read(const Value& v, bool& out, ReadContext& c) {
    if (v.IsBool())
      out = v.AsBool();
    else
      c.Fail(Cat("expected a bool, found ", DescribeKind(v)));
  }
};

// Integers of every width, range-checked.
template <class T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) struct FieldCodec<T> {
  static std::string_view TypeName() {
    if constexpr (std::is_same_v<T, uint8_t>)
      return "byte";
    else
      return "int";
  }
  static void Read(const Value& v, T& out, ReadContext& c) {
    if (!v.IsNumber() || v.AsNumber() != double(int64_t(v.AsNumber()))) {
      c.Fail(Cat("expected an integer, found ", DescribeKind(v)));
      return;
    }
    double n = v.AsNumber();
    if (n < double(std::numeric_limits<T>::min()) || n > double(std::numeric_limits<T>::max())) {
      c.Fail(OutOfRange(n, double(std::numeric_limits<T>::min()),
                        double(std::numeric_limits<T>::max())));
      return;
    }
    out = T(n);
  }
};

template <class T>
requires std::is_floating_point_v<T>
struct FieldCodec<T> {
  static std::string_view TypeName() { return "float"; }
  static void Read(const Value& v, T& out, ReadContext& c) {
    if (v.IsNumber())
      out = T(v.AsNumber());
    else
      c.Fail(Cat("expected a number, found ", DescribeKind(v)));
  }
};

template <>
struct FieldCodec<std::string> {
  static std::string_view TypeName() { return "string"; }
  static void Read(const Value& v, std::string& out, ReadContext& c) {
    if (v.IsString())
      out = v.AsString();
    else
      c.Fail(Cat("expected a string, found ", DescribeKind(v)));
  }
};

// Reads an array of exactly N numbers (vectors, colours, Euler angles).
bool ReadNumbers(const Value& v, float* out, std::size_t count, ReadContext& c);

template <>
struct FieldCodec<Vec2> {
  static std::string_view TypeName() { return "vector2"; }
  static void Read(const Value& v, Vec2& out, ReadContext& c) { ReadNumbers(v, &out.x, 2, c); }
};
template <>
struct FieldCodec<Vec3> {
  static std::string_view TypeName() { return "vector3"; }
  static void Read(const Value& v, Vec3& out, ReadContext& c) { ReadNumbers(v, &out.x, 3, c); }
};
// Rotations are written as Euler degrees [x, y, z].
template <>
struct FieldCodec<Quat> {
  static std::string_view TypeName() { return "rotation"; }
  static void Read(const Value& v, Quat& out, ReadContext& c) {
    Vec3 degrees{};
    if (ReadNumbers(v, &degrees.x, 3, c)) out = Euler(degrees);
  }
};
// Colours: [r, g, b] or [r, g, b, a] in 0..1, or "#rrggbb" / "#rrggbbaa".
template <>
struct FieldCodec<Color> {
  static std::string_view TypeName() { return "colour"; }
  static void Read(const Value& v, Color& out, ReadContext& c);
};

template <NamedEnum T>
struct FieldCodec<T> {
  static std::string_view TypeName() { return "enum"; }
  static void Read(const Value& v, T& out, ReadContext& c) {
    using U = std::underlying_type_t<T>;
    if (v.IsNumber()) {
      for (auto& [name, value] : EnumNames<T>::values) {
        if (double(U(value)) == v.AsNumber()) {
          out = value;
          return;
        }
      }
      c.Fail(Cat("no value ", v.AsNumber(), " in this enumeration"));
      return;
    }
    if (v.IsString()) {
      for (auto& [name, value] : EnumNames<T>::values) {
        if (name == v.AsString()) {
          out = value;
          return;
        }
      }
      std::string known;
      for (auto& [name, value] : EnumNames<T>::values)
        known += (known.empty() ? "" : ", ") + std::string(name);
      c.Fail(Cat("unknown value \"", v.AsString(), "\" (one of: ", known, ")"));
      return;
    }
    c.Fail(Cat("expected an enumeration name or number, found ", DescribeKind(v)));
  }
};

template <class T>
struct FieldCodec<std::vector<T>> {
  static std::string_view TypeName() { return "list"; }
  static void Read(const Value& v, std::vector<T>& out, ReadContext& c) {
    if (!v.IsArray()) {
      c.Fail(Cat("expected an array, found ", DescribeKind(v)));
      return;
    }
    // Sized first so that reference fields inside can point at stable elements.
    out.clear();
    out.resize(v.Items().size());
    for (std::size_t i = 0; i < out.size(); ++i) {
      PathStep step(c, i);
      FieldCodec<T>::Read(v.Items()[i], out[i], c);
    }
  }
};

template <>
struct FieldCodec<AnimationCurve> {
  static std::string_view TypeName() { return "curve"; }
  static void Read(const Value& v, AnimationCurve& out, ReadContext& c);
};

template <>
struct FieldCodec<TemplateRef> {
  static std::string_view TypeName() { return "template"; }
  static void Read(const Value& v, TemplateRef& out, ReadContext& c);
};

template <AssetKind K>
struct FieldCodec<AssetRef<K>> {
  static std::string_view TypeName() { return AssetKindName(K); }
  static void Read(const Value& v, AssetRef<K>& out, ReadContext& c) {
    if (v.IsNull()) {
      out.name.clear();
      return;
    }
    if (!v.IsString()) {
      c.Fail(Cat("expected a ", AssetKindName(K), " name, found ", DescribeKind(v)));
      return;
    }
    if (c.assetExists && !v.AsString().empty() && !c.assetExists(K, v.AsString())) {
      c.Fail(Cat("missing ", AssetKindName(K), " \"", v.AsString(), "\""));
      return;
    }
    out.name = v.AsString();
  }
};

// Object references: a path from the root of the scene or template ("Body/Head"; "" or null
// for none), resolved once the whole tree exists.
bool ReadObjectPath(const Value& v, std::string& path, ReadContext& c);
GameObject* FindByPath(GameObject& root, std::string_view path);

}  // namespace kelto
