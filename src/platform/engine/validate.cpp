/*
 * Checks a whole content directory and returns its problems as lines of text, without starting a
 * game. Templates and scenes go through the same BuildObject that real loading uses, in a scratch
 * world whose batches are discarded, so checker and loader agree on what is valid. The catalogue
 * and preset files are checked key by key, and checks registered through AddContentCheck run last.
 * Each step collects errors in its own ReadContext and appends them to one shared list.
 */
#include <algorithm>

#include "platform/engine/content.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/world.h"

namespace kelto {

namespace {

// A context that checks template and asset names against the library being validated.
ReadContext CheckingContext(const ContentLibrary& library, std::string path) {
  // Both callbacks hold a reference to `library`, so the context must not outlive it.
  ReadContext c;
  c.path = std::move(path);
  c.templateExists = [&library](std::string_view name) {
    return library.Template(name) != nullptr;
  };
  c.assetExists = [&library](AssetKind kind, std::string_view name) {
    return library.AssetExists(kind, name);
  };
  return c;
}

void Report(ReadContext& c, std::vector<std::string>& errors) {
  for (auto& e : c.Errors()) errors.push_back(e);
}

// Builds a description in a scratch world without running any hook, to collect its errors.
void CheckObjects(World& world, const std::vector<const Value*>& descriptions, ReadContext& c,
                  std::string_view listKey) {
  world.BeginBatch();
  // Stands in for the holder that SceneManager::Activate uses, so that references resolve from the
  // same starting point as in a real load.
  GameObject* holder = world.CreateObject("scene");
  for (std::size_t i = 0; i < descriptions.size(); ++i) {
    // Gives each object the path it has in its file, such as /objects/3 for the fourth entry.
    PathStep list(c, listKey);
    PathStep item(c, i);
    BuildObject(world, *descriptions[i], holder, c);
  }
  // Has to happen before the batch is discarded, while the objects still exist; unresolved
  // references add their errors to `c`.
  c.ResolveReferences(*holder);
  world.DiscardBatch();
}

void CheckCatalogue(const ContentLibrary& library, std::vector<std::string>& errors) {
  const ContentFile* file = library.Catalogue();
  // A library without a catalogue is valid and yields no error.
  if (!file) return;
  ReadContext c = CheckingContext(library, file->path + ":");
  const Value& root = file->root;
  if (!root.IsObject()) {
    c.Fail("expected {\"prefix\": \"KT\", \"items\": [template names]}");
  } else {
    for (auto& [key, value] : root.Members()) {
      PathStep step(c, key);
      if (key == "prefix") {
        if (!value.IsString()) c.Fail("expected a string");
      } else if (key == "items") {
        // The decoded list is thrown away; the read is done for the errors it leaves in `c`.
        std::vector<TemplateRef> items;
        FieldCodec<std::vector<TemplateRef>>::Read(value, items, c);
      } else {
        c.Fail(Cat("unknown key \"", key, "\" of the catalogue"));
      }
    }
  }
  Report(c, errors);
}

void CheckPresets(const ContentLibrary& library, std::vector<std::string>& errors) {
  for (auto& [name, file] : library.Presets()) {
    ReadContext c = CheckingContext(library, file.path + ":");
    const Value& root = file.root;
    // Both lookups are harmless on a root that is not an object: they give an empty string and
    // null, and the shape test below reports it.
    std::string typeName = root.GetString("type");
    const RecordType* type = RecordRegistry::Global().Find(typeName);
    const Value* entries = root.Find("entries");
    if (!root.IsObject() || !entries || !entries->IsArray()) {
      c.Fail("expected {\"type\": \"RecordType\", \"entries\": [...]}");
    } else if (!type) {
      PathStep step(c, "type");
      c.Fail(Cat("unknown preset type \"", typeName, "\""));
    } else {
      for (auto& [key, value] : root.Members())
        if (key != "type" && key != "entries") {
          PathStep step(c, key);
          c.Fail(Cat("unknown key \"", key, "\" of a preset file"));
        }
      PathStep step(c, "entries");
      for (std::size_t i = 0; i < entries->Items().size(); ++i) {
        PathStep item(c, i);
        // Each record type brings its own check, which sees one entry at a time with the path
        // already set to that entry.
        type->check(entries->Items()[i], c);
      }
    }
    Report(c, errors);
  }
}

std::vector<std::pair<std::string, ContentCheck>>& ExtraChecks() {
  // Created on the first call, so a check can be registered from another file's static initialiser
  // whatever order those run in.
  static std::vector<std::pair<std::string, ContentCheck>> checks;
  return checks;
}

}  // namespace

// The name alone identifies a check: the first one registered under a name stays, even if a later
// one brings a different function.
void AddContentCheck(std::string name, ContentCheck check) {
  for (auto& [existing, c] : ExtraChecks())
    if (existing == name) return;  // registering twice is harmless
  ExtraChecks().emplace_back(std::move(name), std::move(check));
}

std::vector<std::string> ValidateContent(const std::filesystem::path& directory) {
  std::vector<std::string> errors;
  // Loading appends its own errors first, so they head the returned list.
  std::shared_ptr<ContentLibrary> library = ContentLibrary::Load(directory, errors);
  World world(library);
  // Makes the scratch world the current one while content is being built.
  World::Scope scope(world);
  // The builder's own error lines are collected here, not printed.
  LogCapture quiet;

  for (auto& [name, file] : library->Templates()) {
    ReadContext c = CheckingContext(*library, "");
    // Wrapping the name in an instance description sends the template through BuildInstance, which
    // also catches templates that contain themselves.
    Value instance = Value::Object({{"template", Value::String(name)}});
    CheckObjects(world, {&instance}, c, "");
    // The instance wrapper adds no path of its own; strip the "/" + "/0" steps it implies.
    for (auto& e : c.Errors()) {
      std::string line = e;
      // Turns "//0/children" into "/children". Errors from inside the template start with its file
      // path instead, so they do not match and pass unchanged.
      if (line.rfind("//0", 0) == 0) line = line.substr(3);
      errors.push_back(line);
    }
  }
  for (auto& [name, file] : library->Scenes()) {
    ReadContext c = CheckingContext(*library, file.path + ":");
    const Value* objects = file.root.Find("objects");
    // The same shape test as in SceneManager::Activate; keep the two in step, or content could
    // pass here and be refused at load.
    if (!file.root.IsObject() || (objects && !objects->IsArray())) {
      c.Fail("expected {\"objects\": [...]}");
    } else {
      for (auto& [key, value] : file.root.Members())
        if (key != "objects" && key != "name") {
          PathStep step(c, key);
          c.Fail(Cat("unknown key \"", key, "\" of a scene"));
        }
      std::vector<const Value*> list;
      if (objects)
        for (auto& o : objects->Items()) list.push_back(&o);
      CheckObjects(world, list, c, "objects");
    }
    Report(c, errors);
  }
  // An empty bootScene counts as not set and is not reported.
  if (!library->Project().bootScene.empty() && !library->Scene(library->Project().bootScene))
    errors.push_back(
        Cat("project.json:/bootScene: missing scene \"", library->Project().bootScene, "\""));
  CheckCatalogue(*library, errors);
  CheckPresets(*library, errors);
  for (auto& [name, check] : ExtraChecks()) check(*library, errors);
  return errors;
}

}  // namespace kelto
