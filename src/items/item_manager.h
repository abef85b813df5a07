#pragma once
// The item catalogue: every kind of item in one ordered list, reached as Kelto.itemManager.
//
// ItemsList names the templates of the entries (each with an ItemData at its root); when the
// scene leaves it empty, content/catalogue.json supplies it and the identifier prefix. On
// creation the manager builds one inactive copy of every entry (and of its first-person,
// third-person and placed-object templates) under a hidden child object; these copies are the
// catalogue records that inventories point at and that the look-ups return. Entry i gets the
// ItemID Suffix + i ("KT0", "KT1"...): saved inventories store these, so they are stable only
// while the catalogue order and the prefix stay as they are.
//
// Look-ups scan in catalogue order and the first match wins; unknown ids, names or indices
// give null / -1 and callers skip the entry.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/math.h"
#include "platform/engine/refs.h"

namespace kelto {

class FPSItemEquipment;
class ItemData;
class ItemEquipment;
class ObjectPlacing;

class ItemManager : public Component {
  KELTO_COMPONENT(ItemManager, Component)
 public:
  static void Describe(TypeBuilder<ItemManager>& type);

  std::vector<TemplateRef> ItemsList;
  // Catalogue index → the catalogue's copy of that item's first-person equipment.
  std::map<int, Handle<FPSItemEquipment>> ItemEquipments;
  std::string Suffix = "KT";

  // The catalogue of the current world (the registry's entry), or null.
  static ItemManager* Current();

  void OnCreate() override;

  int Count() const { return int(entries.size()); }
  ItemData* GetItem(int index) const;
  FPSItemEquipment* GetFPSitem(int index) const;
  int GetIndexByID(std::string_view itemid) const;
  int GetIndexByName(std::string_view itemname) const;
  int GetItemIndexByItemData(const ItemData* item) const;
  ItemData* GetItemDataByID(std::string_view itemid) const;
  ItemData* GetItemDataByName(std::string_view itemname) const;
  // The catalogue entry with the same ItemID as `item` (the shared entry, not a copy).
  ItemData* CloneItemData(const ItemData* item) const;
  ItemData* CloneItemDataByIndex(std::string_view itemID) const { return GetItemDataByID(itemID); }

  // Spawns the placed object of a placeable item as a room object at `position`, facing
  // `normal`, and gives it the item id (master client).
  void PlacingObject(const std::string& itemid, const Vec3& position, const Vec3& normal);
  // The same with a known unique id and rotation (restoring a saved scene).
  void DirectPlacingObject(const std::string& itemid, const std::string& itemuid,
                           const Vec3& position, const Quat& rotation);

  // --- what the item subsystems need beyond the classic look-ups ---

  // The entry whose template is `itemTemplate` (how level data names items), or null / -1.
  ItemData* GetItemByTemplate(const TemplateRef& itemTemplate) const;
  int IndexOfTemplate(std::string_view templateName) const;
  // Name of the template entry `index` was built from ("" when out of range).
  const std::string& TemplateName(int index) const;
  // The rotation the entry's template gives its root (the rotation of dropped items).
  Quat TemplateRotation(int index) const;
  // The catalogue's copy of the entry's third-person equipment, or null.
  ItemEquipment* GetEquipment(int index) const;
  ItemEquipment* GetEquipment(const ItemData* item) const;
  // The placed-object template of a placeable entry (what its first-person item places).
  const TemplateRef* PlacedObjectTemplate(int index) const;
  // Gives a fresh instance of one of entry `index`'s templates the identity the catalogue
  // stamped on its own copies: ItemID and ItemIndex of an ItemData or a first-person item, the
  // UsingType of a third-person view, the ItemID of a placeholder. (A placed object's ItemID is
  // replicated; its setter gives it.)
  void StampInstance(GameObject& root, int index) const;

 private:
  struct Entry {
    std::string templateName;
    Quat rotation = QuatIdentity;
    Handle<ItemData> item;
    Handle<ItemEquipment> equip;
    Handle<FPSItemEquipment> fps;
    TemplateRef placed;  // what the first-person item places, when it places something
  };
  void BuildCatalogue();
  GameObject* BuildCopy(const std::string& templateName, std::string_view what, int index);

  std::vector<Entry> entries;
  Handle<GameObject> copies;  // inactive holder of the catalogue's copies
};

}  // namespace kelto
