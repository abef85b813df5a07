#pragma once
// Leaves a dying character's whole inventory in the world: one world item per slot at the
// character's feet (DropSplit), or one Backpack object holding the inventory text.
//
// On death ("DropItem", every peer) the peer that controls the character (its owner, the master
// client for a bot) sends "CmdDropItem" with its inventory text to the master client. The
// master drops what its own copy of the character's inventory holds, not what the text says:
// the text comes from outside and could name items the character never had. It drops once per
// death, only while the character is dead; once it lives again the next death may drop.
#include <string>

#include "platform/engine/component.h"
#include "platform/engine/refs.h"
#include "platform/net/network_view.h"

namespace kelto {

class CharacterInventory;
class CharacterSystem;

class CharacterItemDroper : public NetworkCallbacks {
  KELTO_COMPONENT(CharacterItemDroper, NetworkCallbacks)
 public:
  static void Describe(TypeBuilder<CharacterItemDroper>& type);

  bool DropSplit = true;
  TemplateRef Backpack;  // an ItemBackpack template, used when not splitting
  Handle<CharacterSystem> character;

  void OnCreate() override;
  void OnFrame() override;
  void DropItem();
  void CmdDropItem(std::string itemdata);

 private:
  CharacterInventory* Inventory() const;
  void DropSlots(const std::string& itemdata);

  bool droppedThisDeath = false;
};

}  // namespace kelto
