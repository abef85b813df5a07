/*
 * Turns input.json into an InputConfig, gathering problems as messages instead of stopping at the
 * first. LoadInputConfig reads and parses the text and hands the root to ReadInputConfig, which
 * walks the axes and then the buttons with one Reader. The Reader's checks append errors and set
 * its failed flag; the flag is reset per entry, and an entry that raised it is left out while the
 * others still load.
 */
#include "platform/input/input_config.h"

#include <fstream>
#include <set>
#include <sstream>

#include "platform/engine/strings.h"

namespace kelto {

namespace {

// Holds the file name as a view and the error list by reference, so both must outlive it.
class Reader {
 public:
  Reader(std::string_view file, std::vector<std::string>& errors) : file(file), errors(errors) {}

  void Fail(std::string_view path, std::string_view message) {
    // A negative dead value in the third axis comes out as "input.json:/axes/2/dead: expected a
    // number of at least 0".
    errors.push_back(Cat(file, ":", path, ": ", message));
    failed = true;
  }

  // A key list is one key name or an array of them.
  std::vector<Key> Keys(const Value& v, const std::string& path) {
    std::vector<Key> keys;
    auto one = [&](const Value& item, const std::string& at) {
      if (!item.IsString()) {
        Fail(at, Cat("expected a key name, found ", Value::KindName(item.GetKind())));
        return;
      }
      auto key = KeyFromName(item.AsString());
      // Key::None never reads as held, so a list that names it is refused like an unknown key.
      if (!key || *key == Key::None) {
        Fail(at, Cat("unknown key \"", item.AsString(), "\""));
        return;
      }
      keys.push_back(*key);
    };
    if (v.IsArray()) {
      for (std::size_t i = 0; i < v.Items().size(); ++i) one(v.Items()[i], Cat(path, "/", i));
    } else {
      one(v, path);
    }
    return keys;
  }

  float Number(const Value& entry, std::string_view key, float fallback, const std::string& path,
               bool positive) {
    const Value* v = entry.Find(key);
    if (!v) return fallback;
    // The positive flag accepts 0 and refuses only numbers below it.
    if (!v->IsNumber() || (positive && v->AsNumber() < 0)) {
      Fail(Cat(path, "/", key), positive ? "expected a number of at least 0" : "expected a number");
      return fallback;
    }
    return float(v->AsNumber());
  }

  bool Flag(const Value& entry, std::string_view key, bool fallback, const std::string& path) {
    const Value* v = entry.Find(key);
    if (!v) return fallback;
    if (!v->IsBool()) {
      Fail(Cat(path, "/", key), "expected true or false");
      return fallback;
    }
    return v->AsBool();
  }

  // The entry's name; empty (after reporting) when it is missing or used twice.
  std::string Name(const Value& entry, const std::string& path, std::set<std::string>& seen) {
    const Value* v = entry.Find("name");
    if (!v || !v->IsString() || v->AsString().empty()) {
      Fail(Cat(path, "/name"), "every entry needs a non-empty \"name\"");
      return {};
    }
    // The name is recorded even if its entry fails a later check, so another entry with the same
    // name is still reported as a duplicate.
    if (!seen.insert(v->AsString()).second) {
      Fail(Cat(path, "/name"), Cat("\"", v->AsString(), "\" is defined twice"));
      return {};
    }
    return v->AsString();
  }

  void UnknownMembers(const Value& entry, const std::string& path,
                      std::initializer_list<std::string_view> known) {
    for (auto& [key, value] : entry.Members()) {
      bool ok = false;
      for (auto k : known) ok = ok || k == key;
      // For an axis or button, a misspelled member drops the entry instead of silently leaving the
      // default in force.
      if (!ok) Fail(Cat(path, "/", key), Cat("unknown member \"", key, "\""));
    }
  }

  bool failed = false;

