/*
 * Builds the item catalogue on creation and answers look-ups from it. A template's position in the
 * list becomes its index and id, and the item's copy leads on to its first-person, third-person
 * and placed-object copies. Look-ups that return an item first find an index and then pass it to
 * GetItem, which turns a bad one into null. Placing spawns a fresh object and has to stamp it
 * again, because the identity was written to the catalogue's copies and not to the templates.
 */
#include "items/item_manager.h"

#include "core/kelto.h"
#include "items/fps_item_equipment.h"
#include "items/item_data.h"
#include "items/item_equipment.h"
#include "items/item_spawn.h"
#include "items/object_placing.h"
#include "platform/engine/content.h"
#include "platform/engine/field_codec.h"
#include "platform/engine/log.h"
#include "platform/engine/strings.h"
#include "platform/engine/world.h"

namespace kelto {

void ItemManager::Describe(TypeBuilder<ItemManager>& type) {
  type.Field("ItemsList", &ItemManager::ItemsList).Field("Suffix", &ItemManager::Suffix);
}

ItemManager* ItemManager::Current() {
  return Kelto::Current().itemManager.Get();
}

void ItemManager::OnCreate() {
  BuildCatalogue();
}

namespace {

// The catalogue file: {"prefix": "KT", "items": [template names]}.
void ReadCatalogueFile(const ContentLibrary& library, std::vector<TemplateRef>& items,
                       std::string& prefix) {
  // Both keys are optional: whatever the file does not supply keeps the value the caller passed
  // in. Read errors are logged together at the end and do not stop the catalogue from being built.
  const ContentFile* file = library.Catalogue();
  if (!file) return;
  ReadContext c;
  c.path = file->path + ":";
  if (const Value* p = file->root.Find("prefix")) {
    PathStep step(c, "prefix");
    FieldCodec<std::string>::Read(*p, prefix, c);
  }
  if (const Value* list = file->root.Find("items")) {
    PathStep step(c, "items");
    FieldCodec<std::vector<TemplateRef>>::Read(*list, items, c);
  }
  for (auto& error : c.Errors()) Log::Error(Cat("[ItemManager] ", error));
}

// The rotation is read from the template's data because BuildCopy creates the copies with the
// identity rotation. A missing template, a missing key or a failed read all give identity.
Quat RootRotationOf(const ContentLibrary& library, const std::string& templateName) {
  const ContentFile* file = library.Template(templateName);
  const Value* rotation = file ? file->root.Find("rotation") : nullptr;
  if (!rotation) return QuatIdentity;
  ReadContext c;
  Quat q = QuatIdentity;
  FieldCodec<Quat>::Read(*rotation, q, c);
  return c.Failed() ? QuatIdentity : q;
}

}  // namespace

// Checks for the template first, so that a missing one is reported with its entry and role. The
// copy is parented to the holder, so copies must be set before the first call.
GameObject* ItemManager::BuildCopy(const std::string& templateName, std::string_view what,
                                   int index) {
  if (!GetWorld().Content().Template(templateName)) {
    Log::Warning(
        Cat("[ItemManager] Entry ", index, ": no ", what, " template \"", templateName, "\"."));
    return nullptr;
  }
  return GetWorld().Instantiate(templateName, Vector3::Zero, QuatIdentity, copies.Get());
}

void ItemManager::BuildCatalogue() {
  World& world = GetWorld();
  // A list set on the component wins, and then the file's prefix is not read either: Suffix stays
  // as it was set.
  if (ItemsList.empty()) ReadCatalogueFile(world.Content(), ItemsList, Suffix);
  // The old entries and the first-person map are emptied along with the copies they refer to, so a
  // rebuild starts from nothing.
  entries.clear();
  ItemEquipments.clear();
  if (copies) world.Destroy(copies.Get());
  // The copies live under an inactive holder: they are records, never running objects.
  GameObject* holder = world.CreateObject("Catalogue", &gameObject());
  // Must come before the first BuildCopy, or the copies would be created under an active parent.
  holder->SetActive(false);
  copies = holder;

  // Sized up front so that an entry that cannot be built still holds its place. With three names
  // and an empty second one, the third still becomes index 2 and "KT2", and Count() remains 3.
  entries.resize(ItemsList.size());
  for (std::size_t n = 0; n < ItemsList.size(); ++n) {
    int i = int(n);
    Entry& entry = entries[n];
    entry.templateName = ItemsList[n].name;
    if (entry.templateName.empty()) continue;
    GameObject* root = BuildCopy(entry.templateName, "item", i);
    auto* item = root ? root->GetComponent<ItemData>() : nullptr;
    if (!item) {
      if (root)
        Log::Warning(Cat("[ItemManager] Entry ", i, " (", entry.templateName,
                         ") has no ItemData; it stays empty."));
      continue;
    }
    entry.item = item;
    entry.rotation = RootRotationOf(world.Content(), entry.templateName);
    // Stamped before the related templates are built, since their copies take the id from here.
    item->ItemID = Cat(Suffix, i);
    item->ItemIndex = i;

    GameObject* fpsRoot =
        item->ItemFPS.IsSet() ? BuildCopy(item->ItemFPS.name, "first-person", i) : nullptr;
    GameObject* equipRoot =
        item->ItemEquip.IsSet() ? BuildCopy(item->ItemEquip.name, "third-person", i) : nullptr;
    if (equipRoot) entry.equip = equipRoot->GetComponent<ItemEquipment>();
    // The third-person copy is stored before this point because an entry without a first-person
    // copy ends here: its view keeps its own UsingType and it places nothing.
    if (!fpsRoot) continue;
    if (auto* fps = fpsRoot->GetComponent<FPSItemEquipment>()) {
      fps->ItemID = item->ItemID;
      fps->ItemIndex = i;
      entry.fps = fps;
      ItemEquipments[i] = fps;
    }
    // The third-person view animates as the weapon does.
    if (FPSItemEquipment* fps = entry.fps.Get(); fps && entry.equip)
      if (std::optional<FirearmNumbers> weapon = fps->Firearm())
        entry.equip->UsingType = weapon->UsingType;
    // A placeable's placed object, and the object its placeholder creates, learn the item id.
    FPSItemEquipment* fps = entry.fps.Get();
    std::optional<ItemUseNumbers> placing = fps ? fps->Placeable() : std::nullopt;
    if (!placing || !placing->Item.IsSet()) continue;
    // Recorded before the copies below are attempted, so PlacedObjectTemplate can answer even when
    // the placed object has no ObjectSpawn or its copy could not be built.
    entry.placed = placing->Item;
    GameObject* placedRoot = BuildCopy(placing->Item.name, "placed-object", i);
    auto* spawner = placedRoot ? placedRoot->GetComponent<ObjectSpawn>() : nullptr;
    if (!spawner) continue;
    spawner->ItemID = item->ItemID;
    if (!spawner->Item.IsSet()) continue;
    if (GameObject* spawned = BuildCopy(spawner->Item.name, "spawned-object", i))
      if (auto* placed = spawned->GetComponent<ObjectPlacing>()) placed->StampItemID(item->ItemID);
  }
}

// --- look-ups ---

ItemData* ItemManager::GetItem(int index) const {
  // An index in range can still give null, when that entry's item could not be built.
  if (index < 0 || index >= Count()) return nullptr;
  return entries[index].item.Get();
}

// The map holds only entries that got a first-person copy, so null means either a bad index or an
// item without one.
FPSItemEquipment* ItemManager::GetFPSitem(int index) const {
  auto it = ItemEquipments.find(index);
  return it == ItemEquipments.end() ? nullptr : it->second.Get();
}

int ItemManager::GetIndexByID(std::string_view itemid) const {
  // Ids are generated as Suffix + decimal index, so the id names its own position; reading it
  // back finds the same entry a scan would, without scanning.
  if (itemid.size() <= Suffix.size() || itemid.substr(0, Suffix.size()) != Suffix) return -1;
  std::string_view digits = itemid.substr(Suffix.size());
  auto index = ParseNumber<int>(digits);
  // "07" parses to 7, but 7 is written back as "7"; the mismatch rejects it, so an entry answers
  // to one spelling of its id.
  if (!index || *index < 0 || Cat(*index) != digits) return -1;  // "KT07", "KT+7" name nothing
  // A well-formed id that is past the end or names an entry without an item also gives -1.
  return GetItem(*index) ? *index : -1;
}

int ItemManager::GetIndexByName(std::string_view itemname) const {
  for (int i = 0; i < Count(); ++i)
    if (ItemData* item = entries[i].item.Get(); item && item->ItemName == itemname) return i;
  return -1;
}

int ItemManager::GetItemIndexByItemData(const ItemData* item) const {
  return item ? GetIndexByID(item->ItemID) : -1;
}

ItemData* ItemManager::GetItemDataByID(std::string_view itemid) const {
  return GetItem(GetIndexByID(itemid));
}

ItemData* ItemManager::GetItemDataByName(std::string_view itemname) const {
  return GetItem(GetIndexByName(itemname));
}

ItemData* ItemManager::CloneItemData(const ItemData* item) const {
  return item ? GetItemDataByID(item->ItemID) : nullptr;
}

ItemData* ItemManager::GetItemByTemplate(const TemplateRef& itemTemplate) const {
  return GetItem(IndexOfTemplate(itemTemplate.name));
}

int ItemManager::IndexOfTemplate(std::string_view templateName) const {
  if (templateName.empty()) return -1;
  for (int i = 0; i < Count(); ++i)
    if (entries[i].item && entries[i].templateName == templateName) return i;
  return -1;
}

const std::string& ItemManager::TemplateName(int index) const {
  // The function returns a reference, so the out-of-range answer needs a string that outlives the
  // call. A reference to an entry's own name lasts until the catalogue is rebuilt.
  static const std::string none;
  return index >= 0 && index < Count() ? entries[index].templateName : none;
}

Quat ItemManager::TemplateRotation(int index) const {
  return index >= 0 && index < Count() ? entries[index].rotation : QuatIdentity;
}

ItemEquipment* ItemManager::GetEquipment(int index) const {
  return index >= 0 && index < Count() ? entries[index].equip.Get() : nullptr;
}

ItemEquipment* ItemManager::GetEquipment(const ItemData* item) const {
  return GetEquipment(GetItemIndexByItemData(item));
}

const TemplateRef* ItemManager::PlacedObjectTemplate(int index) const {
  if (!GetItem(index) || !entries[index].placed.IsSet()) return nullptr;
  // Points into the entry itself, so it must not be kept across a rebuild of the catalogue.
  return &entries[index].placed;
}

void ItemManager::StampInstance(GameObject& root, int index) const {
  ItemData* item = GetItem(index);
  if (!item) return;
  for (auto* data : root.GetComponents<ItemData>()) {
    // An ItemData that already has an id keeps it and its index; the components below are
    // overwritten whatever they hold.
    if (!data->ItemID.empty()) continue;
    data->ItemID = item->ItemID;
    data->ItemIndex = index;
  }
  for (auto* fps : root.GetComponents<FPSItemEquipment>()) {
    fps->ItemID = item->ItemID;
    fps->ItemIndex = index;
  }
  if (ItemEquipment* equip = GetEquipment(index))
    for (auto* view : root.GetComponents<ItemEquipment>()) view->UsingType = equip->UsingType;
  for (auto* spawner : root.GetComponents<ObjectSpawn>()) spawner->ItemID = item->ItemID;
}

// --- placing ---

void ItemManager::PlacingObject(const std::string& itemid, const Vec3& position,
                                const Vec3& normal) {
  int index = GetIndexByID(itemid);
  const TemplateRef* placed = PlacedObjectTemplate(index);
  // An unknown id becomes index -1, for which PlacedObjectTemplate returns null, so nothing is
  // spawned for it or for an item that places nothing.
  if (!placed) return;
  GameObject* object = SpawnRoomObject(GetWorld(), placed->name, position, QuatIdentity);
  if (!object) return;
  StampInstance(*object, index);
  if (auto* placing = object->GetComponent<ObjectPlacing>()) {
    placing->SetForward(normal);
    placing->SetItemID(itemid);
  }
}

void ItemManager::DirectPlacingObject(const std::string& itemid, const std::string& itemuid,
                                      const Vec3& position, const Quat& rotation) {
  int index = GetIndexByID(itemid);
  const TemplateRef* placed = PlacedObjectTemplate(index);
  if (!placed) return;
  // The saved rotation goes straight into the spawn, so no surface normal is applied afterwards as
  // in PlacingObject.
  GameObject* object = SpawnRoomObject(GetWorld(), placed->name, position, rotation);
  if (!object) return;
  StampInstance(*object, index);
  if (auto* placing = object->GetComponent<ObjectPlacing>()) {
    placing->SetItemID(itemid);
    placing->SetItemUID(itemuid);
  }
}

}  // namespace kelto
