#pragma once
// A world is everything one running peer has: its objects and scenes, its clock, its random
// numbers, and its world-local values (the game's registry and static events, the physics
// world, the network client, the preference store...). Several worlds can live in one process;
// the frame loop makes a world current while it runs that world's frame, and static accessors
// resolve through World::Current().
//
// Frame order (World::Frame); each "services" step runs them in ServicePhase order:
//   1. clock: advance game and unscaled time
//   2. services Pump (network callbacks and remote calls are delivered here)
//   3. services ReadInput
//   4. pending OnStart hooks
//   5. fixed steps while the accumulated time allows (at most Time::maximumFixedSteps a frame):
//      OnFixedStep hooks, then services StepPhysics (which also deliver contact and trigger events)
//   6. pending OnStart hooks (components created by fixed steps), then OnFrame hooks
//   7. routines, then repeating timers
//   8. OnLateFrame hooks
//   9. services Render, with the OnGui pass when a GUI is attached
//  10. deferred destruction (objects and components destroyed this frame or now due)
//  11. scene loads that are ready to activate
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/game_object.h"
#include "platform/engine/random.h"
#include "platform/engine/routine.h"
#include "platform/engine/time.h"

namespace kelto {

class ContentLibrary;
struct FrameProfile;
class SceneManager;
class ReadContext;

// Where a service runs among the services of one hook. Each service declares its phase
// (`static constexpr ServicePhase kPhase`), and every hook runs its services in phase order,
// creation order only breaking ties; so asking for one service before another can never
// reverse them. The hooks a phase's service takes part in, and why it comes where it does:
enum class ServicePhase : int {
  Network,     // Pump: callbacks and remote calls of the network client
  Window,      // Pump: the window's device events queue up for the input; Render: cameras
  Input,       // ReadInput: the queued device events settle into this frame's input state
  UiEvents,    // ReadInput: pointer events on widgets, read from the settled input
  Physics,     // StepPhysics: the physics step, then contact and trigger events
  Navigation,  // StepPhysics: agents move after the bodies did
  Gui,         // Render: opens the immediate-mode GUI pass the OnGui hooks then fill
  Audio,       // Render: mixes the frame's sound
};

// A platform module plugged into the frame (physics, network, input, rendering). Services are
// world-local values that derive from this and declare their ServicePhase.
class WorldService {
 public:
  virtual ~WorldService() = default;
  virtual void Pump() {}
  virtual void ReadInput() {}
  virtual void StepPhysics(float /*fixedDeltaTime*/) {}
  virtual void Render() {}
};

namespace detail {
int NextLocalSlot();
template <class T>
int LocalSlotOf() {
  static const int slot = NextLocalSlot();
  return slot;
}
struct LocalHolderBase {
  virtual ~LocalHolderBase() = default;
};
template <class T>
struct LocalHolder : LocalHolderBase {
  T value;
};
}  // namespace detail

class World {
 public:
  explicit World(std::shared_ptr<ContentLibrary> content = nullptr);
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // The world whose frame is running (or that a Scope made current).
  static World& Current();
  static World* CurrentOrNull();
  class Scope {
   public:
    explicit Scope(World& world);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    World* previous;
  };

  Time time;
  Random random;

  // --- objects ---
  GameObject* CreateObject(std::string name, GameObject* parent = nullptr);
  // Instantiates a template by name; null (with an error line) when it does not exist.
  GameObject* Instantiate(std::string_view templateName, const Vec3& position = {},
                          const Quat& rotation = QuatIdentity, GameObject* parent = nullptr);
  // Marks an object or component for destruction at the end of this frame, or at the end of
  // the first frame `delay` seconds from now. Destroying twice is harmless.
  void Destroy(Object* object, float delay = 0);
  void DontDestroyOnLoad(GameObject* object);
  std::size_t ObjectCount() const { return liveObjects; }

  template <class T>
  T* FindObjectOfType(bool includeInactive = false) const;
  template <class T>
  std::vector<T*> FindObjectsOfType(bool includeInactive = false) const;
  GameObject* FindWithTag(std::string_view tag) const;
  std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag) const;
  // A root object by name, or a path from it ("Managers/GameNetwork").
  GameObject* Find(std::string_view path) const;
  // Every live object in creation order (for tools and tests).
  std::vector<GameObject*> AllObjects() const;

  // --- scenes and content ---
  SceneManager& Scenes() { return *scenes; }
  ContentLibrary& Content();
  const std::shared_ptr<ContentLibrary>& SharedContent() const { return content; }

  // --- world-local values and services ---
  template <class T>
  T& Local();
  template <class T>
  T* FindLocal() const;

  // --- the frame ---
  void Frame(float unscaledDeltaTime);
  bool GuiEnabled() const { return guiEnabled; }
  void SetGuiEnabled(bool enabled) { guiEnabled = enabled; }
  void SetPaused(bool paused);
  // Runs OnQuit on every component (the world then still exists until destroyed).
  void Quit();
  // Attaches a profile the frames fill (frame_profile.h), or detaches it with null. The profile
  // must outlive the frames that fill it.
  void SetFrameProfile(FrameProfile* value) { profile = value; }

