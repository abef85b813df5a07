#pragma once
// A prop that can be broken (a crate, a barrel): health like every damageable thing, and on
// death the master client drops one random entry of Drops as a world item where it stood.
#include <vector>

#include "characters/damage_manager.h"
#include "platform/engine/component_type.h"
#include "platform/engine/refs.h"

namespace kelto {

// One possible drop: the catalogue item (by the template of its catalogue entry) and how many.
struct DropInstance {
  TemplateRef Item;
  int Number = 1;
  static void Describe(RecordBuilder<DropInstance>& r) {
    r.Field("Item", &DropInstance::Item).Field("Number", &DropInstance::Number);
  }
};

class BreakableObject : public DamageManager {
  KELTO_COMPONENT(BreakableObject, DamageManager)
 public:
  static void Describe(TypeBuilder<BreakableObject>& type);

  std::vector<DropInstance> Drops;  // equally likely; empty: drops nothing

  void OnThisThingDead() override;
};

}  // namespace kelto
