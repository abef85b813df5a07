#pragma once
// A game object: name, tag, physics layer, active flag, a transform in a parent-child
// hierarchy, and its components. The world owns objects (World::CreateObject, Instantiate,
// Destroy); everything else refers to them through Handle<GameObject>.
//
// Transform: local position, rotation and scale relative to the parent; world values are
// derived on demand. Rotations use the conventions of math.h. Every change of the local
// transform or of the parent takes a new value of one clock shared by all objects
// (TransformStamp), so a reader that remembers the clock can tell without any arithmetic
// whether an object or one of its ancestors moved since (the physics step's static colliders).
#include <any>
#include <array>
#include <atomic>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"

namespace kelto {

class GameObject;

// An object's tag: reads as a string; assigning it tells the object's world, which keeps the
// objects of each tag other than "Untagged" listed, so finding the few tagged objects of a level
// with thousands of props does not walk them all.
class ObjectTag {
 public:
  static constexpr std::string_view kUntagged = "Untagged";

  explicit ObjectTag(GameObject& owner) : owner(owner) {}
  ObjectTag(const ObjectTag&) = delete;
  ObjectTag& operator=(const ObjectTag& other) { return *this = std::string_view(other.value); }
  ObjectTag& operator=(std::string_view tag);
  ObjectTag& operator=(const std::string& tag) { return *this = std::string_view(tag); }
  ObjectTag& operator=(const char* tag) { return *this = std::string_view(tag); }

  const std::string& str() const { return value; }
  operator const std::string&() const { return value; }
  operator std::string_view() const { return value; }
  bool operator==(std::string_view tag) const { return value == tag; }
  bool operator==(const ObjectTag& other) const { return value == other.value; }

 private:
  GameObject& owner;
  std::string value{kUntagged};
};

class GameObject final : public Object {
 public:
  GameObject();
  ~GameObject() override;

  std::string name;
  ObjectTag tag{*this};
  int layer = 0;  // physics layer 0..31

  // Activity: an object runs only while it and all its ancestors are active.
  bool ActiveSelf() const { return activeSelf; }
  bool ActiveInHierarchy() const { return activeInHierarchy; }
  void SetActive(bool active);
  bool CompareTag(std::string_view t) const { return tag == t; }

  // Transform, local to the parent.
  const Vec3& LocalPosition() const { return localPosition; }
  const Quat& LocalRotation() const { return localRotation; }
  const Vec3& LocalScale() const { return localScale; }
  void SetLocalPosition(const Vec3& p) {
    localPosition = p;
    Touched();
  }
  void SetLocalRotation(const Quat& r) {
    localRotation = r;
    Touched();
  }
  void SetLocalScale(const Vec3& s) {
    localScale = s;
    Touched();
  }
  Vec3 LocalEulerAngles() const { return kelto::EulerAngles(localRotation); }
  void SetLocalEulerAngles(const Vec3& degrees) { SetLocalRotation(Euler(degrees)); }
  // The transform clock's value at this object's last transform or parent change.
  uint64_t TransformStamp() const { return transformStamp; }
  // The latest stamp of this object and its ancestors: its world transform is unchanged while
  // this is not above a value read after it was last looked at.
  uint64_t WorldTransformStamp() const;
  // The clock's current value.
  static uint64_t TransformClock() { return transformClock.load(std::memory_order_relaxed); }

  // Transform in world space.
  Vec3 Position() const;
  Quat Rotation() const;
  Vec3 LossyScale() const;
  void SetPosition(const Vec3& p);
  void SetRotation(const Quat& r);
  void SetPositionAndRotation(const Vec3& p, const Quat& r);
  Vec3 EulerAngles() const { return kelto::EulerAngles(Rotation()); }
  void SetEulerAngles(const Vec3& degrees) { SetRotation(Euler(degrees)); }
  Vec3 Forward() const;
  Vec3 Right() const;
  Vec3 Up() const;
  void LookAt(const Vec3& target, const Vec3& up = Vector3::Up);
  void Translate(const Vec3& worldOffset) { SetPosition(Position() + worldOffset); }
  void Rotate(const Vec3& localEulerDegrees);
  Vec3 TransformPoint(const Vec3& local) const;
  Vec3 InverseTransformPoint(const Vec3& world) const;
  Vec3 TransformDirection(const Vec3& local) const;  // rotation only
  Vec3 InverseTransformDirection(const Vec3& world) const;
  Vec3 TransformVector(const Vec3& local) const;  // rotation and scale

  // Hierarchy.
  GameObject* Parent() const { return parent; }
  // Keeps the world transform when `keepWorldTransform` (the usual choice), else the local one.
  void SetParent(GameObject* newParent, bool keepWorldTransform = true);
  const std::vector<GameObject*>& Children() const { return children; }
  std::size_t ChildCount() const { return children.size(); }
  GameObject* Child(std::size_t index) const;
  GameObject& Root();
  bool IsChildOf(const GameObject& ancestor) const;  // true for itself as well
  // Child by path of names ("Body/Head"); null when absent.
  GameObject* Find(std::string_view path) const;
  std::size_t SiblingIndex() const;

