#pragma once
// The description of a component type, written once next to the class: its name, its base, its
// fields (level data sets them), its message handlers and its remote-call handlers by name,
// each remote call with the peers it may come from. The loader, the validator and the
// networking layer all read this one table.
//
//   void DamageManager::Describe(TypeBuilder<DamageManager>& type) {
//     type.Field("HPmax", &DamageManager::HPmax)
//         .Message("DirectDamage", &DamageManager::DirectDamage)
//         .Remote("CmdRespawn", &DamageManager::CmdRespawn, From::Owner)
//         .Remote("RpcOnDead", &DamageManager::RpcOnDead, From::Master);
//   }
//
// The dispatch applies a remote call's sender policy before its handler runs, so handlers
// never check the sender themselves; a call from any other peer is refused with one warning.
#include <any>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <typeindex>
#include <utility>
#include <vector>

#include "platform/engine/field_codec.h"

namespace kelto {

class Component;
class GameObject;

// Which per-frame hooks a type overrides; the world keeps a list per hook so that components
// without one cost nothing each frame.
enum HookBits : uint32_t {
  kHookFixedStep = 1u << 0,
  kHookFrame = 1u << 1,
  kHookLateFrame = 1u << 2,
  kHookGui = 1u << 3,
};

template <class Owner>
struct FieldDesc {
  std::string name;
  std::string_view typeName;
  std::function<void(Owner&, const Value&, ReadContext&)> read;
};

// A handler that level data, messages or the network can call by name with typed arguments.
struct Invoker {
  std::string name;
  std::vector<std::type_index> argTypes;
  std::function<void(Component&, std::span<const std::any>)> call;

  // True when `args` holds exactly the handler's argument types (a handler without parameters
  // accepts any arguments and ignores them).
  bool Accepts(std::span<const std::any> args) const;
};

// Who may send a remote call. Every registration names one (a registration without one does
// not compile):
//   From::Owner       the player who owns the object's network view; the master client for
//                     room-owned objects
//   From::Master      the master client
//   From::Controller  the peer that controls the object now: its owner, or the master client for
//                     room-owned objects and for objects the master drives (bots)
//   From::Anyone("why that is safe")  any peer of the room; the reason is required
class From {
 public:
  enum class Kind : uint8_t { Owner, Master, Controller, Anyone };
  static const From Owner;
  static const From Master;
  static const From Controller;
  // A call any peer may send; `reason` says why that is safe. An empty reason does not compile.
  static consteval From Anyone(std::string_view reason) {
    if (reason.empty()) throw "From::Anyone needs a reason";  // not a constant: a compile error
    return From(Kind::Anyone, reason);
  }

  constexpr Kind kind() const { return kind_; }
  constexpr std::string_view reason() const { return reason_; }
  // "from the owner", ... for messages and the validator.
  std::string_view Describe() const;

 private:
  constexpr From(Kind kind, std::string_view reason) : kind_(kind), reason_(reason) {}
  Kind kind_;
  std::string_view reason_;  // a string literal (Anyone only)
};
inline constexpr From From::Owner{From::Kind::Owner, {}};
inline constexpr From From::Master{From::Kind::Master, {}};
inline constexpr From From::Controller{From::Kind::Controller, {}};

// A remote-call handler with its sender policy. `call` applies the policy first.
struct RemoteCall : Invoker {
  From from = From::Master;
};

// The check the dispatch runs before every remote-call handler whose policy is not Anyone: true
// lets the call run. The game's networking layer installs it (it knows senders, owners and the
// master client); until one is installed such calls are refused.
using SenderGate = bool (*)(Component& receiver, const From& policy, std::string_view call);
void SetSenderGate(SenderGate gate);
// Applies `policy` to the call running now on `receiver`.
bool PassesSenderPolicy(Component& receiver, const From& policy, std::string_view call);

class ComponentType {
 public:
  std::string name;
  const ComponentType* base = nullptr;
  uint32_t hooks = 0;
  Component* (*create)(GameObject&) = nullptr;  // null for abstract types
  std::vector<FieldDesc<Component>> fields;
  std::vector<Invoker> messages;
  std::vector<RemoteCall> remoteCalls;

  bool IsA(const ComponentType& other) const;
  // Look-ups search this type, then its bases.
  const FieldDesc<Component>* FindField(std::string_view field) const;
  const Invoker* FindMessage(std::string_view message) const;
  const RemoteCall* FindRemoteCall(std::string_view call) const;
};

// Every component type the loader can create by name. Modules add their types at start-up
// (Register…Types functions); a type is also added the first time its description is built.
class ComponentRegistry {
 public:
  static ComponentRegistry& Global();
  void Add(const ComponentType& type);
  const ComponentType* Find(std::string_view name) const;
  std::vector<const ComponentType*> All() const;

