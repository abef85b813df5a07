/*
 * Runs one simulated world from construction to teardown: creation, component hooks, coroutine
 * routines, timers, services and deferred destruction, driven by `Frame`. Objects and components
 * register in a slot table that gives them generation-checked ids, while the per-hook lists hold
 * raw pointers that `CollectDestroyed` purges before it frees memory. Hooks can create, destroy or
 * stop things while a list is being walked, so the walks go by index or over a snapshot, and
 * removals leave a null or a flag for a later sweep. Batches postpone creation hooks until the
 * outermost batch ends.
 */
#include "platform/engine/world.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/engine/content.h"
#include "platform/engine/frame_profile.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_manager.h"

namespace kelto {

namespace {
// Thread-local, so each thread has its own current world and worlds on different threads do not
// replace one another here.
thread_local World* currentWorld = nullptr;

constexpr int kHookIndexFixed = 0, kHookIndexFrame = 1, kHookIndexLate = 2, kHookIndexGui = 3;
// Entry i is the hook bit whose components go into `hookLists[i]`, so this order must match the
// index constants above.
constexpr uint32_t kHookBitsByIndex[4] = {kHookFixedStep, kHookFrame, kHookLateFrame, kHookGui};

// Seconds on a monotonic clock, for the frame profile's samples.
double ProfileNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

namespace detail {
// The counter is shared by the whole process, not kept per world: a type has the same slot number
// in each world's `locals`.
int NextLocalSlot() {
  static int next = 0;
  return next++;
}
}  // namespace detail

Object* ResolveObject(const World* world, ObjectId id) {
  return world->Resolve(id);
}

struct World::RoutineEntry {
  RoutineId id;
  Handle<Component> owner;
  detail::RoutineHandle root;
};

// `next` is measured in game time (`time.time`), so a timer stands still while the world is
// paused. A period of zero or less makes it fire once.
struct World::TimerEntry {
  int id;
  Handle<Component> owner;
  double next;
  float period;
  std::function<void()> action;
};

// `scenes` receives a reference to a half-built world: `locals`, `services` and the other members
// declared after it do not exist yet, so the SceneManager constructor must not use them.
World::World(std::shared_ptr<ContentLibrary> library)
    : content(std::move(library)), scenes(std::make_unique<SceneManager>(*this)) {
  if (content) time.fixedDeltaTime = content->Project().fixedDeltaTime;
}

World::~World() {
  Scope scope(*this);
  // Objects first (their OnDestroy hooks may still use world-local services), then routines,
  // then the locals in reverse order of creation.
  DestroyRootsWhere([](const GameObject&) { return true; });
  for (auto& entry : routines) {
    if (!entry) continue;  // stopped, not yet swept
    for (auto h = entry->root; h;) {
      // The child link lives in the coroutine frame, so it has to be read before `destroy` frees
      // that frame.
      auto child = h.promise().wait == detail::WaitKind::Child ? h.promise().child : nullptr;
      h.destroy();
      h = child;
    }
  }
  routines.clear();
  // The entries point into values owned by `locals`, so they go before those values do.
  services.clear();
  for (auto it = localOrder.rbegin(); it != localOrder.rend(); ++it) locals[*it].reset();
}

World& World::Current() {
  if (!currentWorld) {
    Log::Error("[Engine] No world is current; run inside World::Frame or a World::Scope.");
    std::abort();
  }
  return *currentWorld;
}

World* World::CurrentOrNull() {
  return currentWorld;
}

// Scopes nest: the world that was current before is remembered and comes back when this scope
// ends, so they must end in reverse order of creation.
World::Scope::Scope(World& world) : previous(currentWorld) {
  currentWorld = &world;
}
World::Scope::~Scope() {
  currentWorld = previous;
}

ContentLibrary& World::Content() {
  // A world built without a library gets an empty one on first use; until then `SharedContent`
  // returns null.
  if (!content) content = std::make_shared<ContentLibrary>();
  return *content;
}

// --- slots ---

Object* World::Resolve(ObjectId id) const {
  if (id.index >= slots.size()) return nullptr;
  const Slot& slot = slots[id.index];
  // A reused slot has a newer generation than ids from its earlier occupant. After the object with
  // id {7, 1} goes, slot 7 is at generation 2, and the old id resolves to null even when a new
  // object sits there.
  return slot.generation == id.generation ? slot.object : nullptr;
}

void World::Register(Object* object) {
  uint32_t index;
  if (!freeSlots.empty()) {
    index = freeSlots.back();
    freeSlots.pop_back();
  } else {
    index = uint32_t(slots.size());
    slots.emplace_back();
  }
  slots[index].object = object;
  object->world = this;
  object->id = {index, slots[index].generation};
}

// Bumping the generation here is what invalidates the outstanding ids, so hooks that still need to
// resolve the object must run before this call.
void World::Unregister(Object* object) {
  Slot& slot = slots[object->id.index];
  slot.object = nullptr;
  // Generation 0 is never handed out, so a handle default-constructed cannot match a slot.
  if (++slot.generation == 0) slot.generation = 1;
  freeSlots.push_back(object->id.index);
}

// --- objects ---

GameObject* World::CreateObject(std::string name, GameObject* parent) {
  auto* object = new GameObject();
  Register(object);
  object->name = std::move(name);
  object->sceneId = activeSceneId;
  // `objectIndex` is the object's position in `objects`. Retagging, tag queries and destruction
  // rely on it, so whatever moves entries must renumber them.
  object->objectIndex = objects.size();
  // `objects` holds the raw pointer until `DestroyObjectNow` hands it to `deadObjects`, which then
  // owns and frees it.
  objects.push_back(object);
  ++liveObjects;
  if (parent) object->SetParent(parent, false);
  if (batchDepth > 0) batch.push_back(object);
  return object;
}

GameObject* World::Instantiate(std::string_view templateName, const Vec3& position,
                               const Quat& rotation, GameObject* parent) {
  Scope scope(*this);
  // Checked before `BeginBatch`, so this early return leaves the batch depth balanced.
  if (!Content().Template(templateName)) {
    Log::Error(Cat("[Engine] Instantiate: no template named \"", templateName, "\"."));
    return nullptr;
  }
  ReadContext context;
  BeginBatch();
  Value instance = Value::Object({{"template", Value::String(std::string(templateName))}});
  GameObject* root = BuildObject(*this, instance, parent, context);
  if (root) {
    // Position and rotation arrive in world space and are stored relative to the parent: under a
    // parent turned 90 degrees about an axis, a requested 120 degrees about that axis becomes a
    // local 30. This happens before `EndBatch`, so when this is the outermost batch, OnCreate
    // already sees the final placement.
    root->SetLocalPosition(parent ? parent->InverseTransformPoint(position) : position);
    root->SetLocalRotation(parent ? glm::inverse(parent->Rotation()) * rotation : rotation);
  }
  EndBatch();
  for (auto& error : context.Errors()) Log::Error(Cat("[Engine] ", error));
  return root;
}

void World::Destroy(Object* object, float delay) {
  if (!object || object->destroying) return;
  if (delay > 0) {
    // The object is not marked as destroying yet, so it goes on running and can still be destroyed
    // earlier by another call. With several delays pending, the earliest one wins.
    delayedDestroy.push_back({Handle<Object>(object), time.time + delay});
    return;
  }
  object->destroying = true;
  pendingDestroy.push_back(Handle<Object>(object));
}

void World::DontDestroyOnLoad(GameObject* object) {
  if (!object) return;
  GameObject& root = object->Root();
  if (&root != object)
    Log::Warning(Cat("[Engine] DontDestroyOnLoad of \"", object->name,
                     "\" keeps its whole hierarchy from \"", root.name, "\"."));
  std::vector<GameObject*> stack{&root};
  while (!stack.empty()) {
    GameObject* o = stack.back();
    stack.pop_back();
    // Scene id 0 belongs to no scene: ids start at 1 and `NewSceneId` counts up from there.
    o->sceneId = 0;
    for (auto* child : o->children) stack.push_back(child);
  }
}

void World::Retag(GameObject& object, std::string_view from, std::string_view to) {
  // A destroyed object, no longer among the world's objects, is in no list.
  if (object.objectIndex >= objects.size() || objects[object.objectIndex] != &object) return;
  // Untagged objects are left out of the index, so moving to or from that tag touches one list
  // instead of two.
  if (from != ObjectTag::kUntagged)
    if (auto it = tagged.find(from); it != tagged.end()) {
      std::erase(it->second, &object);
      if (it->second.empty()) tagged.erase(it);
    }
  if (to != ObjectTag::kUntagged) {
    auto it = tagged.find(to);
    if (it == tagged.end()) it = tagged.emplace(std::string(to), std::vector<GameObject*>{}).first;
    it->second.push_back(&object);
  }
}

// The active objects of a tag in creation order, as a walk over every object would find them.
std::vector<GameObject*> World::TaggedInOrder(std::string_view tag, bool firstOnly) const {
  std::vector<GameObject*> out;
  // Untagged objects have no list, so this walks `objects`, which is already in creation order and
  // needs no sort.
  if (tag == ObjectTag::kUntagged) {
    for (GameObject* o : objects)
      if (o && o->tag == tag && o->ActiveInHierarchy()) {
        out.push_back(o);
        if (firstOnly) break;
      }
    return out;
  }
  auto it = tagged.find(tag);
  if (it == tagged.end()) return out;
  for (GameObject* o : it->second)
    if (o->ActiveInHierarchy()) out.push_back(o);
  auto byCreation = [](const GameObject* a, const GameObject* b) {
    return a->objectIndex < b->objectIndex;
  };
  // A single result needs just the smallest index, found in one linear pass without sorting the
  // list.
  if (firstOnly && !out.empty()) {
    GameObject* first = *std::min_element(out.begin(), out.end(), byCreation);
    out.assign(1, first);
  } else {
    std::sort(out.begin(), out.end(), byCreation);
  }
  return out;
}

GameObject* World::FindWithTag(std::string_view tag) const {
  std::vector<GameObject*> found = TaggedInOrder(tag, true);
  return found.empty() ? nullptr : found.front();
}

std::vector<GameObject*> World::FindGameObjectsWithTag(std::string_view tag) const {
  return TaggedInOrder(tag, false);
}

// Splits at the first slash: "Managers/GameNetwork" looks for a root named "Managers" and asks it
// for "GameNetwork". If that root lacks the rest of the path, the search goes on to later roots of
// the same name. Inactive roots are not skipped.
GameObject* World::Find(std::string_view path) const {
  std::size_t slash = path.find('/');
  std::string_view rootName = path.substr(0, slash);
  for (GameObject* o : objects) {
    if (!o || o->Parent() || o->name != rootName) continue;
    if (slash == std::string_view::npos) return o;
    if (GameObject* found = o->Find(path.substr(slash + 1))) return found;
  }
  return nullptr;
}

std::vector<GameObject*> World::AllObjects() const {
  std::vector<GameObject*> out;
  for (GameObject* o : objects)
    if (o) out.push_back(o);
  return out;
}

// --- component lifecycle ---

void World::OnComponentAttached(Component& component) {
  Register(&component);
  // A component joins one list per hook bit it has, so one with the frame and GUI bits is in lists
  // 1 and 3. Hooks without a bit are not called by `RunHookList`.
  for (int i = 0; i < 4; ++i)
    if (component.hooks & kHookBitsByIndex[i]) hookLists[i].push_back(&component);
  // Inside a batch the creation hooks wait for the whole batch (EndBatch).
  if (batchDepth == 0 && component.owner->ActiveInHierarchy()) ActivateComponent(component);
}

// Callable repeatedly: `created` lets OnCreate run once in the component's life, and
// `enabledCalled` keeps OnEnable and OnDisable strictly paired. Both flags are set before their
// hook runs, so a hook that leads back here does not run itself again.
void World::ActivateComponent(Component& c) {
  if (c.IsDestroying() || !c.owner->ActiveInHierarchy()) return;
  if (!c.created) {
    c.created = true;
    c.OnCreate();
    // OnCreate may have deactivated the object, disabled or destroyed the component.
    if (c.IsDestroying() || !c.owner->ActiveInHierarchy()) return;
  }
  if (c.enabled && !c.enabledCalled) {
    c.enabledCalled = true;
    c.OnEnable();
    // Enabling, disabling and enabling again before the first start lists the component twice;
    // `FlushStarts` skips the second entry because `started` is set by then.
    if (!c.started) pendingStart.push_back(&c);
  }
}

void World::DeactivateComponent(Component& c) {
  // A component that has not had OnEnable gets no OnDisable.
  if (!c.enabledCalled) return;
  c.enabledCalled = false;
  c.OnDisable();
}

void World::EndBatch() {
  // An inner batch just lowers the depth; its objects stay listed and get their hooks when the
  // outermost batch ends.
  if (--batchDepth > 0) return;
  // The list is taken out first, so a hook that opens a batch of its own fills a fresh one.
  // Handles replace the raw pointers because one object's OnCreate may destroy another.
  auto created = std::move(batch);
  batch.clear();
  std::vector<Handle<GameObject>> handles(created.begin(), created.end());
  for (auto& handle : handles) {
    GameObject* o = handle.Get();
    if (!o || !o->ActiveInHierarchy()) continue;
    // Index loop: OnCreate may add components to its own object.
    for (std::size_t i = 0; i < o->components.size(); ++i) ActivateComponent(*o->components[i]);
  }
}

void World::DiscardBatch() {
  if (--batchDepth > 0) return;
  std::vector<Handle<GameObject>> handles(batch.begin(), batch.end());
  batch.clear();
  // Roots go first and take their subtrees along; the second loop catches batch objects attached
  // to a parent. No hook runs because their components were not activated, leaving `created` and
  // `enabledCalled` false.
  for (auto& handle : handles)
    if (GameObject* o = handle.Get(); o && !o->Parent()) DestroyObjectNow(*o);
  for (auto& handle : handles)
    if (GameObject* o = handle.Get()) DestroyObjectNow(*o);
  CollectDestroyed();
}

void World::FlushStarts() {
  // A start hook may create components that need their own start in this same flush.
  for (std::size_t i = 0; i < pendingStart.size(); ++i) {
    Component* c = pendingStart[i];
    if (c->started || c->IsDestroying()) continue;
    if (!c->IsActiveAndEnabled()) continue;  // stays pending in `c->started == false`
    // Set before the call so that a nested flush or a duplicate entry cannot start the component
    // twice.
    c->started = true;
    c->OnStart();
  }
  // Keep the ones that could not start yet (disabled again before their first frame).
  std::erase_if(pendingStart, [](Component* c) { return c->started; });
}

void World::RunHookList(uint32_t hookIndex) {
  auto& list = hookLists[hookIndex];
  std::size_t count = list.size();  // components added during the pass wait for the next one
  for (std::size_t i = 0; i < count; ++i) {
    Component* c = list[i];
    // A component whose OnStart has not run gets no frame hooks, even when it is enabled; one
    // created during OnFrame therefore waits for the next flush.
    if (!c->started || !c->enabled || !c->owner->ActiveInHierarchy() || c->IsDestroying()) continue;
    const ComponentType* type = sampling ? &c->Type() : nullptr;  // before the hook may free c
    double start = sampling ? ProfileNow() : 0;
    switch (hookIndex) {
      case kHookIndexFixed: c->OnFixedStep(); break;
      case kHookIndexFrame: c->OnFrame(); break;
      case kHookIndexLate: c->OnLateFrame(); break;
      case kHookIndexGui: c->OnGui(); break;
    }
    if (sampling) {
      double spent = ProfileNow() - start;
      profile->hooks[type] += spent;
      sampledAccounted += spent;
    }
  }
}

// --- routines and timers ---

namespace {
bool WaitOver(const detail::RoutinePromise& p, const Time& time) {
  // A routine resumes at most once per frame after it has suspended. One started in OnFrame of
  // frame 10 is stamped 10, so `RunRoutines` in that same frame leaves it alone even if its wait
  // was zero seconds.
  if (p.suspendFrame >= time.frameCount) return false;
  switch (p.wait) {
    case detail::WaitKind::None:
    case detail::WaitKind::NextFrame: return true;
    case detail::WaitKind::Seconds: return time.time >= p.until;
    case detail::WaitKind::RealSeconds: return time.unscaledTime >= p.until;
    case detail::WaitKind::Condition: return p.condition();
    case detail::WaitKind::Child: return false;
  }
  return true;
}

// Advances the innermost running routine of a chain as far as it goes this frame. Returns true
// when the whole chain finished.
bool StepChain(detail::RoutineHandle root, const Time& time, bool firstRun) {
  detail::RoutineHandle h = root;
  while (true) {
    while (h.promise().wait == detail::WaitKind::Child) h = h.promise().child;
    auto& p = h.promise();
    if (!firstRun && !WaitOver(p, time)) return false;
    firstRun = false;
    // Cleared before resuming, because the body records its next wait in these same fields while
    // it runs.
    p.wait = detail::WaitKind::None;
    p.condition = nullptr;
    h.resume();
    if (h.done()) {
      // Read while the finished frame still exists; `destroy` below frees the promise that holds
      // the link.
      detail::RoutineHandle parent = h.promise().parent;
      if (!parent) return true;  // the root finished; the caller destroys it
      h.destroy();
      parent.promise().wait = detail::WaitKind::None;
      parent.promise().child = {};
      h = parent;
      firstRun = true;  // the parent continues at once, in this frame
      continue;
    }
    if (h.promise().wait == detail::WaitKind::Child) {
      h.promise().child.promise().suspendFrame = -1;
      firstRun = true;  // a newly awaited child runs at once up to its first wait
      continue;
    }
    // The stamp that `WaitOver` compares against to hold the routine until a later frame.
    h.promise().suspendFrame = time.frameCount;
    return false;
  }
}

void DestroyChain(detail::RoutineHandle root) {
  for (auto h = root; h;) {
    auto next = h.promise().wait == detail::WaitKind::Child ? h.promise().child : nullptr;
    h.destroy();
    h = next;
  }
}
}  // namespace

RoutineId World::StartRoutine(Component& owner, Routine routine) {
  // `Release` hands over the coroutine, so from here each path must either destroy the handle or
  // store it in `routines`.
  detail::RoutineHandle handle = routine.Release();
  if (!handle) return {};
  if (!owner.owner->ActiveInHierarchy() || owner.IsDestroying()) {
    Log::Warning(Cat("[Engine] Routine not started: \"", owner.Name(), "\" is inactive."));
    handle.destroy();
    return {};
  }
  Scope scope(*this);
  // The body runs at once up to its first wait. If it finishes without waiting, it is destroyed
  // here and the caller gets an empty id.
  if (StepChain(handle, time, true)) {
    handle.destroy();
    return {};
  }
  RoutineId id{nextRoutineId++};
  routines.push_back(
      std::make_unique<RoutineEntry>(RoutineEntry{id, Handle<Component>(&owner), handle}));
  return id;
}

void World::StopRoutine(RoutineId id) {
  for (auto& entry : routines) {
    if (entry && entry->id == id) {
      DestroyChain(entry->root);
      // The null stays in place because `RunRoutines` may be walking this vector by index; it
      // sweeps the nulls when its pass ends.
      entry.reset();
    }
  }
}

void World::StopRoutines(const Component& owner) {
  for (auto& entry : routines) {
    if (entry && entry->owner.Get() == &owner) {
      DestroyChain(entry->root);
      entry.reset();
    }
  }
}

void World::RunRoutines() {
  // Routines started during the pass are left for the next frame, having already run up to their
  // first wait.
  std::size_t count = routines.size();
  for (std::size_t i = 0; i < count; ++i) {
    RoutineEntry* entry = routines[i].get();
    if (!entry) continue;
    Component* owner = entry->owner.Get();
    // Deactivating the owner's object ends the routine for good rather than suspending it. This
    // test does not look at the component's own `enabled` flag.
    if (!owner || owner->IsDestroying() || !owner->owner->ActiveInHierarchy()) {
      DestroyChain(entry->root);
      routines[i].reset();
      continue;
    }
    // A routine may stop itself (or others) while it runs: look the entry up again afterwards.
    detail::RoutineHandle root = entry->root;
    RoutineId id = entry->id;
    bool finished = StepChain(root, time, false);
    // If the entry was stopped meanwhile, its chain has already been destroyed and must not be
    // destroyed a second time.
    if (routines[i] && routines[i]->id == id && finished) {
      root.destroy();
      routines[i].reset();
    }
  }
  std::erase_if(routines, [](const std::unique_ptr<RoutineEntry>& e) { return !e; });
}

int World::StartTimer(Component& owner, std::function<void()> action, float delay, float period) {
  int id = nextTimerId++;
  // A negative delay counts as zero. Such a timer started in OnFrame fires later in that same
  // frame, while one started by a timer action falls outside the running pass and waits for the
  // next frame.
  timers.push_back(std::make_unique<TimerEntry>(TimerEntry{id, Handle<Component>(&owner),
                                                           time.time + std::max(0.0f, delay),
                                                           period, std::move(action)}));
  return id;
}

void World::CancelTimer(int id) {
  for (auto& t : timers)
    if (t && t->id == id) t.reset();
}

void World::CancelTimers(const Component& owner) {
  for (auto& t : timers)
    if (t && t->owner.Get() == &owner) t.reset();
}

void World::RunTimers() {
  std::size_t count = timers.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (!timers[i]) continue;
    if (!timers[i]->owner) {
      timers[i].reset();
      continue;
    }
    // A long frame fires a repeating timer once, not once per missed period.
    if (time.time < timers[i]->next) continue;
    auto action = timers[i]->action;  // the action may cancel its own timer
    if (timers[i]->period > 0) {
      // With next 1.0 and period 0.5, firing at 1.25 schedules 1.5, which keeps the rhythm. Firing
      // at 3.0 schedules 3.0 instead of 1.5, so the missed periods are dropped and the timer is
      // due again on the next frame.
      timers[i]->next = std::max(timers[i]->next + timers[i]->period, time.time);
    } else {
      timers[i].reset();
    }
    action();
  }
  std::erase_if(timers, [](const std::unique_ptr<TimerEntry>& t) { return !t; });
}

// --- destruction ---

bool World::DestroyRootsWhere(const std::function<bool(const GameObject&)>& doomed) {
  // A handful of passes covers an object that leaves another that leaves a third; a chain that
  // goes on is a content fault, not something to loop on.
  constexpr int kPasses = 8;
  for (int pass = 0; pass < kPasses; ++pass) {
    // Handles, because destroying one root may run hooks that destroy another root in this list.
    std::vector<Handle<GameObject>> roots;
    for (GameObject* o : objects)
      if (o && !o->Parent() && doomed(*o)) roots.push_back(o);
    if (roots.empty()) return true;
    for (auto& root : roots)
      if (root) DestroyObjectNow(*root.Get());
    CollectDestroyed();
  }
  Log::Warning(Cat("[Engine] Destroyed objects kept creating new ones for ", kPasses,
                   " passes; the last ones are left in place."));
  return false;
}

void World::DestroyNow(Object* object) {
  if (!object) return;
  if (auto* o = dynamic_cast<GameObject*>(object))
    DestroyObjectNow(*o);
  else if (auto* c = dynamic_cast<Component*>(object))
    DestroyComponentNow(*c);
}

void World::DestroyComponentNow(Component& c) {
  // The flag alone is not enough: `Destroy` sets it ahead of time, and such a component still
  // needs its hooks. It is gone once its id no longer resolves.
  if (c.IsDestroying() && !Resolve(c.Id())) return;  // already gone
  c.destroying = true;
  if (c.enabledCalled) {
    c.enabledCalled = false;
    c.OnDisable();
  }
  if (c.created) c.OnDestroy();
  // Comes after the hooks so that handles to the component still resolve while OnDisable and
  // OnDestroy run.
  Unregister(&c);
  auto& list = c.owner->components;
  auto it = std::find_if(list.begin(), list.end(),
                         [&c](const std::unique_ptr<Component>& p) { return p.get() == &c; });
  if (it != list.end()) {
    graveyard.push_back(std::move(*it));  // freed by CollectDestroyed, after the hook lists
    list.erase(it);
  }
  listsDirty = true;
}

void World::DestroyObjectNow(GameObject& root) {
  if (!Resolve(root.Id())) return;  // already gone
  // The whole subtree, parents before children.
  std::vector<GameObject*> subtree;
  // Children are pushed in reverse so they pop in order: a root with children A and B gives root,
  // A, A's descendants, B.
  std::vector<GameObject*> stack{&root};
  while (!stack.empty()) {
    GameObject* o = stack.back();
    stack.pop_back();
    subtree.push_back(o);
    for (auto it = o->children.rbegin(); it != o->children.rend(); ++it) stack.push_back(*it);
  }
  // The subtree goes in phases: everything is marked, then all OnDisable hooks run, then all
  // OnDestroy hooks, and then ids and links are cut. During the hooks the other objects of the
  // subtree therefore still exist and resolve.
  for (GameObject* o : subtree) o->destroying = true;
  for (GameObject* o : subtree) {
    for (auto& c : o->components) {
      c->destroying = true;
      if (c->enabledCalled) {
        c->enabledCalled = false;
        c->OnDisable();
      }
    }
  }
  for (GameObject* o : subtree)
    for (std::size_t i = 0; i < o->components.size(); ++i)
      if (o->components[i]->created) o->components[i]->OnDestroy();
  if (root.parent) std::erase(root.parent->children, &root);
  root.parent = nullptr;
  // Freed by CollectDestroyed, once the per-hook lists no longer point at them.
  for (GameObject* o : subtree) {
    for (auto& c : o->components) {
      Unregister(c.get());
      graveyard.push_back(std::move(c));
    }
    o->components.clear();
    o->children.clear();
    Unregister(o);
    --liveObjects;
    // Must come before the entry in `objects` is cleared, since `Retag` ignores an object that is
    // no longer found at its index.
    if (o->tag != ObjectTag::kUntagged) Retag(*o, o->tag.str(), ObjectTag::kUntagged);
    // Nulled rather than erased, so the indices of other objects and walks in progress stay valid
    // until `CollectDestroyed` compacts the vector.
    objects[o->objectIndex] = nullptr;
    deadObjects.emplace_back(o);
  }
  listsDirty = true;
}

void World::CollectDestroyed() {
  if (!listsDirty) return;
  listsDirty = false;
  // The raw pointers have to leave the hook lists and `pendingStart` before `graveyard` is cleared
  // below. Components that are marked but not yet destroyed still resolve and stay listed.
  for (auto& list : hookLists)
    std::erase_if(
        list, [](Component* c) { return c->IsDestroying() && !c->GetWorld().Resolve(c->Id()); });
  std::erase_if(pendingStart,
                [](Component* c) { return c->IsDestroying() && !c->GetWorld().Resolve(c->Id()); });
  // Only the objects after the first one gone change places: what a frame destroys is mostly
  // recent (shots, effects), and renumbering every object of a level touches them all.
  auto firstGone = std::find(objects.begin(), objects.end(), nullptr);
  // If entry 7 of 10 is gone, entries 8 and 9 move to 7 and 8 and just those two are renumbered.
  // With nothing gone, `from` equals the size and no index is written.
  std::size_t from = std::size_t(firstGone - objects.begin());
  objects.erase(std::remove(firstGone, objects.end(), nullptr), objects.end());
  for (std::size_t i = from; i < objects.size(); ++i) objects[i]->objectIndex = i;
  graveyard.clear();
  deadObjects.clear();
}

void World::RunDestruction() {
  for (auto& d : delayedDestroy) {
    if (d.at <= time.time) {
      if (Object* o = d.object.Get()) {
        o->destroying = true;
        pendingDestroy.push_back(d.object);
      }
      // Emptying the handle marks the entry as handled for the sweep below, which also drops
      // entries whose object went earlier by another route.
      d.object.Reset();
    }
  }
  std::erase_if(delayedDestroy, [](const DelayedDestroy& d) { return !d.object; });
  // Destruction hooks may destroy further objects; those go in this same pass.
  for (std::size_t i = 0; i < pendingDestroy.size(); ++i) {
    Object* o = pendingDestroy[i].Get();
    // An object queued twice, or already taken along with its parent, no longer resolves here and
    // is skipped.
    if (o) DestroyNow(o);
  }
  pendingDestroy.clear();
  CollectDestroyed();
}

// --- the frame ---

void World::RunFixedSteps() {
  // Time left over carries into the next frame: with a fixed step of 0.25, an accumulated 0.625
  // gives two steps and keeps 0.125.
  fixedAccumulator += time.deltaTime;
  double frameTime = time.time;
  int steps = 0;
  bool capped = false;
  while (time.fixedDeltaTime > 0 && fixedAccumulator >= time.fixedDeltaTime) {
    // Reached when another full step is still due. With a step of 0.25 and a maximum of 4, an
    // accumulated 1.0 runs four steps and is not capped, while 1.25 runs four and drops the
    // remaining 0.25.
    if (steps == time.maximumFixedSteps) {
      capped = true;
      break;
    }
    ++steps;
    fixedAccumulator -= time.fixedDeltaTime;
    time.fixedTime += time.fixedDeltaTime;
    time.inFixedStep = true;
    RunHookList(kHookIndexFixed);
    RunServices([](WorldService& s, float step) { s.StepPhysics(step); }, time.fixedDeltaTime);
    time.inFixedStep = false;
  }
  time.time = frameTime;
  if (capped) {
    if (!fixedStepsBehind)
      Log::Warning(Cat("[Engine] The world falls behind: a frame needs more than ",
                       time.maximumFixedSteps, " fixed steps of ", time.fixedDeltaTime, " s; ",
                       fixedAccumulator,
                       " s of game time are dropped. Said once until it catches up."));
    fixedAccumulator = 0;
  }
  // Remembered across frames so the warning appears again only after a frame that was not capped.
  fixedStepsBehind = capped;
}

void World::Frame(float unscaledDeltaTime) {
  Scope scope(*this);
  // Tested before the frame count goes up: with `sampleEvery` 10, the frames that begin at counts
  // 0, 10 and 20 are sampled.
  sampling = profile && profile->sampleEvery > 0 && time.frameCount % profile->sampleEvery == 0;
  const double frameStart = sampling ? ProfileNow() : 0;
  sampledAccounted = 0;
  // A NaN, infinite or negative delta counts as zero, so it cannot corrupt the clocks, which add
  // it up.
  float unscaled = std::isfinite(unscaledDeltaTime) ? std::max(0.0f, unscaledDeltaTime) : 0.0f;
  time.unscaledDeltaTime = unscaled;
  time.unscaledTime += unscaled;
  // A 0.5 s frame with a maximum of 0.1 and a time scale of 0.5 advances game time by 0.05, while
  // unscaled time advances by the full 0.5. Pausing gives a zero delta, but the hooks still run.
  time.deltaTime = paused ? 0.0f : std::min(unscaled, time.maximumDeltaTime) * time.timeScale;
  time.time += time.deltaTime;
  // Raised before the routines run, so those suspended in the previous frame carry a smaller stamp
  // and may resume.
  ++time.frameCount;

  RunServices([](WorldService& s, float) { s.Pump(); });
  RunServices([](WorldService& s, float) { s.ReadInput(); });
  FlushStarts();

  RunFixedSteps();

  FlushStarts();
  RunHookList(kHookIndexFrame);
  RunRoutines();
  RunTimers();
  RunHookList(kHookIndexLate);
  RunServices([](WorldService& s, float) { s.Render(); });
  if (guiEnabled) RunHookList(kHookIndexGui);
  RunDestruction();
  scenes->AdvanceLoads();
  CollectDestroyed();
  if (sampling) {
    double spent = ProfileNow() - frameStart;
    ++profile->sampledFrames;
    profile->sampledSeconds += spent;
    // What services and hook lists did not account for goes to the engine: 10 ms in total with 7
    // ms accounted adds 3 ms. That share includes routines, timers, OnStart hooks and destruction.
    profile->engine += spent - sampledAccounted;
    sampling = false;
  }
}

void World::AddService(WorldService* service, ServicePhase phase) {
  // `upper_bound` inserts after services of the same phase, which makes creation order the
  // tie-breaker.
  auto at = std::upper_bound(services.begin(), services.end(), phase,
                             [](ServicePhase p, const ServiceEntry& e) { return p < e.phase; });
  std::size_t index = std::size_t(at - services.begin());
  // Inserted at or before the running service: keep the pass on the service it is at.
  if (runningServices && index <= serviceCursor) ++serviceCursor;
  services.insert(at, {service, phase});
}

// `step` is a plain function pointer, so the lambdas passed in cannot capture; `argument` carries
// the value they need, such as the fixed step length.
void World::RunServices(void (*step)(WorldService&, float), float argument) {
  runningServices = true;
  for (serviceCursor = 0; serviceCursor < services.size(); ++serviceCursor) {
    if (!sampling) {
      step(*services[serviceCursor].service, argument);
      continue;
    }
    ServicePhase phase = services[serviceCursor].phase;
    double start = ProfileNow();
    step(*services[serviceCursor].service, argument);
    double spent = ProfileNow() - start;
    profile->AddService(phase, spent);
    sampledAccounted += spent;
  }
  runningServices = false;
}

// Takes a snapshot of handles first, so `visit` may create or destroy objects: new components are
// not visited and destroyed ones are skipped.
void World::ForEachComponent(const std::function<void(Component&)>& visit) {
  std::vector<Handle<Component>> all;
  for (GameObject* o : objects)
    if (o)
      for (auto& c : o->components) all.push_back(c.get());
  for (auto& c : all)
    if (c) visit(*c);
}

void World::SetPaused(bool value) {
  Scope scope(*this);
  // Set before the hooks, though `deltaTime` changes with the next `Frame`. The value is not
  // compared with the old one, so pausing twice calls OnPause twice.
  paused = value;
  ForEachComponent([value](Component& c) {
    if (c.created) c.OnPause(value);
  });
}

void World::Quit() {
  Scope scope(*this);
  ForEachComponent([](Component& c) {
    // A component whose OnCreate has not run, such as one on an object that was never active, gets
    // no OnQuit.
    if (c.created) c.OnQuit();
  });
}

}  // namespace kelto
