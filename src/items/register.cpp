/*
 * Makes the item component and record types known to the global registries and supplies the check
 * that runs over the item catalogue. The check resolves each entry to the root components of its
 * innermost template, looks there for an ItemData, then follows the template names in that
 * component's fields and tests those templates the same way. It looks types up by name in the
 * component registry, so the types have to be registered before it runs. Problems are added to the
 * error list and do not stop the check.
 */
#include "items/register.h"

#include "items/character_inventory.h"
#include "items/fps_item_equipment.h"
#include "items/item_data.h"
#include "items/item_equipment.h"
#include "items/item_manager.h"
#include "items/item_records.h"
#include "items/item_sticker.h"
#include "items/object_placing.h"
#include "items/placing_area.h"
#include "platform/engine/content.h"
#include "platform/engine/strings.h"
#include "platform/net/network_view.h"

namespace kelto {

namespace {

// The root component types of a template (an instance root is its template's root).
std::vector<const Value*> RootComponents(const ContentLibrary& library, std::string_view name,
                                         int depth = 0) {
  // The pointers returned point into the library's own content, so they are good only while that
  // content stays loaded and unchanged.
  const ContentFile* file = library.Template(name);
  // The depth limit ends a chain of templates that refer to each other in a circle. Depths 0 to 8
  // are followed; a longer chain counts as having no components.
  if (!file || depth > 8) return {};
  // A root that names another template is an instance: the inner template's list is used, and
  // components written beside the name are not looked at.
  if (const Value* inner = file->root.Find("template"); inner && inner->IsString())
    return RootComponents(library, inner->AsString(), depth + 1);
  std::vector<const Value*> out;
  if (const Value* list = file->root.Find("components"); list && list->IsArray())
    for (const Value& c : list->Items()) out.push_back(&c);
  return out;
}

const Value* RootComponentOf(const ContentLibrary& library, std::string_view name,
                             const ComponentType& base) {
  // The first match wins, and a subclass of `base` counts. A type name the registry does not know
  // is passed over.
  for (const Value* c : RootComponents(library, name)) {
    const ComponentType* type = ComponentRegistry::Global().Find(c->GetString("type"));
    if (type && type->IsA(base)) return c;
  }
  return nullptr;
}

// Every catalogue entry is an item template (ItemData at its root) whose first-person and
// third-person templates carry the matching components.
void CheckCatalogueItems(const ContentLibrary& library, std::vector<std::string>& errors) {
  const ContentFile* file = library.Catalogue();
  const Value* items = file ? file->root.Find("items") : nullptr;
  if (!items || !items->IsArray()) return;
  for (std::size_t i = 0; i < items->Items().size(); ++i) {
    const Value& entry = items->Items()[i];
    if (!entry.IsString() || !library.Template(entry.AsString())) continue;  // reported already
    // The prefix gives the entry's place, counted from 0: the fourth entry reads "<path>:/items/3:
    // ".
    std::string at = Cat(file->path, ":/items/", i, ": ");
    const Value* data = RootComponentOf(library, entry.AsString(), ItemData::StaticType());
    if (!data) {
      errors.push_back(Cat(at, "template \"", entry.AsString(), "\" has no ItemData at its root"));
      // Without an ItemData there are no fields to follow, so the equipment checks are skipped for
      // this entry.
      continue;
    }
    const Value* fields = data->Find("fields");
    auto check = [&](std::string_view field, const ComponentType& type) {
      std::string name = fields ? fields->GetString(field) : "";
      // An empty name is allowed, as an item need not have both forms. A name with no template
      // behind it adds no error here either.
      if (name.empty() || !library.Template(name)) return;
      if (!RootComponentOf(library, name, type))
        errors.push_back(
            Cat(at, field, " template \"", name, "\" has no ", type.name, " at its root"));
    };
    check("ItemFPS", FPSItemEquipment::StaticType());
    check("ItemEquip", ItemEquipment::StaticType());
  }
}

}  // namespace

// The StaticType results are dropped because the calls are made only for the registration.
void RegisterItemTypes() {
  (void)NetworkView::StaticType();
  (void)ItemManager::StaticType();
  (void)ItemData::StaticType();
  (void)ItemBackpack::StaticType();
  (void)LinkActive::StaticType();
  (void)ItemEquipment::StaticType();
  (void)FPSItemEquipment::StaticType();
  (void)PlacingArea::StaticType();
  (void)ObjectPlacing::StaticType();
  (void)ObjectSpawn::StaticType();
  (void)ItemSticker::StaticType();
  (void)CharacterInventory::StaticType();
  RecordRegistry::Global().Add<ItemDataPackage>("ItemDataPackage");
  RecordRegistry::Global().Add<ItemNeeded>("ItemNeeded");
  RecordRegistry::Global().Add<ItemSet>("ItemSet");
  AddContentCheck("items", CheckCatalogueItems);
}

}  // namespace kelto
