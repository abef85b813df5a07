/*
 * Finds and calls handlers by trying dynamic_cast on each component: FindEventHandler chooses the
 * object, ExecuteEvent calls the matching components on it.
 */
#pragma once
// Template definitions for events.h.
#include "platform/engine/game_object.h"

namespace kelto {

template <class H, class F>
bool ExecuteEvent(GameObject* object, F&& call) {
  if (!object || !object->ActiveInHierarchy()) return false;
  bool any = false;
  // Handlers may add or remove components; work on handles taken first.
  std::vector<Handle<Component>> targets;
  for (auto& c : object->Components())
    if (dynamic_cast<H*>(c.get()) && c->Enabled()) targets.emplace_back(c.get());
  for (auto& handle : targets) {
    Component* c = handle.Get();
    // Checked again here, as an earlier handler may have disabled or destroyed this component.
    if (!c || !c->Enabled() || c->IsDestroying()) continue;
    call(*dynamic_cast<H*>(c));
    any = true;
  }
  return any;
}

template <class H>
GameObject* FindEventHandler(GameObject* start) {
  for (GameObject* o = start; o; o = o->Parent()) {
    // An inactive object is passed over; the search goes on with its parent.
    if (!o->ActiveInHierarchy()) continue;
    for (auto& c : o->Components())
      if (dynamic_cast<H*>(c.get()) && c->Enabled()) return o;
  }
  return nullptr;
}

}  // namespace kelto
