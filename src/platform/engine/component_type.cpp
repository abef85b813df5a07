#include "platform/engine/component_type.h"

#include "platform/engine/component.h"

namespace kelto {

bool Invoker::Accepts(std::span<const std::any> args) const {
  if (argTypes.empty()) return true;
  if (args.size() != argTypes.size()) return false;
  for (std::size_t i = 0; i < args.size(); ++i)
    if (std::type_index(args[i].type()) != argTypes[i]) return false;
  return true;
}

bool ComponentType::IsA(const ComponentType& other) const {
  for (const ComponentType* t = this; t; t = t->base)
    if (t == &other) return true;
  return false;
}

const FieldDesc<Component>* ComponentType::FindField(std::string_view field) const {
  for (const ComponentType* t = this; t; t = t->base)
    for (auto& f : t->fields)
      if (f.name == field) return &f;
  return nullptr;
}

const Invoker* ComponentType::FindMessage(std::string_view message) const {
  for (const ComponentType* t = this; t; t = t->base)
    for (auto& m : t->messages)
      if (m.name == message) return &m;
  return nullptr;
}

const Invoker* ComponentType::FindRemoteCall(std::string_view call) const {
  for (const ComponentType* t = this; t; t = t->base)
    for (auto& r : t->remoteCalls)
      if (r.name == call) return &r;
  return nullptr;
}

ComponentRegistry& ComponentRegistry::Global() {
  static ComponentRegistry registry;
  return registry;
}

void ComponentRegistry::Add(const ComponentType& type) {
  for (auto* existing : types)
    if (existing == &type) return;
  types.push_back(&type);
}

const ComponentType* ComponentRegistry::Find(std::string_view name) const {
  for (auto* type : types)
    if (type->name == name) return type;
  return nullptr;
}

std::vector<const ComponentType*> ComponentRegistry::All() const {
  return types;
}

RecordRegistry& RecordRegistry::Global() {
  static RecordRegistry registry;
  return registry;
}

const RecordType* RecordRegistry::Find(std::string_view name) const {
  for (auto& type : types)
    if (type.name == name) return &type;
  return nullptr;
}

}  // namespace kelto
