#pragma once
// Objects of a world (game objects and components) and the weak handles that refer to them.
//
// The world owns every object. A handle holds the world, a slot index and the slot's generation;
// when the object is destroyed its slot's generation moves on, so every handle to it reads as
// empty from then on, even if the slot is reused. A handle must not be read after its world is
// destroyed.
#include <cstdint>
#include <type_traits>

namespace kelto {

class World;

struct ObjectId {
  uint32_t index = 0;
  uint32_t generation = 0;  // 0 never names a live object
  friend bool operator==(const ObjectId&, const ObjectId&) = default;
};

class Object {
 public:
  Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() = default;

  World& GetWorld() const { return *world; }
  ObjectId Id() const { return id; }
  // True between Destroy() and the end of the frame that carries it out.
  bool IsDestroying() const { return destroying; }

 private:
  friend class World;
  World* world = nullptr;
  ObjectId id;
  bool destroying = false;
};

// Resolves a slot of a world to its live object, or null. Defined in world.cpp.
Object* ResolveObject(const World* world, ObjectId id);

template <class T>
class Handle {
 public:
  Handle() = default;
  Handle(std::nullptr_t) {}
  Handle(T* object) {  // NOLINT(google-explicit-constructor): handles stand in for pointers
    if (object) {
      world = &object->GetWorld();
      id = object->Id();
    }
  }
  template <class U>
  requires std::is_base_of_v<T, U> Handle(const Handle<U>& other) : Handle(other.Get()) {}

  T* Get() const { return world ? static_cast<T*>(ResolveObject(world, id)) : nullptr; }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  // Two handles are equal when they name the same slot generation (both empty counts as equal).
  friend bool operator==(const Handle& a, const Handle& b) {
    return (!a && !b) || (a.world == b.world && a.id == b.id);
  }
  void Reset() { *this = Handle(); }

 private:
  template <class U>
  friend class Handle;
  World* world = nullptr;
  ObjectId id;
};

}  // namespace kelto
