#pragma once
// The level data of a content directory, parsed once and shared by every world of a process:
//
//   content/project.json        tags, physics layer names, boot scene, fixed step
//   content/templates/*.json    object templates, by the file's stem
//   content/scenes/*.json       scenes, by the file's stem
//   content/catalogue.json      the item catalogue: identifier prefix and template names
//   content/presets/*.json      lists of registered record types (level and character presets)
//   content/assets/<kind>/...   sprites, textures, sounds, fonts (meshes are procedural)
//
// Object descriptions (templates, scene objects, children):
//   {"name", "tag", "layer" (name or 0..31), "active", "position", "rotation" (Euler degrees),
//    "scale", "components": [{"type", "enabled", "fields": {...}}], "children": [...]}
// Template instances (in scenes and as children):
//   {"template": "Crate", "name", "position", "rotation", "scale", "active",
//    "overrides": [{"path": "Lid", "component": "MeshRenderer", "fields": {...}}],
//    "components": [...] (added to the instance's root), "children": [...]}
#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/refs.h"
#include "platform/engine/value.h"

namespace kelto {

// The fixed (physics) step level data may ask for, in seconds: from 1000 steps a second, beyond
// which a frame's steps cost more than the frame, to 10, below which contacts are missed.
inline constexpr double kMinFixedDeltaTime = 0.001;
inline constexpr double kMaxFixedDeltaTime = 0.1;

struct ProjectSettings {
  std::vector<std::string> tags{"Untagged", "Player", "MainCamera",
                                "Respawn",  "Finish", "EditorOnly"};
  std::array<std::string, 32> layers{"Default", "TransparentFX", "Ignore Raycast",
                                     "",        "Water",         "UI"};
  std::string bootScene;
  float fixedDeltaTime = 0.02f;

  bool HasTag(std::string_view tag) const;
  int LayerByName(std::string_view name) const;  // -1 when unknown
};

// Objects nest at most this many levels deep (a root object is level 1), counted through template
// instances, so that a chain of templates cannot nest deeper than one file could. Our content
// needs fewer than ten; building an object tree recurses once or twice per level.
inline constexpr int kMaxObjectDepth = 64;

struct ContentFile {
  std::string path;  // as reported in messages, e.g. "templates/Crate.json"
  Value root;
};

class ContentLibrary {
 public:
  // Where content lives: $KELTO_CONTENT, else the source tree's content/ this build knows,
  // else ./content.
  static std::filesystem::path DefaultDirectory();
  // Loads every file; unreadable or malformed files are reported in `errors` (file and line)
  // and left out.
  static std::shared_ptr<ContentLibrary> Load(const std::filesystem::path& directory,
                                              std::vector<std::string>& errors);

  const ContentFile* Template(std::string_view name) const;
  const ContentFile* Scene(std::string_view name) const;
  const ContentFile* Catalogue() const { return catalogue ? &*catalogue : nullptr; }
  const std::map<std::string, ContentFile, std::less<>>& Templates() const { return templates; }
  const std::map<std::string, ContentFile, std::less<>>& Scenes() const { return scenes; }
  const std::map<std::string, ContentFile, std::less<>>& Presets() const { return presets; }
  const ProjectSettings& Project() const { return project; }
  bool AssetExists(AssetKind kind, std::string_view name) const;
  const std::filesystem::path& Directory() const { return directory; }

  // For tests and tools that build content in memory.
  void AddTemplate(std::string name, Value root);
  void AddScene(std::string name, Value root);
  ProjectSettings& MutableProject() { return project; }

 private:
  std::filesystem::path directory;
  ProjectSettings project;
  std::map<std::string, ContentFile, std::less<>> templates;
  std::map<std::string, ContentFile, std::less<>> scenes;
  std::map<std::string, ContentFile, std::less<>> presets;
  std::optional<ContentFile> catalogue;
};

// Reads a whole file as bytes; false when it cannot be opened.
bool ReadTextFile(const std::filesystem::path& path, std::string& text);
// Reads and parses one JSON file; on failure appends "<report>: cannot be read", or the parse
// error as "<report>: line L, column C: ..." or "<report>:/json/path: ...", to `errors`.
bool ReadJsonFile(const std::filesystem::path& path, std::string_view report, Value& out,
                  std::vector<std::string>& errors);

// Modules with content files of their own (input axes, animation controllers...) add a check
// that the validator runs after its own; it appends "file:/json/path: message" lines.
using ContentCheck = std::function<void(const ContentLibrary&, std::vector<std::string>& errors)>;
void AddContentCheck(std::string name, ContentCheck check);

// Checks a whole content directory against the registered component and record types: unknown
// components and fields, wrong types, missing templates and assets, unknown tags and layers.
// Each problem is one line: "file:/json/path: message".
std::vector<std::string> ValidateContent(const std::filesystem::path& directory);

}  // namespace kelto