  // Components.
  template <class T, class... Args>
  T* AddComponent();
  Component* AddComponent(const ComponentType& type);
  template <class T>
  T* GetComponent() const;
  Component* GetComponent(const ComponentType& type) const;
  // The same by the type's registered name, for partners whose classes live in modules above
  // the caller's; null when no type of that name is registered in this build.
  Component* GetComponentByTypeName(std::string_view typeName) const;
  template <class T>
  std::vector<T*> GetComponents() const;
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
  template <class T>
  T* GetComponentInParent() const;
  const std::vector<std::unique_ptr<Component>>& Components() const { return components; }

  // Messages by name to the components of this object (all of its components, enabled or not),
  // upwards to its ancestors too, or down to all its descendants. Nobody needs to receive them.
  // Handlers declared with parameters receive the call only when the argument types match.
  template <class... Args>
  void SendMessage(std::string_view message, Args&&... args) {
    std::array<std::any, sizeof...(Args)> packed{std::any(std::decay_t<Args>(args))...};
    Deliver(message, packed, Direction::Self);
  }
  template <class... Args>
  void SendMessageUpwards(std::string_view message, Args&&... args) {
    std::array<std::any, sizeof...(Args)> packed{std::any(std::decay_t<Args>(args))...};
    Deliver(message, packed, Direction::Upwards);
  }
  template <class... Args>
  void BroadcastMessage(std::string_view message, Args&&... args) {
    std::array<std::any, sizeof...(Args)> packed{std::any(std::decay_t<Args>(args))...};
    Deliver(message, packed, Direction::Descendants);
  }
  enum class Direction { Self, Upwards, Descendants };
  void Deliver(std::string_view message, std::span<const std::any> args, Direction direction);

  // Engine use: takes ownership of a new component and registers it with the world.
  void AttachComponent(std::unique_ptr<Component> component);

  // Kept alive when a new scene replaces the loaded one.
  bool KeptAcrossLoads() const { return sceneId == 0; }
  int SceneId() const { return sceneId; }

 private:
  friend class World;
  void RefreshActiveInHierarchy(bool parentActive);
  void DeliverHere(std::string_view message, std::span<const std::any> args);

  bool activeSelf = true;
  bool activeInHierarchy = true;
  void Touched() { transformStamp = transformClock.fetch_add(1, std::memory_order_relaxed) + 1; }

  Vec3 localPosition{0, 0, 0};
  Quat localRotation = QuatIdentity;
  Vec3 localScale{1, 1, 1};
  uint64_t transformStamp = 0;
  static inline std::atomic<uint64_t> transformClock{0};
  GameObject* parent = nullptr;
  std::vector<GameObject*> children;
  std::vector<std::unique_ptr<Component>> components;
  int sceneId = 1;              // 0: the scene of objects kept across loads
  std::size_t objectIndex = 0;  // position in the world's object list
};

// --- templates ---

template <class T, class... Args>
T* GameObject::AddComponent() {
  return static_cast<T*>(AddComponent(T::StaticType()));
}

template <class T>
T* GameObject::GetComponent() const {
  for (auto& c : components)
    if (auto* t = dynamic_cast<T*>(c.get())) return t;
  return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponents() const {
  std::vector<T*> out;
  for (auto& c : components)
    if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
  return out;
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
  if (!includeInactive && !activeInHierarchy) return nullptr;
  if (auto* t = GetComponent<T>()) return t;
  for (auto* child : children)
    if (auto* t = child->GetComponentInChildren<T>(includeInactive)) return t;
  return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
  std::vector<T*> out;
  if (!includeInactive && !activeInHierarchy) return out;
  for (auto* t : GetComponents<T>()) out.push_back(t);
  for (auto* child : children)
    for (auto* t : child->GetComponentsInChildren<T>(includeInactive)) out.push_back(t);
  return out;
}

template <class T>
T* GameObject::GetComponentInParent() const {
  for (const GameObject* o = this; o; o = o->parent)
    if (auto* t = o->GetComponent<T>()) return t;
  return nullptr;
}

template <>
struct FieldCodec<Handle<GameObject>> {
  static std::string_view TypeName() { return "object"; }
  static void Read(const Value& v, Handle<GameObject>& out, ReadContext& c) {
    std::string path;
    if (!ReadObjectPath(v, path, c) || path.empty()) return;
    Handle<GameObject>* target = &out;
    c.DeferResolve(path, [target](GameObject& found) {
      *target = &found;
      return true;
    });
  }
};

// A component reference in level data: an object path, resolved to the first component of
// type T on that object.
template <class T>
requires std::is_base_of_v<Component, T>
struct FieldCodec<Handle<T>> {
  static std::string_view TypeName() { return "component"; }
  static void Read(const Value& v, Handle<T>& out, ReadContext& c) {
    std::string path;
    if (!ReadObjectPath(v, path, c) || path.empty()) return;
    Handle<T>* target = &out;
    c.DeferResolve(path, [target](GameObject& found) {
      *target = found.GetComponent<T>();
      return bool(*target);
    });
  }
};

}  // namespace kelto