 private:
  std::string_view file;
  std::vector<std::string>& errors;
};

}  // namespace

InputConfig ReadInputConfig(const Value& root, std::string_view file,
                            std::vector<std::string>& errors) {
  InputConfig config;
  Reader r(file, errors);
  if (!root.IsObject()) {
    r.Fail("", "expected an object with \"axes\" and \"buttons\"");
    return config;
  }
  // This is only reported: each entry resets the failed flag, so an unknown member at the root
  // costs no entry.
  r.UnknownMembers(root, "", {"axes", "buttons"});

  std::set<std::string> axisNames;
  if (const Value* axes = root.Find("axes")) {
    if (!axes->IsArray()) r.Fail("/axes", "expected an array");
    // The condition tests IsArray again because Fail does not leave the block; with a wrong type
    // the loop runs zero times.
    for (std::size_t i = 0; axes->IsArray() && i < axes->Items().size(); ++i) {
      const Value& entry = axes->Items()[i];
      std::string path = Cat("/axes/", i);
      if (!entry.IsObject()) {
        r.Fail(path, "expected an object");
        continue;
      }
      // Must come before the entry's first check, or an error in one entry would also drop those
      // after it.
      r.failed = false;
      r.UnknownMembers(entry, path,
                       {"name", "source", "negative", "positive", "sensitivity", "gravity", "dead",
                        "snap", "invert"});
      AxisDefinition axis;
      axis.name = r.Name(entry, path, axisNames);
      std::string source = entry.GetString("source", "keys");
      if (source == "keys") {
        axis.source = AxisSource::Keys;
      } else if (source == "mouseX") {
        axis.source = AxisSource::MouseX;
        // Set before the sensitivity member is read below, where it serves as the fallback. With
        // 0.1, a mouse movement of 30 pixels reads as 3.
        axis.sensitivity = 0.1f;
      } else if (source == "mouseY") {
        axis.source = AxisSource::MouseY;
        axis.sensitivity = 0.1f;
      } else if (source == "wheel") {
        axis.source = AxisSource::Wheel;
        axis.sensitivity = 1;
      } else if (source == "virtual") {
        axis.source = AxisSource::Virtual;
      } else {
        r.Fail(path + "/source",
               Cat("unknown source \"", source, "\" (keys, mouseX, mouseY, wheel or virtual)"));
      }
      if (const Value* v = entry.Find("negative")) axis.negative = r.Keys(*v, path + "/negative");
      if (const Value* v = entry.Find("positive")) axis.positive = r.Keys(*v, path + "/positive");
      // The failed test avoids a second message when the lists are empty only because their key
      // names were rejected.
      if (axis.source == AxisSource::Keys && axis.negative.empty() && axis.positive.empty() &&
          !r.failed)
        r.Fail(path, "a key axis needs \"negative\" or \"positive\" keys");
      // Looks for the members, not their contents, so even an empty list is refused.
      if (axis.source != AxisSource::Keys && (entry.Find("negative") || entry.Find("positive")))
        r.Fail(path, Cat("a ", source, " axis takes no keys"));
      axis.sensitivity = r.Number(entry, "sensitivity", axis.sensitivity, path, false);
      axis.gravity = r.Number(entry, "gravity", axis.gravity, path, true);
      axis.dead = r.Number(entry, "dead", axis.dead, path, true);
      axis.snap = r.Flag(entry, "snap", axis.snap, path);
      axis.invert = r.Flag(entry, "invert", axis.invert, path);
      if (!r.failed) config.axes.push_back(std::move(axis));
    }
  }

  std::set<std::string> buttonNames;
  if (const Value* buttons = root.Find("buttons")) {
    if (!buttons->IsArray()) r.Fail("/buttons", "expected an array");
    for (std::size_t i = 0; buttons->IsArray() && i < buttons->Items().size(); ++i) {
      const Value& entry = buttons->Items()[i];
      std::string path = Cat("/buttons/", i);
      if (!entry.IsObject()) {
        r.Fail(path, "expected an object");
        continue;
      }
      r.failed = false;
      r.UnknownMembers(entry, path, {"name", "source", "keys"});
      ButtonDefinition button;
      button.name = r.Name(entry, path, buttonNames);
      std::string source = entry.GetString("source", "keys");
      if (source == "virtual")
        button.virtualOnly = true;
      else if (source != "keys")
        r.Fail(path + "/source", Cat("unknown source \"", source, "\" (keys or virtual)"));
      if (const Value* v = entry.Find("keys")) {
        // The list is still read after this error, so bad key names in it are reported as well.
        if (button.virtualOnly) r.Fail(path + "/keys", "a virtual button takes no keys");
        button.keys = r.Keys(*v, path + "/keys");
      } else if (!button.virtualOnly) {
        r.Fail(path, "a key button needs \"keys\"");
      }
      if (!r.failed) config.buttons.push_back(std::move(button));
    }
  }
  return config;
}

InputConfig LoadInputConfig(const std::filesystem::path& directory,
                            std::vector<std::string>& errors) {
  std::filesystem::path path = directory / "input.json";
  std::error_code ec;
  // Having no input.json is allowed and gives an empty configuration without an error. The
  // error_code overload returns false instead of throwing when the path cannot be examined.
  if (directory.empty() || !std::filesystem::exists(path, ec)) return {};
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    errors.push_back("input.json: cannot be read");
    return {};
  }
  std::ostringstream text;
  text << in.rdbuf();
  Value root;
  std::string error;
  // A syntax error voids the whole file, unlike a mistake in a single entry, which costs only that
  // entry.
  if (!ParseJson(text.str(), root, error)) {
    errors.push_back("input.json: " + error);
    return {};
  }
  return ReadInputConfig(root, "input.json", errors);
}

}  // namespace kelto
