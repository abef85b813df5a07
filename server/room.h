#pragma once
// One room of the service: its settings and properties, its members in join order, the master
// client, the current level, the networked objects and the event cache that late joiners
// receive (creations and buffered remote calls, in the order the server accepted them).
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/net/protocol.h"

namespace kelto::server {

using ConnId = uint32_t;

class Room {
 public:
  struct Member {
    int32_t actor = 0;
    ConnId connection = 0;
  };
  struct Object {
    int32_t owner = 0;  // 0: the room
    int32_t creator = 0;
  };

  Room(std::string name, net::WireRoomOptions options, uint64_t order)
      : name(std::move(name)), options(std::move(options)), creationOrder(order) {}

  const std::string name;
  net::WireRoomOptions options;  // customProperties hold the current room properties
  const uint64_t creationOrder;
  std::string scene;
  int32_t master = 0;
  uint64_t messagesIn = 0;
  uint64_t messagesOut = 0;

  // Capacity 0 means "no limit" to clients; the room still stops at 255 members.
  int Capacity() const { return options.maxPlayers == 0 ? 255 : options.maxPlayers; }
  bool IsFull() const { return int(members.size()) >= Capacity() || nextActor > NetIds::kMaxActor; }
  bool Empty() const { return members.empty(); }
  const std::vector<Member>& Members() const { return members; }
  const Member* FindMember(int32_t actor) const;

  // Adds a member with the next actor number (NextActor()); the first member becomes master.
  int32_t AddMember(ConnId connection);
  int32_t NextActor() const { return nextActor; }
  void RemoveMember(int32_t actor);

  const Object* FindObject(int32_t netId) const;
  void AddObject(int32_t netId, Object object) { objects[netId] = object; }
  // Removes the object and every cached event that names it.
  void RemoveObject(int32_t netId);
  // Removes every object the actor owns (room objects stay); returns their ids.
  std::vector<int32_t> RemoveObjectsOwnedBy(int32_t actor);
  std::size_t ObjectCount() const { return objects.size(); }

  // Keeps a framed server message for late joiners, filed under the object it names and counted
  // against its sender's bytes.
  void Cache(int32_t netId, int32_t sender, std::vector<uint8_t> framed);
  std::size_t CachedCount() const { return cache.size(); }
  std::size_t CachedBytes() const { return cachedBytes; }
  std::size_t CachedBytesBy(int32_t sender) const;
  template <class F>
  void ForEachCached(F&& visit) const {
    for (auto& [seq, event] : cache) visit(event.framed);
  }

 private:
  struct CachedEvent {
    int32_t netId = 0;
    int32_t sender = 0;
    std::vector<uint8_t> framed;
  };
  void Uncache(uint64_t seq);

  std::vector<Member> members;  // join order
  int32_t nextActor = 1;
  std::unordered_map<int32_t, Object> objects;
  std::map<uint64_t, CachedEvent> cache;  // by acceptance order
  std::unordered_map<int32_t, std::vector<uint64_t>> cacheByObject;
  uint64_t nextSeq = 1;
  std::size_t cachedBytes = 0;
  std::unordered_map<int32_t, std::size_t> cachedBytesBy;  // by sender, also after it left
};

}  // namespace kelto::server
