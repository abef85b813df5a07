#pragma once
// The base of every component. A component belongs to exactly one game object for its whole
// life; the object (and so the world) owns it.
//
// Hooks, each empty by default; override only what the component needs. The world calls them
// in this order (world.cpp, "Frame order"):
//   OnCreate    once, when the component first exists on an active object. When a scene or a
//               template is instantiated, every OnCreate of it runs before any OnStart.
//   OnEnable    after OnCreate, and whenever the component or its object becomes active again.
//   OnStart     once, before the component's first fixed step or frame, if it is enabled then.
//   OnFixedStep every physics step (50 a second by default).
//   OnFrame     every frame.
//   OnLateFrame every frame, after every OnFrame and the routines.
//   OnGui       in the immediate-mode GUI pass (windowed clients only).
//   OnDisable   when the component or its object becomes inactive, and before OnDestroy.
//   OnDestroy   once, at the end of the frame that destroys it (only if OnCreate ran).
//   OnPause     when the application is paused or resumed; OnQuit before the world shuts down.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/engine/component_type.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"

namespace kelto {

class GameObject;
class World;
struct Time;

class Component : public Object {
 public:
  static const ComponentType& StaticType();
  virtual const ComponentType& Type() const { return StaticType(); }

  GameObject& gameObject() const { return *owner; }
  // Forwarded from the object, for brevity in game code.
  const std::string& Name() const;

  bool Enabled() const { return enabled; }
  void SetEnabled(bool value);
  bool IsActiveAndEnabled() const;

  // Routines run once per frame after the per-frame hooks (routine.h).
  RoutineId StartRoutine(Routine routine);
  void StopRoutine(RoutineId id);
  void StopAllRoutines();
  // Calls `action` after `delay` seconds, then every `period` seconds (period <= 0: once).
  // Timers are cancelled with the component, like routines, but survive disabling (they are
  // the engine's repeating timers, which keep running on inactive components).
  int InvokeRepeating(std::function<void()> action, float delay, float period);
  int Invoke(std::function<void()> action, float delay) {
    return InvokeRepeating(std::move(action), delay, 0);
  }
  void CancelInvoke(int timer);
  void CancelInvoke();

  virtual void OnCreate() {}
  virtual void OnEnable() {}
  virtual void OnStart() {}
  virtual void OnFixedStep() {}
  virtual void OnFrame() {}
  virtual void OnLateFrame() {}
  virtual void OnGui() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnPause(bool /*paused*/) {}
  virtual void OnQuit() {}

 protected:
  // The world's clock; shorthand for GetWorld().time.
  const Time& Clock() const;

 private:
  friend class World;
  friend class GameObject;
  GameObject* owner = nullptr;
  bool enabled = true;
  bool created = false;        // OnCreate has run
  bool started = false;        // OnStart has run
  bool enabledCalled = false;  // OnEnable ran more recently than OnDisable
  uint32_t hooks = 0;
};

// Declares a component class's type description. Put it first in the class body:
//   class DamageManager : public Component {
//     KELTO_COMPONENT(DamageManager, Component)
//   public:
//     static void Describe(TypeBuilder<DamageManager>& type);  // optional
//   ...
#define KELTO_COMPONENT(Self, BaseType)                                    \
 public:                                                                   \
  static const ::kelto::ComponentType& StaticType() {                      \
    static const ::kelto::ComponentType& type =                            \
        ::kelto::BuildComponentType<Self>(#Self, &BaseType::StaticType()); \
    return type;                                                           \
  }                                                                        \
  const ::kelto::ComponentType& Type() const override {                    \
    return StaticType();                                                   \
  }

template <class T>
constexpr uint32_t HookMaskOf() {
  uint32_t mask = 0;
  if (!std::is_same_v<decltype(&T::OnFixedStep), void (Component::*)()>) mask |= kHookFixedStep;
  if (!std::is_same_v<decltype(&T::OnFrame), void (Component::*)()>) mask |= kHookFrame;
  if (!std::is_same_v<decltype(&T::OnLateFrame), void (Component::*)()>) mask |= kHookLateFrame;
  if (!std::is_same_v<decltype(&T::OnGui), void (Component::*)()>) mask |= kHookGui;
  return mask;
}

// Hands a new component to its object (defined with GameObject).
Component* AttachNewComponent(GameObject& object, std::unique_ptr<Component> component);

template <class T>
const ComponentType& BuildComponentType(const char* name, const ComponentType* base) {
  auto* type = new ComponentType();  // lives for the whole process, like the registry
  type->name = name;
  type->base = base;
  type->hooks = HookMaskOf<T>();
  if constexpr (!std::is_abstract_v<T>)
    type->create = [](GameObject& object) {
      return AttachNewComponent(object, std::make_unique<T>());
    };
  TypeBuilder<T> builder(*type);
  // Only a Describe declared by T itself (not one inherited from a base) describes T.
  if constexpr (requires { static_cast<void (*)(TypeBuilder<T>&)>(&T::Describe); })
    T::Describe(builder);
  ComponentRegistry::Global().Add(*type);
  return *type;
}

}  // namespace kelto
