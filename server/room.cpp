/*
 * Keeps a room's members, objects and late-joiner cache consistent with one another. A cached
 * event is recorded in the ordered cache, in its object's list of sequence numbers and in the byte
 * counts; Cache updates them together and RemoveObject undoes them through Uncache. No limit is
 * checked here, so callers test capacity and cache space first.
 */
#include "server/room.h"

#include <algorithm>

namespace kelto::server {

const Room::Member* Room::FindMember(int32_t actor) const {
  for (auto& m : members)
    if (m.actor == actor) return &m;
  return nullptr;
}

int32_t Room::AddMember(ConnId connection) {
  // Numbers are not reused: if actors 1 and 2 joined and 2 left, the next member is 3.
  int32_t actor = nextActor++;
  members.push_back({actor, connection});
  if (members.size() == 1) master = actor;
  return actor;
}

void Room::RemoveMember(int32_t actor) {
  std::erase_if(members, [actor](const Member& m) { return m.actor == actor; });
  // The next member in join order takes over.
  if (master == actor) master = members.empty() ? 0 : members.front().actor;
}

const Room::Object* Room::FindObject(int32_t netId) const {
  auto it = objects.find(netId);
  return it == objects.end() ? nullptr : &it->second;
}

void Room::RemoveObject(int32_t netId) {
  objects.erase(netId);
  auto it = cacheByObject.find(netId);
  if (it == cacheByObject.end()) return;
  // Uncache leaves cacheByObject alone, so the list being walked stays valid.
  for (uint64_t seq : it->second) Uncache(seq);
  cacheByObject.erase(it);
}

void Room::Uncache(uint64_t seq) {
  auto it = cache.find(seq);
  if (it == cache.end()) return;
  std::size_t size = it->second.framed.size();
  cachedBytes -= size;
  auto by = cachedBytesBy.find(it->second.sender);
  if (by != cachedBytesBy.end() && (by->second -= size) == 0) cachedBytesBy.erase(by);
  cache.erase(it);
}

std::size_t Room::CachedBytesBy(int32_t sender) const {
  auto it = cachedBytesBy.find(sender);
  return it == cachedBytesBy.end() ? 0 : it->second;
}

std::vector<int32_t> Room::RemoveObjectsOwnedBy(int32_t actor) {
  std::vector<int32_t> ids;
  for (auto& [id, object] : objects)
    if (object.owner == actor) ids.push_back(id);
  // Ids are collected first because RemoveObject erases from the map just walked; sorting makes
  // the order independent of hashing.
  std::sort(ids.begin(), ids.end());
  for (int32_t id : ids) RemoveObject(id);
  return ids;
}

void Room::Cache(int32_t netId, int32_t sender, std::vector<uint8_t> framed) {
  uint64_t seq = nextSeq++;
  cachedBytes += framed.size();
  cachedBytesBy[sender] += framed.size();
  cache.emplace(seq, CachedEvent{netId, sender, std::move(framed)});
  cacheByObject[netId].push_back(seq);
}

}  // namespace kelto::server
