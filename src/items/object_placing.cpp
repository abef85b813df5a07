/*
 * Builds the unique ids for placed objects and hands an object its item identifiers. A placeholder
 * instantiates its template when it starts, passes on its two texts as messages and removes
 * itself. A networked object starting on the master sends all its texts in one remote call, whose
 * handler stores them through the same setters that single changes use.
 */
#include "items/object_placing.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>

#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "platform/net/network_client.h"

namespace kelto {

namespace {
constexpr double kEpochOffset = 8 * 3600;         // the ids count seconds from 08:00 UTC
constexpr int64_t kMicrosecondsSpan = 1LL << 31;  // the game-time part stays a signed 32-bit number
constexpr int32_t kRandomSpan = 1000000000;
}  // namespace

void ObjectPlacing::Describe(TypeBuilder<ObjectPlacing>& type) {
  type.Field("itemID", &ObjectPlacing::itemID)
      .Field("itemData", &ObjectPlacing::itemData)
      .Field("itemUID", &ObjectPlacing::itemUID)
      .Message("SetItemID", &ObjectPlacing::SetItemID)
      .Message("SetItemUID", &ObjectPlacing::SetItemUID);
  Replicate(type, &ObjectPlacing::itemID);
  Replicate(type, &ObjectPlacing::itemData);
  Replicate(type, &ObjectPlacing::itemUID);
  type.Remote("RpcTellAllItemData", &ObjectPlacing::RpcTellAllItemData, From::Master);
}

void ObjectPlacing::SetForward(const Vec3& direction) {
  gameObject().SetRotation(LookRotation(direction));
}

// For example, unixSeconds 28801, gameTime 1.5 and random 255 give 1, 1500000 and 255, so the text
// is "1-16E360-FF".
std::string ObjectPlacing::FormatUniqueID(double unixSeconds, double gameTime, int32_t random) {
  auto seconds = int64_t(std::nearbyint(unixSeconds - kEpochOffset));
  // A game time of 2200 s is 2200000000 microseconds, past 2^31, and wraps to 52516352.
  auto micros = int64_t(std::nearbyint(gameTime * 1000000.0)) % kMicrosecondsSpan;
  // The seconds do not wrap: a clock before the offset gives 0, one beyond the range stays at
  // 7FFFFFFF.
  auto part1 = uint32_t(std::clamp<int64_t>(seconds, 0, INT32_MAX));
  // The remainder keeps the sign of a negative game time, so one span is added: -1 becomes
  // 2147483647.
  auto part2 = uint32_t(micros < 0 ? micros + kMicrosecondsSpan : micros);
  auto part3 = uint32_t(std::clamp<int32_t>(random, 0, kRandomSpan - 1));
  char text[40];
  std::snprintf(text, sizeof text, "%X-%X-%X", part1, part2, part3);
  return text;
}

std::string ObjectPlacing::GetUniqueID(const World& world) {
  using namespace std::chrono;
  double now = duration<double>(system_clock::now().time_since_epoch()).count();
  std::mt19937 generator(uint32_t(steady_clock::now().time_since_epoch().count()));
  int32_t random = std::uniform_int_distribution<int32_t>(0, kRandomSpan - 1)(generator);
  return FormatUniqueID(now, world.time.time, random);
}

void ObjectPlacing::OnStart() {
  // Without a live view nothing is sent, so a placeholder's object gets no "OnPlacingReady" from
  // here.
  NetworkView* view = LiveView(*this);
  if (!view || !Net().IsMasterClient()) return;
  Net().Rpc(*view, "RpcTellAllItemData", RpcTarget::All, itemID.Get(), itemData.Get(),
            itemUID.Get());
}

void ObjectPlacing::RpcTellAllItemData(std::string id, std::string data, std::string uid) {
  // The setters act on the master only; the others hold these values from their own calls.
  SetItemID(std::move(id));
  SetItemData(std::move(data));
  SetItemUID(std::move(uid));
  // Sent last, so that listeners on the master find the three texts already stored.
  gameObject().SendMessage("OnPlacingReady");
}

void ObjectSpawn::Describe(TypeBuilder<ObjectSpawn>& type) {
  type.Field("ItemID", &ObjectSpawn::ItemID)
      .Field("ItemUID", &ObjectSpawn::ItemUID)
      .Field("Item", &ObjectSpawn::Item)
      .Field("Group", &ObjectSpawn::Group)
      .Message("SetItemID", &ObjectSpawn::SetItemID)
      .Message("SetItemUID", &ObjectSpawn::SetItemUID);
}

void ObjectSpawn::GenItemUID() {
  ItemUID = ObjectPlacing::GetUniqueID(GetWorld());
}

void ObjectSpawn::OnStart() {
  World& world = GetWorld();
  if (Item.IsSet()) {
    if (GameObject* object =
            world.Instantiate(Item.name, gameObject().Position(), gameObject().Rotation())) {
      object->SendMessage("SetItemID", ItemID);
      object->SendMessage("SetItemUID", ItemUID);
    }
  }
  // The placeholder goes even when Item is unset or nothing could be created, so it never tries
  // twice.
  world.Destroy(&gameObject());
}

}  // namespace kelto