  // --- used by the engine itself ---
  void BeginBatch() { ++batchDepth; }
  // Ends a batch of creations: runs OnCreate and OnEnable on the batch's active objects, in
  // creation order, once every object of the batch exists.
  void EndBatch();
  // Ends a batch by throwing its objects away without running any hook (validation).
  void DiscardBatch();
  RoutineId StartRoutine(Component& owner, Routine routine);
  void StopRoutine(RoutineId id);
  void StopRoutines(const Component& owner);
  int StartTimer(Component& owner, std::function<void()> action, float delay, float period);
  void CancelTimer(int id);
  void CancelTimers(const Component& owner);
  void DestroyNow(Object* object);
  // Frees what DestroyNow destroyed (the frame does this itself after its destruction step).
  void CollectDestroyed();
  // Destroys and frees every root object `doomed` picks. Objects created by the destroyed ones
  // while they go (an explosion left by a projectile) are picked again in further passes, so
  // none of them outlives what created it. Returns false when objects were still being created
  // after the last pass (they are left in place and logged).
  bool DestroyRootsWhere(const std::function<bool(const GameObject&)>& doomed);
  int ActiveSceneId() const { return activeSceneId; }
  void SetActiveSceneId(int id) { activeSceneId = id; }
  int NewSceneId() { return ++lastSceneId; }
  Object* Resolve(ObjectId id) const;

 private:
  friend class GameObject;
  friend class ObjectTag;
  friend class Component;
  struct Slot {
    Object* object = nullptr;
    uint32_t generation = 1;
  };
  struct RoutineEntry;
  struct TimerEntry;

  void Register(Object* object);
  void Unregister(Object* object);
  void OnComponentAttached(Component& component);
  void RunCreateHooks(GameObject& object);
  void ActivateComponent(Component& component);
  void DeactivateComponent(Component& component);
  void FlushStarts();
  void RunHookList(uint32_t hook);
  void RunFixedSteps();  // step 5 of the frame, at most time.maximumFixedSteps of them
  void RunRoutines();
  void RunTimers();
  void RunDestruction();
  void DestroyObjectNow(GameObject& object);
  void DestroyComponentNow(Component& component);
  void ForEachComponent(const std::function<void(Component&)>& visit);
  struct ServiceEntry {
    WorldService* service;
    ServicePhase phase;
  };
  void AddService(WorldService* service, ServicePhase phase);
  // Runs `step` on every service in phase order. A service created meanwhile runs in the same
  // pass when its phase is still ahead, and from the next pass otherwise.
  void RunServices(void (*step)(WorldService&, float), float argument = 0);
  detail::LocalHolderBase* LocalAt(int slot) const {
    return slot < int(locals.size()) ? locals[slot].get() : nullptr;
  }

  std::vector<Slot> slots;
  std::vector<uint32_t> freeSlots;
  std::vector<GameObject*> objects;  // creation order; null entries are compacted away
  // The objects of each tag but "Untagged", in no particular order (queries sort them into
  // creation order); an object leaves its list when it leaves `objects`.
  std::map<std::string, std::vector<GameObject*>, std::less<>> tagged;
  void Retag(GameObject& object, std::string_view from, std::string_view to);
  std::vector<GameObject*> TaggedInOrder(std::string_view tag, bool firstOnly) const;
  std::size_t liveObjects = 0;
  std::vector<Component*> hookLists[4];  // fixed step, frame, late frame, gui
  std::vector<Component*> pendingStart;
  std::vector<Handle<Object>> pendingDestroy;
  struct DelayedDestroy {
    Handle<Object> object;
    double at;
  };
  std::vector<DelayedDestroy> delayedDestroy;
  std::vector<std::unique_ptr<Component>> graveyard;
  std::vector<std::unique_ptr<GameObject>> deadObjects;
  std::vector<GameObject*> batch;
  int batchDepth = 0;
  bool listsDirty = false;
  std::vector<std::unique_ptr<RoutineEntry>> routines;
  uint64_t nextRoutineId = 1;
  std::vector<std::unique_ptr<TimerEntry>> timers;
  int nextTimerId = 1;
  double fixedAccumulator = 0;
  bool fixedStepsBehind = false;  // the last frame ran out of fixed steps (warned once)
  bool guiEnabled = false;
  bool paused = false;
  int activeSceneId = 1;
  int lastSceneId = 1;
  std::shared_ptr<ContentLibrary> content;
  std::unique_ptr<SceneManager> scenes;
  std::vector<std::unique_ptr<detail::LocalHolderBase>> locals;
  std::vector<int> localOrder;         // creation order, for destruction in reverse
  std::vector<ServiceEntry> services;  // in phase order
  std::size_t serviceCursor = 0;       // the service a RunServices pass is at
  bool runningServices = false;
  FrameProfile* profile = nullptr;
  bool sampling = false;        // this frame is one the profile samples
  double sampledAccounted = 0;  // seconds of this sampled frame put on services and hooks
};

// --- templates ---

template <class T>
T& World::Local() {
  int slot = detail::LocalSlotOf<T>();
  if (auto* holder = LocalAt(slot)) return static_cast<detail::LocalHolder<T>*>(holder)->value;
  if (slot >= int(locals.size())) locals.resize(slot + 1);
  auto holder = std::make_unique<detail::LocalHolder<T>>();
  T& value = holder->value;
  locals[slot] = std::move(holder);
  localOrder.push_back(slot);
  if constexpr (std::is_base_of_v<WorldService, T>) AddService(&value, T::kPhase);
  return value;
}

template <class T>
T* World::FindLocal() const {
  auto* holder = LocalAt(detail::LocalSlotOf<T>());
  return holder ? &static_cast<detail::LocalHolder<T>*>(holder)->value : nullptr;
}

template <class T>
std::vector<T*> World::FindObjectsOfType(bool includeInactive) const {
  std::vector<T*> out;
  for (GameObject* o : objects) {
    if (!o || (!includeInactive && !o->ActiveInHierarchy())) continue;
    for (auto& c : o->Components())
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
  }
  return out;
}

template <class T>
T* World::FindObjectOfType(bool includeInactive) const {
  for (GameObject* o : objects) {
    if (!o || (!includeInactive && !o->ActiveInHierarchy())) continue;
    if (auto* t = o->GetComponent<T>()) return t;
  }
  return nullptr;
}

}  // namespace kelto
