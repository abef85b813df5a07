#include "items/item_sticker.h"

#include "items/item_equipment.h"

namespace kelto {

void ItemSticker::Describe(TypeBuilder<ItemSticker>& type) {
  type.Field("equipType", &ItemSticker::equipType)
      .Field("Tag", &ItemSticker::Tag)
      .Field("RotationOffset", &ItemSticker::RotationOffset)
      .Field("IsVisible", &ItemSticker::IsVisible)
      .Field("Part", &ItemSticker::Part)
      .Field("PartPosition", &ItemSticker::PartPosition)
      .Field("PartRotation", &ItemSticker::PartRotation);
}

bool ItemSticker::MoveToPart(GameObject& root) {
  if (Part.empty()) return false;
  GameObject* part = root.Find(Part);
  if (!part || part == &gameObject()) return false;
  // An inactive part (the camera rig of a character nobody on this peer looks through, such as
  // a bot the master drives) would stop what the sticker holds from running: it stays put, and
  // the part takes it when it comes on (FPSCamera::OnStart).
  if (!part->ActiveInHierarchy()) return false;
  GameObject& self = gameObject();
  self.SetParent(part, false);
  self.SetLocalPosition(PartPosition);
  self.SetLocalRotation(Euler(PartRotation));
  return true;
}

std::vector<GameObject*> ItemSticker::Attached() const {
  std::vector<GameObject*> out;
  for (GameObject* child : gameObject().Children())
    if (!child->IsDestroying()) out.push_back(child);
  return out;
}

bool ItemSticker::IsEmpty() const {
  for (GameObject* child : gameObject().Children())
    if (!child->IsDestroying()) return false;
  return true;
}

ItemEquipment* ItemSticker::GetEquipped() const {
  for (GameObject* child : gameObject().Children())
    if (!child->IsDestroying()) return child->GetComponent<ItemEquipment>();
  return nullptr;
}

void ItemSticker::Visible(bool visible) {
  for (GameObject* child : Attached()) SetRenderersEnabled(*child, visible);
  IsVisible = visible;
}

namespace {

// Drawing components are the types named "...Renderer" (MeshRenderer, LineRenderer...) and their
// subclasses; the items never need to know the renderer module itself.
bool IsRenderer(const ComponentType* type) {
  for (; type; type = type->base)
    if (type->name.ends_with("Renderer")) return true;
  return false;
}

}  // namespace

void SetRenderersEnabled(GameObject& root, bool enabled) {
  for (auto& component : root.Components())
    if (IsRenderer(&component->Type())) component->SetEnabled(enabled);
  for (GameObject* child : root.Children()) SetRenderersEnabled(*child, enabled);
}

}  // namespace kelto
