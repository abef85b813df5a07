/*
 * Implements the object tree: transforms, parenting, activation, component lookup and message
 * delivery. Only local position, rotation and scale are stored; world values are computed on
 * demand by walking up the parent links, and setters convert world input back to the parent's
 * space. Changes of activity or parent flow down through RefreshActiveInHierarchy, which asks the
 * World to activate or deactivate components. Messages go to the components of one object, of its
 * ancestor chain or of its active subtree.
 */
#include "platform/engine/game_object.h"

#include <algorithm>

#include "platform/engine/log.h"
#include "platform/engine/world.h"

namespace kelto {

ObjectTag& ObjectTag::operator=(std::string_view tag) {
  if (value == tag) return *this;
  std::string previous = std::move(value);
  // The new value is stored before the World is told, and Retag receives both the old and the new
  // tag.
  value = std::string(tag);
  owner.GetWorld().Retag(owner, previous, value);
  return *this;
}

GameObject::GameObject() = default;
GameObject::~GameObject() = default;

void GameObject::SetActive(bool active) {
  if (activeSelf == active) return;
  activeSelf = active;
  // Under an inactive parent this changes only activeSelf; the object becomes active in the
  // hierarchy when the parent does.
  RefreshActiveInHierarchy(parent ? parent->activeInHierarchy : true);
}

// Brings activeInHierarchy up to date for this subtree and runs the hooks that activation and
// deactivation imply (creation on first activation, enable, disable).
void GameObject::RefreshActiveInHierarchy(bool parentActive) {
  bool now = parentActive && activeSelf;
  // Children depend on this object only through activeInHierarchy, so an unchanged result ends the
  // walk here.
  if (now == activeInHierarchy) return;
  activeInHierarchy = now;
  World& w = GetWorld();
  if (now) {
    // Indexing with a fresh size check stays valid if a hook appends components and the vector
    // reallocates.
    for (std::size_t i = 0; i < components.size(); ++i) w.ActivateComponent(*components[i]);
  } else {
    for (std::size_t i = 0; i < components.size(); ++i) w.DeactivateComponent(*components[i]);
  }
  for (std::size_t i = 0; i < children.size(); ++i) children[i]->RefreshActiveInHierarchy(now);
}

Vec3 GameObject::Position() const {
  return parent ? parent->TransformPoint(localPosition) : localPosition;
}

Quat GameObject::Rotation() const {
  return parent ? parent->Rotation() * localRotation : localRotation;
}

Vec3 GameObject::LossyScale() const {
  // Scales multiply axis by axis and ignore rotation, so the result is approximate for a rotated
  // child under a non-uniformly scaled parent.
  return parent ? parent->LossyScale() * localScale : localScale;
}

void GameObject::SetPosition(const Vec3& p) {
  localPosition = parent ? parent->InverseTransformPoint(p) : p;
  Touched();
}

void GameObject::SetRotation(const Quat& r) {
  // World rotation is the parent's times the local one, so the parent's inverse goes on the left.
  localRotation = parent ? glm::inverse(parent->Rotation()) * r : r;
  Touched();
}

void GameObject::SetPositionAndRotation(const Vec3& p, const Quat& r) {
  SetPosition(p);
  SetRotation(r);
}

Vec3 GameObject::Forward() const {
  return Rotation() * Vector3::Forward;
}
Vec3 GameObject::Right() const {
  return Rotation() * Vector3::Right;
}
Vec3 GameObject::Up() const {
  return Rotation() * Vector3::Up;
}

void GameObject::LookAt(const Vec3& target, const Vec3& up) {
  Vec3 direction = target - Position();
  // A target closer than about 1e-6 units gives no usable direction, so the rotation is kept.
  if (SqrMagnitude(direction) < 1e-12f) return;
  SetRotation(LookRotation(direction, up));
}

void GameObject::Rotate(const Vec3& localEulerDegrees) {
  // Multiplying on the right turns the object about its own axes, not its parent's.
  localRotation = localRotation * Euler(localEulerDegrees);
  Touched();
}

Vec3 GameObject::TransformPoint(const Vec3& local) const {
  // Scale, then rotation, then translation, then the same in each ancestor. With scale 2, no
  // rotation and position (5, 0, 0), local (1, 0, 0) becomes (7, 0, 0) in the parent's space.
  Vec3 p = localRotation * (localScale * local) + localPosition;
  return parent ? parent->TransformPoint(p) : p;
}

Vec3 GameObject::InverseTransformPoint(const Vec3& world) const {
  // Undoes TransformPoint in reverse: ancestors first, then translation, rotation and scale. An
  // axis with zero scale cannot be inverted and yields 0.
  Vec3 p = parent ? parent->InverseTransformPoint(world) : world;
  Vec3 unrotated = glm::inverse(localRotation) * (p - localPosition);
  auto safeDivide = [](float a, float b) { return b != 0.0f ? a / b : 0.0f; };
  return {safeDivide(unrotated.x, localScale.x), safeDivide(unrotated.y, localScale.y),
          safeDivide(unrotated.z, localScale.z)};
}

Vec3 GameObject::TransformDirection(const Vec3& local) const {
  return Rotation() * local;
}

Vec3 GameObject::InverseTransformDirection(const Vec3& world) const {
  return glm::inverse(Rotation()) * world;
}

Vec3 GameObject::TransformVector(const Vec3& local) const {
  // Like TransformPoint without the translation; unlike TransformDirection, scale affects the
  // result.
  Vec3 v = localRotation * (localScale * local);
  return parent ? parent->TransformVector(v) : v;
}

void GameObject::SetParent(GameObject* newParent, bool keepWorldTransform) {
  if (newParent == parent) return;
  // IsChildOf counts the object itself, so self-parenting is refused too. A cycle would make the
  // loops and recursion over parent links endless.
  if (newParent && newParent->IsChildOf(*this)) {
    Log::Error(Cat("[Engine] Cannot parent \"", name, "\" under its own descendant \"",
                   newParent->name, "\"."));
    return;
  }
  // Captured before the links change, because these values are computed through the current
  // parent.
  Vec3 worldPosition = Position();
  Quat worldRotation = Rotation();
  Vec3 worldScale = LossyScale();
  if (parent) std::erase(parent->children, this);
  parent = newParent;
  if (parent) {
    parent->children.push_back(this);
    // Detaching to no parent leaves sceneId as it was.
    sceneId = parent->sceneId;
  }
  if (keepWorldTransform) {
    SetPosition(worldPosition);
    SetRotation(worldRotation);
    Vec3 parentScale = parent ? parent->LossyScale() : Vector3::One;
    // A world scale of 6 under a parent scale of 2 becomes a local 3. Where the parent scale is
    // zero, the world scale is used as it stands.
    auto safeDivide = [](float a, float b) { return b != 0.0f ? a / b : a; };
    localScale = {safeDivide(worldScale.x, parentScale.x), safeDivide(worldScale.y, parentScale.y),
                  safeDivide(worldScale.z, parentScale.z)};
  }
  Touched();  // a new parent is a new world transform even when the local one stays
  // Runs last, so activation hooks see the new parent and the final transform.
  RefreshActiveInHierarchy(parent ? parent->activeInHierarchy : true);
}

uint64_t GameObject::WorldTransformStamp() const {
  uint64_t latest = transformStamp;
  // Taking the largest stamp up to the root makes an ancestor's newer stamp visible here without
  // updating its descendants.
  for (const GameObject* o = parent; o; o = o->parent) latest = std::max(latest, o->transformStamp);
  return latest;
}

GameObject* GameObject::Child(std::size_t index) const {
  return index < children.size() ? children[index] : nullptr;
}

GameObject& GameObject::Root() {
  GameObject* o = this;
  while (o->parent) o = o->parent;
  return *o;
}

bool GameObject::IsChildOf(const GameObject& ancestor) const {
  for (const GameObject* o = this; o; o = o->parent)
    if (o == &ancestor) return true;
  return false;
}

// Matches one direct child name per step and takes the first in sibling order without
// backtracking: for "A/B" with two children named A, only the first is searched for B. An empty
// path returns this object.
GameObject* GameObject::Find(std::string_view path) const {
  const GameObject* current = this;
  while (!path.empty()) {
    std::size_t slash = path.find('/');
    std::string_view step = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    const GameObject* next = nullptr;
    for (auto* child : current->children) {
      if (child->name == step) {
        next = child;
        break;
      }
    }
    if (!next) return nullptr;
    current = next;
  }
  return const_cast<GameObject*>(current);
}

std::size_t GameObject::SiblingIndex() const {
  if (!parent) return 0;
  auto it = std::find(parent->children.begin(), parent->children.end(), this);
  return std::size_t(it - parent->children.begin());
}

Component* GameObject::AddComponent(const ComponentType& type) {
  if (!type.create) {
    Log::Error(Cat("[Engine] Component type \"", type.name, "\" cannot be created (abstract)."));
    return nullptr;
  }
  return type.create(*this);
}

Component* GameObject::GetComponent(const ComponentType& type) const {
  // With several matches, the one attached first wins.
  for (auto& c : components)
    if (c->Type().IsA(type)) return c.get();
  return nullptr;
}

Component* GameObject::GetComponentByTypeName(std::string_view typeName) const {
  const ComponentType* type = ComponentRegistry::Global().Find(typeName);
  return type ? GetComponent(*type) : nullptr;
}

Component* AttachNewComponent(GameObject& object, std::unique_ptr<Component> component) {
  Component* raw = component.get();
  object.AttachComponent(std::move(component));
  return raw;
}

void GameObject::AttachComponent(std::unique_ptr<Component> component) {
  component->owner = this;
  component->hooks = component->Type().hooks;
  // The reference is to the heap object, so it survives the move of its owning pointer. Owner and
  // hooks are set before the World hears of the component.
  Component& c = *component;
  components.push_back(std::move(component));
  GetWorld().OnComponentAttached(c);
}

void GameObject::DeliverHere(std::string_view message, std::span<const std::any> args) {
  // Index loop: a handler may add components to this object.
  for (std::size_t i = 0; i < components.size(); ++i) {
    Component& c = *components[i];
    if (c.IsDestroying()) continue;
    const Invoker* handler = c.Type().FindMessage(message);
    if (!handler) continue;
    // A mismatch skips only this component; later ones still get the message.
    if (!handler->Accepts(args)) {
      Log::Warning(Cat("[Engine] Message \"", message, "\" to ", c.Type().name, " on \"", name,
                       "\" has arguments of other types than its handler; skipped."));
      continue;
    }
    handler->call(c, args);
  }
}

void GameObject::Deliver(std::string_view message, std::span<const std::any> args,
                         Direction direction) {
  Handle<GameObject> self(this);
  switch (direction) {
    case Direction::Self: DeliverHere(message, args); break;
    case Direction::Upwards:
      for (GameObject* o = this; o; o = o->parent) o->DeliverHere(message, args);
      break;
    case Direction::Descendants: {
      // Collected first so that handlers that reparent or create objects do not disturb the walk.
      std::vector<Handle<GameObject>> targets;
      std::vector<GameObject*> stack{this};
      while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        // An inactive object drops its whole subtree from the walk, including when it is the
        // starting object. The other two directions do not test activity.
        if (!o->activeInHierarchy) continue;
        targets.push_back(o);
        // Pushed in reverse so that the stack pops siblings in order. If A has children B and C,
        // and B has D, the order is A, B, D, C.
        for (auto it = o->children.rbegin(); it != o->children.rend(); ++it) stack.push_back(*it);
      }
      // Each handle is tested just before its delivery, since an earlier handler may have
      // destroyed the target.
      for (auto& target : targets)
        if (target) target->DeliverHere(message, args);
      break;
    }
  }
}

}  // namespace kelto
