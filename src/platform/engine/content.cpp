/*
 * Reads a content directory into a ContentLibrary and answers look-ups by name. Load takes the
 * project file first, then the three folders, then the catalogue; a problem found on the way adds
 * a line to the shared error list and loading goes on with the next item. The library returned is
 * never null, so callers judge success by that list. Asset queries read the disk on each call,
 * except for meshes, which are a fixed set of names.
 */
#include "platform/engine/content.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/engine/field_codec.h"
#include "platform/engine/strings.h"

#ifndef KELTO_SOURCE_CONTENT_DIR
#define KELTO_SOURCE_CONTENT_DIR ""
#endif

namespace kelto {

namespace fs = std::filesystem;

bool ProjectSettings::HasTag(std::string_view tag) const {
  for (auto& t : tags)
    if (t == tag) return true;
  return false;
}

int ProjectSettings::LayerByName(std::string_view name) const {
  // Unnamed layers are stored as empty strings, so an empty name would otherwise match the first
  // of them, layer 3 with the default settings.
  if (name.empty()) return -1;
  for (int i = 0; i < 32; ++i)
    if (layers[i] == name) return i;
  return -1;
}

fs::path ContentLibrary::DefaultDirectory() {
  // A variable that is set but empty counts as unset.
  if (const char* env = std::getenv("KELTO_CONTENT"); env && *env) return env;
  fs::path source = KELTO_SOURCE_CONTENT_DIR;
  std::error_code ec;
  // The directory must exist on the machine running the program; otherwise the relative folder is
  // used. Passing an error code makes a failed test return false instead of throwing.
  if (!source.empty() && fs::is_directory(source, ec)) return source;
  return "content";
}

bool ReadTextFile(const fs::path& path, std::string& text) {
  // Binary mode keeps line endings as they are in the file.
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  text = buffer.str();
  return true;
}

bool ReadJsonFile(const fs::path& path, std::string_view report, Value& out,
                  std::vector<std::string>& errors) {
  std::string text, error;
  if (!ReadTextFile(path, text)) {
    errors.push_back(Cat(report, ": cannot be read"));
    return false;
  }
  if (!ParseJson(text, out, error)) {
    // A JSON path follows the file name directly, as in every other content error.
    errors.push_back(Cat(report, error.starts_with('/') ? ":" : ": ", error));
    return false;
  }
  return true;
}

namespace {

// Parses one file; reports with its path relative to the content directory.
bool LoadFile(const fs::path& directory, const fs::path& file, ContentFile& out,
              std::vector<std::string>& errors) {
  // Set before parsing, because the error lines use it as their prefix. The generic form has
  // forward slashes on every platform.
  out.path = fs::relative(file, directory).generic_string();
  return ReadJsonFile(file, out.path, out.root, errors);
}

void LoadFolder(const fs::path& directory, std::string_view folder,
                std::map<std::string, ContentFile, std::less<>>& into,
                std::vector<std::string>& errors) {
  fs::path dir = directory / folder;
  std::error_code ec;
  // A missing folder is not an error; its map just stays empty.
  if (!fs::is_directory(dir, ec)) return;
  std::vector<fs::path> files;
  for (auto& entry : fs::recursive_directory_iterator(dir, ec))
    if (entry.is_regular_file() && entry.path().extension() == ".json")
      files.push_back(entry.path());
  // Directory iteration has no fixed order. Sorting makes the order of errors, and the file that
  // wins a duplicate name, the same on each run.
  std::sort(files.begin(), files.end());
  for (auto& file : files) {
    ContentFile parsed;
    // A file that fails to parse does not claim its name, so a later file with the same stem can
    // still be loaded.
    if (!LoadFile(directory, file, parsed, errors)) continue;
    // The key leaves out subfolders: scenes/a/Hall.json and scenes/b/Hall.json both become "Hall",
    // so the first is kept and the second reported.
    std::string name = file.stem().string();
    if (into.count(name)) {
      errors.push_back(parsed.path + ": a file named \"" + name + "\" exists twice under " +
                       std::string(folder));
      continue;
    }
    into.emplace(std::move(name), std::move(parsed));
  }
}

// Lays the file over the defaults already in `project`: tags are added to the built-in ones, a
// layer entry replaces only its own slot, and a rejected layer or step leaves the earlier value
// standing.
void ReadProject(const ContentFile& file, ProjectSettings& project,
                 std::vector<std::string>& errors) {
  const Value& root = file.root;
  if (!root.IsObject()) {
    errors.push_back(file.path + ": expected an object");
    return;
  }
  for (auto& [key, value] : root.Members()) {
    // The type test is part of each condition, so a known key holding the wrong type falls through
    // to the last branch, which reports it.
    if (key == "tags" && value.IsArray()) {
      for (auto& tag : value.Items())
        if (tag.IsString() && !project.HasTag(tag.AsString()))
          project.tags.push_back(tag.AsString());
    } else if (key == "layers" && value.IsObject()) {
      for (auto& [index, name] : value.Members()) {
        // JSON member names are strings, so the index has to be parsed. "8" names layer 8, while
        // "32" is reported, since it would fall outside the array of 32; the remaining entries are
        // still read.
        auto layer = ParseNumber<int>(index);
        if (!layer || *layer < 0 || *layer > 31 || !name.IsString())
          errors.push_back(file.path + ":/layers/" + index + ": expected a layer 0..31 and a name");
        else
          project.layers[*layer] = name.AsString();
      }
    } else if (key == "bootScene" && value.IsString()) {
      project.bootScene = value.AsString();
    } else if (key == "fixedDeltaTime" && value.IsNumber()) {
      double step = value.AsNumber();
      // Both limits are allowed. A step of 0.02 gives 50 steps a second, while 0.5 is reported.
      if (step < kMinFixedDeltaTime || step > kMaxFixedDeltaTime)
        errors.push_back(Cat(file.path, ":/fixedDeltaTime: ",
                             OutOfRange(step, kMinFixedDeltaTime, kMaxFixedDeltaTime), " seconds"));
      else
        project.fixedDeltaTime = float(step);
    } else if (key == "tags" || key == "layers" || key == "bootScene" || key == "fixedDeltaTime") {
      errors.push_back(file.path + ":/" + key + ": has the wrong type");
    }
    // Other keys belong to other modules (input axes, physics layers) and are read by them.
  }
}

}  // namespace

std::shared_ptr<ContentLibrary> ContentLibrary::Load(const fs::path& directory,
                                                     std::vector<std::string>& errors) {
  auto library = std::make_shared<ContentLibrary>();
  library->directory = directory;
  std::error_code ec;
  if (!fs::is_directory(directory, ec)) {
    errors.push_back(directory.string() + ": no such content directory");
    return library;
  }
  ContentFile project;
  // The project file is optional: without it the default settings apply and no error is added.
  if (fs::exists(directory / "project.json") &&
      LoadFile(directory, directory / "project.json", project, errors))
    ReadProject(project, library->project, errors);
  LoadFolder(directory, "templates", library->templates, errors);
  LoadFolder(directory, "scenes", library->scenes, errors);
  LoadFolder(directory, "presets", library->presets, errors);
  ContentFile catalogue;
  // Parsed into a local first, so Catalogue keeps returning null when the file is absent or
  // malformed.
  if (fs::exists(directory / "catalogue.json") &&
      LoadFile(directory, directory / "catalogue.json", catalogue, errors))
    library->catalogue = std::move(catalogue);
  return library;
}

const ContentFile* ContentLibrary::Template(std::string_view name) const {
  // The pointer stays valid while other templates are added, because map entries do not move;
  // adding the same name again overwrites the entry it points to.
  auto it = templates.find(name);
  return it == templates.end() ? nullptr : &it->second;
}

const ContentFile* ContentLibrary::Scene(std::string_view name) const {
  auto it = scenes.find(name);
  return it == scenes.end() ? nullptr : &it->second;
}

bool ContentLibrary::AssetExists(AssetKind kind, std::string_view name) const {
  if (kind == AssetKind::Mesh) {
    // Meshes are procedural.
    static constexpr std::string_view builtIn[] = {"box",   "sphere", "capsule", "cylinder",
                                                   "plane", "quad",   "cone",    "prism",
                                                   "rock",  "tube",   "terrain"};
    for (auto mesh : builtIn)
      if (mesh == name) return true;
    return false;
  }
  if (name.find("..") != std::string_view::npos) return false;
  fs::path folder = directory / "assets" / std::string(AssetKindName(kind));
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return false;
  // Any extension matches: "Door" is found as Door.png or Door.wav in the folder of its kind.
  // Subfolders are not searched.
  for (auto& entry : fs::directory_iterator(folder, ec))
    if (entry.is_regular_file() && entry.path().stem() == name) return true;
  return false;
}

void ContentLibrary::AddTemplate(std::string name, Value root) {
  // Built before `name` is moved from below. Unlike loading, which keeps the first file of a name,
  // adding replaces an existing entry.
  std::string path = "templates/" + name + ".json";
  templates.insert_or_assign(std::move(name), ContentFile{std::move(path), std::move(root)});
}

void ContentLibrary::AddScene(std::string name, Value root) {
  std::string path = "scenes/" + name + ".json";
  scenes.insert_or_assign(std::move(name), ContentFile{std::move(path), std::move(root)});
}

}  // namespace kelto
