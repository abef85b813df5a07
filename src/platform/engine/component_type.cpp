/*
 * Answers by-name questions about component descriptions and decides whether a remote call may
 * run. Look-ups walk from a type along its base pointers, so a derived entry hides a base entry of
 * the same name. The wrappers that the type builder puts round remote handlers call
 * PassesSenderPolicy, which consults one process-wide gate. The registries are lists searched in
 * order of registration.
 */
#include "platform/engine/component_type.h"

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/strings.h"

namespace kelto {

namespace {
SenderGate installedGate = nullptr;
}  // namespace

std::string_view From::Describe() const {
  switch (kind_) {
    case Kind::Owner: return "from the owner";
    case Kind::Master: return "from the master client";
    case Kind::Controller: return "from the controlling peer";
    case Kind::Anyone: return "from anyone";
  }
  return "from nobody";
}

void SetSenderGate(SenderGate gate) {
  installedGate = gate;
}

bool PassesSenderPolicy(Component& receiver, const From& policy, std::string_view call) {
  // Settled before the gate is looked at, so these calls run even when none is installed.
  if (policy.kind() == From::Kind::Anyone) return true;
  if (installedGate) return installedGate(receiver, policy, call);
  Log::Error(Cat("[Net] ", call, " on ", receiver.Name(),
                 " refused: no sender check is installed to apply its policy (", policy.Describe(),
                 ")."));
  return false;
}

bool Invoker::Accepts(std::span<const std::any> args) const {
  if (argTypes.empty()) return true;
  if (args.size() != argTypes.size()) return false;
  // Types must match exactly: an int does not satisfy a float parameter. The invoker dereferences
  // the result of any_cast, which is null on a mismatch, so this test has to come first.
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

const RemoteCall* ComponentType::FindRemoteCall(std::string_view call) const {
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
  // Compares addresses, not names; of two types sharing a name, Find returns the one added first.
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
  // The result points into the vector, so adding another record type later may invalidate it.
  for (auto& type : types)
    if (type.name == name) return &type;
  return nullptr;
}

}  // namespace kelto