 private:
  std::vector<const ComponentType*> types;
};

namespace detail {

template <class T, class C, class R, class... Args>
Invoker MakeInvoker(std::string name, R (C::*fn)(Args...)) {
  static_assert(std::is_base_of_v<C, T>, "the handler must belong to the type or a base");
  Invoker invoker;
  invoker.name = std::move(name);
  invoker.argTypes = {std::type_index(typeid(std::decay_t<Args>))...};
  invoker.call = [fn](Component& c, std::span<const std::any> args) {
    auto& self = static_cast<T&>(c);
    if constexpr (sizeof...(Args) == 0) {
      (self.*fn)();
    } else {
      // The caller checked the argument types with Accepts; return values are ignored.
      [&]<std::size_t... I>(std::index_sequence<I...>) {
        (self.*fn)(*std::any_cast<std::decay_t<Args>>(&args[I])...);
      }
      (std::index_sequence_for<Args...>{});
    }
  };
  return invoker;
}

// Wraps a handler so that the sender policy runs before it.
inline RemoteCall WithPolicy(Invoker invoker, From from) {
  RemoteCall remote;
  remote.name = std::move(invoker.name);
  remote.argTypes = std::move(invoker.argTypes);
  remote.from = from;
  remote.call = [handler = std::move(invoker.call), from, name = remote.name](
                    Component& c, std::span<const std::any> args) {
    if (PassesSenderPolicy(c, from, name)) handler(c, args);
  };
  return remote;
}

}  // namespace detail

template <class T>
class TypeBuilder {
 public:
  explicit TypeBuilder(ComponentType& type) : type(type) {}

  template <class M, class C>
  TypeBuilder& Field(std::string name, M C::*member) {
    static_assert(std::is_base_of_v<C, T>);
    type.fields.push_back({std::move(name), FieldCodec<M>::TypeName(),
                           [member](Component& c, const Value& v, ReadContext& context) {
                             FieldCodec<M>::Read(v, static_cast<T&>(c).*member, context);
                           }});
    return *this;
  }
  template <class F>
  TypeBuilder& Message(std::string name, F handler) {
    type.messages.push_back(detail::MakeInvoker<T>(std::move(name), handler));
    return *this;
  }
  // A remote call with the peers it may come from (see From).
  template <class F>
  TypeBuilder& Remote(std::string name, F handler, From from) {
    type.remoteCalls.push_back(
        detail::WithPolicy(detail::MakeInvoker<T>(std::move(name), handler), from));
    return *this;
  }
  // A remote call handled by a function of the component rather than a member function (the
  // replicated-value helper declares its "RpcSet…" handlers this way).
  template <class... Args, class F>
  TypeBuilder& RemoteFunction(std::string name, F function, From from) {
    Invoker invoker;
    invoker.name = std::move(name);
    invoker.argTypes = {std::type_index(typeid(Args))...};
    invoker.call = [function](Component& c, std::span<const std::any> args) {
      [&]<std::size_t... I>(std::index_sequence<I...>) {
        function(static_cast<T&>(c), *std::any_cast<Args>(&args[I])...);
      }
      (std::index_sequence_for<Args...>{});
    };
    type.remoteCalls.push_back(detail::WithPolicy(std::move(invoker), from));
    return *this;
  }

 private:
  ComponentType& type;
};

// Plain records used inside component fields and preset files (a level preset, a spawn entry).
// A record type has `static void Describe(RecordBuilder<T>&)`.
template <class T>
class RecordBuilder {
 public:
  template <class M, class C>
  RecordBuilder& Field(std::string name, M C::*member) {
    fields.push_back({std::move(name), FieldCodec<M>::TypeName(),
                      [member](T& r, const Value& v, ReadContext& context) {
                        FieldCodec<M>::Read(v, r.*member, context);
                      }});
    return *this;
  }
  std::vector<FieldDesc<T>> fields;
};

// Reads the members of a level-data object into fields, reporting unknown names. `find` maps a
// member name to its field description.
template <class Owner, class Find>
void ReadFields(const Value& v, Owner& owner, Find&& find, std::string_view ownerName,
                ReadContext& c) {
  if (!v.IsObject()) {
    c.Fail(Cat("expected an object of fields, found ", DescribeKind(v)));
    return;
  }
  for (auto& [name, fieldValue] : v.Members()) {
    PathStep step(c, name);
    auto* field = find(name);
    if (!field) {
      c.Fail(Cat("unknown field \"", name, "\" of ", ownerName));
      continue;
    }
    field->read(owner, fieldValue, c);
  }
}

template <class T>
concept Record = requires(RecordBuilder<T>& b) {
  T::Describe(b);
};

template <class T>
const std::vector<FieldDesc<T>>& RecordFields() {
  static const std::vector<FieldDesc<T>> fields = [] {
    RecordBuilder<T> builder;
    T::Describe(builder);
    return std::move(builder.fields);
  }();
  return fields;
}

template <Record T>
struct FieldCodec<T> {
  static std::string_view TypeName() { return "record"; }
  static void Read(const Value& v, T& out, ReadContext& c) {
    auto& fields = RecordFields<T>();
    auto find = [&](std::string_view name) -> const FieldDesc<T>* {
      for (auto& f : fields)
        if (f.name == name) return &f;
      return nullptr;
    };
    ReadFields(v, out, find, "this record", c);
  }
};

// Record types that preset files may hold at top level, by name.
struct RecordType {
  std::string name;
  // Checks (and discards) one entry; used by the validator.
  std::function<void(const Value&, ReadContext&)> check;
};

class RecordRegistry {
 public:
  static RecordRegistry& Global();
  template <Record T>
  void Add(std::string name) {
    if (Find(name)) return;  // registering twice is harmless
    types.push_back({std::move(name), [](const Value& v, ReadContext& c) {
                       T scratch{};
                       FieldCodec<T>::Read(v, scratch, c);
                     }});
  }
  const RecordType* Find(std::string_view name) const;

 private:
  std::vector<RecordType> types;
};

}  // namespace kelto
