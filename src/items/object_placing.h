#pragma once
// Placed objects and their placeholders. ObjectPlacing is the replicated identity every placed
// object carries (the item it came from, its item data text, a unique id that saves and storage
// boxes key on). ObjectSpawn is a placeholder that creates one object and hands it its item
// identifiers.
#include <string>

#include "network/replicated.h"
#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/engine/refs.h"
#include "platform/net/network_view.h"

namespace kelto {

class ObjectPlacing : public NetworkCallbacks {
  KELTO_COMPONENT(ObjectPlacing, NetworkCallbacks)
 public:
  static void Describe(TypeBuilder<ObjectPlacing>& type);

  const std::string& ItemID() const { return itemID; }
  const std::string& ItemData() const { return itemData; }
  const std::string& ItemUID() const { return itemUID; }
  // Master client only, and only on a change (the others follow through the remote calls).
  void SetItemID(std::string id) { itemID.Set(id); }
  void SetItemData(std::string data) { itemData.Set(data); }
  void SetItemUID(std::string uid) { itemUID.Set(uid); }
  // The catalogue's own copy learns its item id without any call.
  void StampItemID(const std::string& id) { itemID.SetLocal(id); }
  // Points the object's forward axis along `direction` (a surface normal when placed).
  void SetForward(const Vec3& direction);

 private:
  Replicated<std::string, "RpcSetItemID"> itemID{this};
  Replicated<std::string, "RpcSetItemData"> itemData{this};
  Replicated<std::string, "RpcSetItemUID"> itemUID{this};
};

class ObjectSpawn : public Component {
  KELTO_COMPONENT(ObjectSpawn, Component)
 public:
  static void Describe(TypeBuilder<ObjectSpawn>& type);

  std::string ItemID;
  std::string ItemUID;
  TemplateRef Item;  // the object it creates
  int Group = 2;
};

}  // namespace kelto
