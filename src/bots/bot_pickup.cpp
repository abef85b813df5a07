/*
 * Makes one pass over the collected "Item" targets, keeping the nearest one that passes the reach,
 * kind and room tests, then sends a single interaction request for it. Nothing is added to the
 * inventory here.
 */
#include "bots/bot_pickup.h"

#include <algorithm>
#include <limits>

#include "ai/ai_manager.h"
#include "characters/character_system.h"
#include "core/kelto.h"
#include "items/character_inventory.h"
#include "items/item_data.h"
#include "items/item_manager.h"
#include "platform/engine/world.h"

namespace kelto::bots {

bool PickUpNear(CharacterSystem& character, const std::vector<TemplateRef>& wanted, float radius) {
  AIManager* ai = Kelto::Current().aiManager.Get();
  ItemManager* catalogue = ItemManager::Current();
  CharacterInventory* inventory = character.inventory.Get();
  if (wanted.empty() || !ai || !catalogue || !inventory) return false;
  TargetCollector* items = ai->FindTargetTag("Item");
  if (!items) return false;
  Vec3 at = character.gameObject().Position();
  GameObject* best = nullptr;
  float bestDistance = std::numeric_limits<float>::max();
  for (auto& handle : items->Targets) {
    GameObject* object = handle.Get();
    if (!object || object->IsDestroying()) continue;
    // Distance first: of a level's items only the few within reach need their component.
    float d = Distance(object->Position(), at);
    // An equal distance loses too, so of two items equally far the first in the list stays chosen.
    if (d > radius || d >= bestDistance) continue;
    auto* item = object->GetComponent<ItemData>();
    if (!item || item->ItemIndex < 0) continue;
    const std::string& kind = catalogue->TemplateName(item->ItemIndex);
    bool listed = std::any_of(wanted.begin(), wanted.end(),
                              [&](const TemplateRef& w) { return w.name == kind; });
    ItemData* entry = catalogue->GetItem(item->ItemIndex);
    // Room is tested for at least one piece, even when the item reports a quantity of 0.
    if (!listed || !entry || !inventory->AddItemTest(entry, std::max(item->Quantity(), 1)))
      continue;
    // Recorded only after every test has passed: an unwanted item at 1 m does not hide a wanted
    // one at 3 m.
    best = object;
    bestDistance = d;
  }
  if (!best) return false;
  character.Interactive(best);
  return true;
}

}  // namespace kelto::bots
