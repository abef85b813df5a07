/*
 * Passes a component's requests for activation, routines, timers and the clock on to the world,
 * naming itself as their holder where the work belongs to one component. The enabled flag is kept
 * here, and the world hears of a change only for a created component on an active object.
 */
#include "platform/engine/component.h"

#include "platform/engine/game_object.h"
#include "platform/engine/world.h"

namespace kelto {

const ComponentType& Component::StaticType() {
  static const ComponentType type = [] {
    ComponentType t;
    t.name = "Component";
    return t;
  }();
  return type;
}

const std::string& Component::Name() const {
  return owner->name;
}

void Component::SetEnabled(bool value) {
  if (enabled == value) return;
  // Stored before the world is called, so IsActiveAndEnabled already gives the new answer during
  // that call.
  enabled = value;
  // Before creation (inside a batch, or on an inactive object) activation does the rest.
  if (!created || !owner->ActiveInHierarchy()) return;
  if (value)
    GetWorld().ActivateComponent(*this);
  else
    GetWorld().DeactivateComponent(*this);
}

bool Component::IsActiveAndEnabled() const {
  return enabled && owner->ActiveInHierarchy() && !IsDestroying();
}

RoutineId Component::StartRoutine(Routine routine) {
  return GetWorld().StartRoutine(*this, std::move(routine));
}
void Component::StopRoutine(RoutineId id) {
  // The id alone picks the routine; this component is not passed along.
  GetWorld().StopRoutine(id);
}
void Component::StopAllRoutines() {
  GetWorld().StopRoutines(*this);
}

int Component::InvokeRepeating(std::function<void()> action, float delay, float period) {
  return GetWorld().StartTimer(*this, std::move(action), delay, period);
}
void Component::CancelInvoke(int timer) {
  GetWorld().CancelTimer(timer);
}
void Component::CancelInvoke() {
  GetWorld().CancelTimers(*this);
}

const Time& Component::Clock() const {
  return GetWorld().time;
}

}  // namespace kelto
