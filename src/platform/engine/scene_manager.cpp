/*
 * Turns parsed scene and template descriptions into live objects and swaps the loaded scene of a
 * world. BuildObject is the recursive core: it creates a plain object or expands a template
 * through BuildInstance, then applies settings, overrides, components and children on top.
 * Problems go into a ReadContext together with the path where they occurred, and building carries
 * on where it can, so one pass gathers many errors. The load methods either leave a request in
 * `pending` for AdvanceLoads or go straight to Activate, which clears the old roots, builds the
 * new ones and raises sceneLoaded.
 */
#include "platform/engine/scene_manager.h"

#include <algorithm>

#include "platform/engine/content.h"
#include "platform/engine/log.h"
#include "platform/engine/world.h"

namespace kelto {

namespace {

// Every key an object description may have. The last four are accepted here but read by
// BuildObject, so a new key needs both an entry here and code that reads it.
constexpr std::string_view kObjectKeys[] = {"name",     "tag",      "layer",    "active",
                                            "position", "rotation", "scale",    "components",
                                            "children", "template", "overrides"};

// Templates being expanded on this thread, to refuse a template that contains itself.
thread_local std::vector<std::string> expanding;

// Calls `apply` only when all three numbers were read. A missing or malformed vector therefore
// leaves the object's transform as it was, which for an instance is what the template set. Reading
// through &value.x relies on x, y and z lying next to each other in Vec3.
void ReadVec3(const Value& d, std::string_view key, ReadContext& c, auto&& apply) {
  if (const Value* v = d.Find(key)) {
    PathStep step(c, key);
    Vec3 value{};
    if (ReadNumbers(*v, &value.x, 3, c)) apply(value);
  }
}

// Runs on new objects and also on finished template instances, so an absent key must change
// nothing: it keeps the template's value. An unknown key is reported without stopping the rest.
void ApplyObjectSettings(World& world, GameObject& o, const Value& d, ReadContext& c) {
  for (auto& [key, value] : d.Members()) {
    if (std::find(std::begin(kObjectKeys), std::end(kObjectKeys), key) == std::end(kObjectKeys)) {
      PathStep step(c, key);
      c.Fail(Cat("unknown key \"", key, "\" of an object"));
    }
  }
  if (const Value* name = d.Find("name")) {
    PathStep step(c, "name");
    FieldCodec<std::string>::Read(*name, o.name, c);
  }
  if (const Value* tag = d.Find("tag")) {
    PathStep step(c, "tag");
    std::string t;
    FieldCodec<std::string>::Read(*tag, t, c);
    // An empty tag is neither looked up nor assigned; the object keeps the tag it had.
    if (!t.empty() && !world.Content().Project().HasTag(t))
      c.Fail(Cat("unknown tag \"", t, "\" (add it to project.json)"));
    else if (!t.empty())
      o.tag = t;
  }
  if (const Value* layer = d.Find("layer")) {
    PathStep step(c, "layer");
    if (layer->IsString()) {
      int index = world.Content().Project().LayerByName(layer->AsString());
      if (index < 0)
        c.Fail(Cat("unknown layer \"", layer->AsString(), "\""));
      else
        o.layer = index;
    } else if (layer->IsNumber() && (layer->AsNumber() < 0 || layer->AsNumber() > 31)) {
      // The range is tested before the codec runs: 32 or -1 is refused here and the layer stays
      // unchanged, while 2.5 lies within 0 to 31 and goes on to the codec below.
      c.Fail(OutOfRange(layer->AsNumber(), 0, 31));
    } else {
      int index = o.layer;
      FieldCodec<int>::Read(*layer, index, c);  // wrong types and fractions
      o.layer = index;
    }
  }
  ReadVec3(d, "position", c, [&](Vec3 v) { o.SetLocalPosition(v); });
  ReadVec3(d, "rotation", c, [&](Vec3 v) { o.SetLocalRotation(Euler(v)); });
  ReadVec3(d, "scale", c, [&](Vec3 v) { o.SetLocalScale(v); });
  if (const Value* active = d.Find("active")) {
    PathStep step(c, "active");
    bool value = true;
    FieldCodec<bool>::Read(*active, value, c);
    o.SetActive(value);
  }
}

// Shared by component lists and overrides, so both accept the same field names and report errors
// alike. Fields not mentioned keep their present values.
void ReadComponentFields(Component& component, const Value& fields, ReadContext& c) {
  const ComponentType& type = component.Type();
  auto find = [&](std::string_view name) { return type.FindField(name); };
  ReadFields(fields, component, find, Cat("component ", type.name), c);
}

// Adds components in list order. A bad entry is reported and skipped, and the entries after it are
// still read.
void BuildComponents(GameObject& o, const Value& list, ReadContext& c) {
  PathStep step(c, "components");
  if (!list.IsArray()) {
    c.Fail(Cat("expected an array of components, found ", DescribeKind(list)));
    return;
  }
  for (std::size_t i = 0; i < list.Items().size(); ++i) {
    PathStep item(c, i);
    const Value& d = list.Items()[i];
    // Yields an empty string when "type" is missing or not a string, which is how the messages
    // below tell a missing type from an unknown one.
    std::string typeName = d.GetString("type");
    const ComponentType* type = ComponentRegistry::Global().Find(typeName);
    if (!type) {
      PathStep at(c, "type");
      c.Fail(typeName.empty() ? std::string("a component needs a \"type\"")
                              : Cat("unknown component \"", typeName, "\""));
      continue;
    }
    // Must come before AddComponent: a type without a create function has no way to make an
    // instance.
    if (!type->create) {
      PathStep at(c, "type");
      c.Fail(Cat("component \"", typeName, "\" is abstract and cannot be placed"));
      continue;
    }
    Component* component = o.AddComponent(*type);
    for (auto& [key, value] : d.Members()) {
      PathStep at(c, key);
      if (key == "type") continue;
      if (key == "enabled") {
        bool enabled = true;
        FieldCodec<bool>::Read(value, enabled, c);
        component->SetEnabled(enabled);
      } else if (key == "fields") {
        ReadComponentFields(*component, value, c);
      } else {
        c.Fail(Cat("unknown key \"", key, "\" of a component"));
      }
    }
  }
}

// Each entry recurses into BuildObject with `o` as the parent. A null result needs no handling
// here, since its error is already in the context.
void BuildChildren(World& world, GameObject& o, const Value& list, ReadContext& c) {
  PathStep step(c, "children");
  if (!list.IsArray()) {
    c.Fail(Cat("expected an array of children, found ", DescribeKind(list)));
    return;
  }
  for (std::size_t i = 0; i < list.Items().size(); ++i) {
    PathStep item(c, i);
    BuildObject(world, list.Items()[i], &o, c);
  }
}

// Changes fields of components the template already built. BuildObject calls this before it adds
// the instance's own components and children, so an override cannot target those.
void ApplyOverrides(GameObject& root, const Value& list, ReadContext& c) {
  PathStep step(c, "overrides");
  if (!list.IsArray()) {
    c.Fail(Cat("expected an array of overrides, found ", DescribeKind(list)));
    return;
  }
  for (std::size_t i = 0; i < list.Items().size(); ++i) {
    PathStep item(c, i);
    const Value& d = list.Items()[i];
    std::string path = d.GetString("path");
    // An empty or missing path means the instance's root; any other path is searched from that
    // root.
    GameObject* target = path.empty() ? &root : root.Find(path);
    if (!target) {
      PathStep at(c, "path");
      c.Fail(Cat("the template has no object \"", path, "\""));
      continue;
    }
    std::string typeName = d.GetString("component");
    const ComponentType* type = ComponentRegistry::Global().Find(typeName);
    Component* component = type ? target->GetComponent(*type) : nullptr;
    if (!component) {
      PathStep at(c, "component");
      c.Fail(type ? Cat("object \"", target->name, "\" has no component ", typeName)
                  : Cat("unknown component \"", typeName, "\""));
      continue;
    }
    if (const Value* fields = d.Find("fields")) {
      PathStep at(c, "fields");
      ReadComponentFields(*component, *fields, c);
    }
  }
}

void ResolveAgainst(GameObject& root, ReadContext& c) {
  c.ResolveReferences(root);
}

// Expects `d` to have a "template" key, which BuildObject checks before calling; the lookup result
// is used without a null test.
GameObject* BuildInstance(World& world, const Value& d, GameObject* parent, ReadContext& c) {
  PathStep step(c, "template");
  const Value* nameValue = d.Find("template");
  if (!nameValue->IsString()) {
    c.Fail(Cat("expected a template name, found ", DescribeKind(*nameValue)));
    return nullptr;
  }
  const std::string& name = nameValue->AsString();
  const ContentFile* file = world.Content().Template(name);
  if (!file) {
    c.Fail(Cat("missing template \"", name, "\""));
    return nullptr;
  }
  // If "a" holds an instance of "b" and "b" holds one of "a", the list is [a, b] when "a" comes up
  // again, and it is refused. Two sibling instances of one template are fine, because each name is
  // popped once its tree is built.
  if (std::find(expanding.begin(), expanding.end(), name) != expanding.end()) {
    c.Fail(Cat("template \"", name, "\" contains itself"));
    return nullptr;
  }
  // The template's own references resolve inside the template; errors name its file.
  ReadContext inner;
  inner.path = file->path + ":";
  inner.templateExists = c.templateExists;
  inner.assetExists = c.assetExists;
  inner.depth = c.depth;  // the template's root is the instance itself
  expanding.push_back(name);
  GameObject* root = BuildObject(world, file->root, parent, inner);
  expanding.pop_back();
  // Resolving waits until the whole template tree exists, so a reference may point to an object
  // written later. The instance's overrides are read afterwards through the outer context and
  // resolve in the outer tree.
  if (root) ResolveAgainst(*root, inner);
  // Merged even when the root is null, or the reason for the failure would be lost with `inner`.
  c.Merge(inner);
  return root;
}

}  // namespace

GameObject* BuildObject(World& world, const Value& d, GameObject* parent, ReadContext& c) {
  if (!d.IsObject()) {
    c.Fail(Cat("expected an object description, found ", DescribeKind(d)));
    return nullptr;
  }
  // Refused before recursing any further: each level costs stack in the calls below.
  if (c.depth >= kMaxObjectDepth) {
    c.Fail(Cat("objects nested more than ", kMaxObjectDepth, " levels deep"));
    return nullptr;
  }
  // Every path from here on must reach EndBatch, so the early returns stay above this line.
  // Recursive calls open their own batches inside this one.
  world.BeginBatch();
  GameObject* o = nullptr;
  if (d.Find("template")) {
    // The order matters: the template is built first, and the instance's settings and overrides
    // are then laid over it.
    o = BuildInstance(world, d, parent, c);
    if (o) {
      ApplyObjectSettings(world, *o, d, c);
      if (const Value* overrides = d.Find("overrides")) ApplyOverrides(*o, *overrides, c);
      // An instance may add components of its own to the template's root (a bot is a human
      // character with a brain).
      if (const Value* components = d.Find("components")) BuildComponents(*o, *components, c);
    }
  } else {
    o = world.CreateObject("GameObject", parent);
    ApplyObjectSettings(world, *o, d, c);
    if (d.Find("overrides")) {
      PathStep step(c, "overrides");
      c.Fail("overrides belong to template instances");
    }
    if (const Value* components = d.Find("components")) BuildComponents(*o, *components, c);
  }
  if (o) {
    if (const Value* children = d.Find("children")) {
      // Raised only around the children, so siblings share one depth and the caller gets its own
      // value back.
      ++c.depth;
      BuildChildren(world, *o, *children, c);
      --c.depth;
    }
  }
  world.EndBatch();
  return o;
}

// --- scenes ---

bool SceneManager::LoadScene(std::string_view name) {
  if (!world.Content().Scene(name)) {
    Log::Error(Cat("[Scenes] No scene named \"", name, "\"."));
    return false;
  }
  // Replaces any request still waiting, so the latest one before the frame ends is the one that
  // loads.
  pending = std::make_shared<AsyncSceneLoad>();
  pending->sceneName = std::string(name);
  pendingIsAsync = false;
  return true;
}

std::shared_ptr<AsyncSceneLoad> SceneManager::LoadSceneAsync(std::string_view name) {
  if (!LoadScene(name)) return nullptr;
  pendingIsAsync = true;
  return pending;
}

// Leaves `pending` alone: a load requested earlier still activates at the next AdvanceLoads that
// is due to run it.
bool SceneManager::LoadSceneNow(std::string_view name) {
  const ContentFile* file = world.Content().Scene(name);
  if (!file) {
    Log::Error(Cat("[Scenes] No scene named \"", name, "\"."));
    return false;
  }
  return Activate(name, file->root, file->path);
}

bool SceneManager::LoadSceneFromValue(std::string_view name, const Value& scene,
                                      std::string_view file) {
  // The file name serves error messages only; with none given, a scene called "arena" is reported
  // as scenes/arena.json.
  return Activate(name, scene, file.empty() ? Cat("scenes/", name, ".json") : std::string(file));
}

// A plain load activates on the first call. An asynchronous one spends the first call setting
// framesWaited to 1 and progress to 0.9, and activates on the second.
void SceneManager::AdvanceLoads() {
  if (!pending) return;
  auto load = pending;
  // An asynchronous load shows its progress for one frame before it activates.
  if (pendingIsAsync && load->framesWaited == 0) {
    load->framesWaited = 1;
    load->progress = 0.9f;
    return;
  }
  // Cleared before Activate, so a sceneLoaded listener sees IsLoading() as false and may request
  // another scene without that request being wiped here.
  pending = nullptr;
  const ContentFile* file = world.Content().Scene(load->sceneName);
  bool ok = file && Activate(load->sceneName, file->root, file->path);
  // A failed load also ends with done set and progress at 1, so a caller must check Failed() as
  // well as IsDone().
  load->failed = !ok;
  load->progress = 1.0f;
  load->done = true;
}

bool SceneManager::Activate(std::string_view name, const Value& scene, std::string_view file) {
  World::Scope scope(world);
  const Value* objects = scene.Find("objects");
  // Checked before anything is destroyed, so a malformed description leaves the current scene
  // standing. A missing "objects" list is allowed and gives an empty scene.
  if (!scene.IsObject() || (objects && !objects->IsArray())) {
    Log::Error(Cat("[Scenes] ", file, ": expected {\"objects\": [...]}."));
    return false;
  }
  // Unload: every root object other than the kept ones, and what they leave as they go.
  world.DestroyRootsWhere([](const GameObject& o) { return !o.KeptAcrossLoads(); });

  world.SetActiveSceneId(world.NewSceneId());
  ReadContext context;
  context.path = std::string(file) + ":";
  // One batch spans the whole scene and closes only after the roots have left the holder and the
  // holder is gone.
  world.BeginBatch();
  // Scene paths start at a root object's name: build the roots under a holder first so that
  // references resolve through it, then set them free.
  GameObject* holder = world.CreateObject("scene");
  if (objects) {
    PathStep step(context, "objects");
    for (std::size_t i = 0; i < objects->Items().size(); ++i) {
      PathStep item(context, i);
      BuildObject(world, objects->Items()[i], holder, context);
    }
  }
  ResolveAgainst(*holder, context);
  auto roots = holder->Children();
  for (GameObject* root : roots) root->SetParent(nullptr, false);
  world.DestroyNow(holder);
  activeName = std::string(name);
  // Makes TimeSinceLevelLoad() start again from 0.
  world.time.levelLoadTime = world.time.time;
  world.EndBatch();
  // Errors in single objects do not fail the load: they are logged, and the scene runs with
  // whatever could be built.
  for (auto& error : context.Errors()) Log::Error(Cat("[Scenes] ", error));
  sceneLoaded.Raise(activeName);
  return true;
}

}  // namespace kelto
