/*
 * Turns parsed level-data values into colours, curves, template names and object paths, and
 * reports mismatches through the ReadContext instead of throwing. A reader assigns its output only
 * once the whole value has passed its checks, so a failed read leaves the field as it was. Object
 * paths take two stages: they are read as strings first, and ResolveReferences looks up the
 * deferred ones from the root once the tree exists.
 */
#include "platform/engine/field_codec.h"

#include <cctype>

#include "platform/engine/game_object.h"

namespace kelto {

std::string_view DescribeKind(const Value& value) {
  return Value::KindName(value.GetKind());
}

std::string OutOfRange(double value, double min, double max) {
  return Cat("value ", value, " is out of range (", min, "..", max, ")");
}

// Checks the count and every element before writing, so out is untouched on failure. The caller
// must provide room for count floats.
bool ReadNumbers(const Value& v, float* out, std::size_t count, ReadContext& c) {
  if (!v.IsArray() || v.Items().size() != count) {
    c.Fail(Cat("expected an array of ", count, " numbers, found ", DescribeKind(v)));
    return false;
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (!v.Items()[i].IsNumber()) {
      c.Fail(Cat("expected an array of ", count, " numbers, element ", i, " is ",
                 DescribeKind(v.Items()[i])));
      return false;
    }
  }
  for (std::size_t i = 0; i < count; ++i) out[i] = float(v.Items()[i].AsNumber());
  return true;
}

namespace {
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  // tolower is undefined for negative char values, hence the unsigned cast.
  c = char(std::tolower(static_cast<unsigned char>(c)));
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}
}  // namespace

void FieldCodec<Color>::Read(const Value& v, Color& out, ReadContext& c) {
  if (v.IsString()) {
    const std::string& s = v.AsString();
    if ((s.size() == 7 || s.size() == 9) && s[0] == '#') {
      float channels[4] = {1, 1, 1, 1};
      bool ok = true;
      // Each step reads the two digits after position i. "#ff8000" gives 255, 128 and 0, so
      // channels of 1, about 0.502 and 0, while alpha keeps its preset 1.
      for (std::size_t i = 0; i + 1 < s.size(); i += 2) {
        int hi = HexDigit(s[i + 1]), lo = HexDigit(s[i + 2]);
        if (hi < 0 || lo < 0)
          ok = false;
        else
          channels[i / 2] = float(hi * 16 + lo) / 255.0f;
      }
      if (ok) {
        out = {channels[0], channels[1], channels[2], channels[3]};
        return;
      }
    }
    c.Fail(Cat("expected a colour \"#rrggbb\" or \"#rrggbbaa\", found \"", s, "\""));
    return;
  }
  if (v.IsArray() && (v.Items().size() == 3 || v.Items().size() == 4)) {
    float channels[4] = {1, 1, 1, 1};
    if (ReadNumbers(v, channels, v.Items().size(), c))
      out = {channels[0], channels[1], channels[2], channels[3]};
    return;
  }
  c.Fail(
      Cat("expected a colour ([r, g, b], [r, g, b, a] or \"#rrggbb\"), found ", DescribeKind(v)));
}

void FieldCodec<AnimationCurve>::Read(const Value& v, AnimationCurve& out, ReadContext& c) {
  if (!v.IsArray()) {
    c.Fail(Cat("expected a curve ([[time, value], ...]), found ", DescribeKind(v)));
    return;
  }
  std::vector<Keyframe> keys;
  for (std::size_t i = 0; i < v.Items().size(); ++i) {
    PathStep step(c, i);
    const Value& key = v.Items()[i];
    float numbers[4] = {0, 0, 0, 0};
    std::size_t n = key.IsArray() ? key.Items().size() : 0;
    if (n != 2 && n != 4) {
      c.Fail("expected a key [time, value] or [time, value, inTangent, outTangent]");
      return;
    }
    if (!ReadNumbers(key, numbers, n, c)) return;
    keys.push_back({numbers[0], numbers[1], numbers[2], numbers[3]});
  }
  // Keys given without tangents get the slope towards their neighbours (a smooth curve).
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // Every array item pushed exactly one key, so index i means the same entry in both lists. Four
    // numbers mean the tangents were given explicitly.
    if (v.Items()[i].Items().size() == 4) continue;
    auto slope = [&](std::size_t a, std::size_t b) {
      // Neighbours are taken in written order, as sorting happens later in the AnimationCurve
      // constructor. Equal or descending times give a flat tangent instead of a division by zero
      // or a negative span.
      float dt = keys[b].time - keys[a].time;
      return dt > 0 ? (keys[b].value - keys[a].value) / dt : 0.0f;
    };
    float tangent = 0;
    // Inner keys use the slope between both neighbours, end keys the slope to their only one. For
    // [0, 0], [1, 2], [4, 3] the tangents are 2, 0.75 and about 0.333. A single key keeps 0.
    if (keys.size() > 1) {
      if (i == 0)
        tangent = slope(0, 1);
      else if (i + 1 == keys.size())
        tangent = slope(i - 1, i);
      else
        tangent = slope(i - 1, i + 1);
    }
    keys[i].inTangent = keys[i].outTangent = tangent;
  }
  out = AnimationCurve(std::move(keys));
}

void FieldCodec<TemplateRef>::Read(const Value& v, TemplateRef& out, ReadContext& c) {
  if (v.IsNull()) {
    out.name.clear();
    return;
  }
  if (!v.IsString()) {
    c.Fail(Cat("expected a template name, found ", DescribeKind(v)));
    return;
  }
  // The existence check is skipped when no checker is set or the name is empty.
  if (c.templateExists && !v.AsString().empty() && !c.templateExists(v.AsString())) {
    c.Fail(Cat("missing template \"", v.AsString(), "\""));
    return;
  }
  out.name = v.AsString();
}

// Returns false only after recording an error; null succeeds with an empty path.
bool ReadObjectPath(const Value& v, std::string& path, ReadContext& c) {
  if (v.IsNull()) {
    path.clear();
    return true;
  }
  if (!v.IsString()) {
    c.Fail(Cat("expected an object path, found ", DescribeKind(v)));
    return false;
  }
  path = v.AsString();
  return true;
}

void ReadContext::ResolveReferences(GameObject& root) {
  // The list is moved out first, so a reference deferred by an apply callback would join a fresh
  // list and not disturb this loop.
  auto pending = std::move(refs);
  refs.clear();
  for (auto& ref : pending) {
    GameObject* target = FindByPath(root, ref.objectPath);
    if (!target)
      errors.push_back(Cat(ref.jsonPath, ": no object \"", ref.objectPath, "\""));
    else if (!ref.apply(*target))
      errors.push_back(Cat(ref.jsonPath, ": object \"", ref.objectPath,
                           "\" has no component of the referenced type"));
  }
}

GameObject* FindByPath(GameObject& root, std::string_view path) {
  // An empty path also yields the root, because Find then has no step to walk.
  if (path == "." || path == "/") return &root;
  return root.Find(path);
}

}  // namespace kelto
