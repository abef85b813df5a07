#pragma once
// Placed objects and their placeholders. ObjectPlacing is the replicated identity every placed
// object carries (the item it came from, its item data text, a unique id that saves and storage
// boxes key on). ObjectSpawn is a placeholder that creates one object and hands it its item
// identifiers.
//
// The master client sets the three texts right after spawning the object; the values reach the
// other peers through their "RpcSet…" calls and every player who enters later through the
// late-joiner resend. When the object starts on the master it also tells everybody all three at
// once ("RpcTellAllItemData"), after which each peer's components hear "OnPlacingReady".
#include <cstdint>
#include <string>

#include "network/replicated.h"
#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/engine/refs.h"
#include "platform/net/network_view.h"

namespace kelto {

class World;

class ObjectPlacing : public NetworkCallbacks {
  KELTO_COMPONENT(ObjectPlacing, NetworkCallbacks)
 public:
  static void Describe(TypeBuilder<ObjectPlacing>& type);

  const std::string& ItemID() const { return itemID; }
  const std::string& ItemData() const { return itemData; }
  const std::string& ItemUID() const { return itemUID; }
  // Master client only, and only on a change (the others follow through the remote calls). An
  // object the network does not know (a placeholder's, created on every peer by itself) takes
  // the value on whichever peer it is.
  void SetItemID(std::string id) { Assign(itemID, std::move(id)); }
  void SetItemData(std::string data) { Assign(itemData, std::move(data)); }
  void SetItemUID(std::string uid) { Assign(itemUID, std::move(uid)); }
  // The catalogue's own copy learns its item id without any call.
  void StampItemID(const std::string& id) { itemID.SetLocal(id); }
  // Points the object's forward axis along `direction` (a surface normal when placed).
  void SetForward(const Vec3& direction);

  // A fresh unique id for a placed object in `world` (see FormatUniqueID), from the UTC clock,
  // the world's game time and a freshly seeded generator.
  static std::string GetUniqueID(const World& world);
  // Three upper-case hexadecimal numbers without leading zeros, joined by "-": the seconds from
  // 1970-01-01 08:00:00 UTC to `unixSeconds`, and the game time in microseconds, both rounded
  // to the nearest integer (ties to even), and `random` (below 10^9). Each is a non-negative
  // signed 32-bit number: the microseconds count again from 0 every 2^31 (about 35.8 minutes),
  // which keeps ids unique because the seconds part moves on in the meantime.
  static std::string FormatUniqueID(double unixSeconds, double gameTime, int32_t random);

  void OnStart() override;
  void RpcTellAllItemData(std::string id, std::string data, std::string uid);

 private:
  template <class Value>
  void Assign(Value& value, std::string text) {
    if (LiveView(*this)) {
      value.Set(text);
    } else {
      value.SetLocal(text);
    }
  }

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
  int Group = 2;     // kept for level data; nothing reads it

  void SetItemID(std::string id) { ItemID = std::move(id); }
  void SetItemUID(std::string uid) { ItemUID = std::move(uid); }
  // A level-authoring aid: gives ItemUID a fresh unique id (ObjectPlacing::GetUniqueID).
  void GenItemUID();

  void OnStart() override;
};

}  // namespace kelto
