/*
 * Converts, compares and prints the tagged values that cross the network, and edits and searches
 * the tables that hold them. Each switch branches on Type(), which is the variant's index, so a
 * case can dereference As<T>() without a null check. Comparing tables or arrays comes back to
 * operator== for their elements, and Matches builds on that same equality, while Merge is made of
 * Set and Remove.
 */
#include "platform/net/net_value.h"

#include "platform/engine/strings.h"

namespace kelto {

std::string_view NetTypeName(NetType type) {
  switch (type) {
    case NetType::Null: return "null";
    case NetType::Byte: return "byte";
    case NetType::Bool: return "bool";
    case NetType::Int: return "int";
    case NetType::Float: return "float";
    case NetType::String: return "string";
    case NetType::Vector3: return "vector3";
    case NetType::Rotation: return "rotation";
    case NetType::Bytes: return "bytes";
    case NetType::Table: return "table";
    case NetType::Array: return "array";
  }
  return "unknown";
}

// Byte arrays, tables and arrays are copied out of their shared storage, so the receiver owns what
// it gets and can change it without touching this value.
std::any NetValue::ToAny() const {
  switch (Type()) {
    case NetType::Null: return {};
    case NetType::Byte: return *As<uint8_t>();
    case NetType::Bool: return *As<bool>();
    case NetType::Int: return int(*As<int32_t>());
    case NetType::Float: return *As<float>();
    case NetType::String: return *As<std::string>();
    case NetType::Vector3: return *As<Vec3>();
    case NetType::Rotation: return *As<Quat>();
    case NetType::Bytes: return *As<ByteArray>();
    case NetType::Table: return *As<PropertyTable>();
    case NetType::Array: return *As<NetArray>();
  }
  return {};
}

// any_cast matches the exact type and converts nothing: an any holding a double or a const char*
// gives none, while an empty any gives a null value. A NetValue inside the any passes through
// unchanged.
std::optional<NetValue> NetValue::FromAny(const std::any& value) {
  if (!value.has_value()) return NetValue();
  if (auto* v = std::any_cast<uint8_t>(&value)) return NetValue(*v);
  if (auto* v = std::any_cast<bool>(&value)) return NetValue(*v);
  if (auto* v = std::any_cast<int32_t>(&value)) return NetValue(*v);
  if (auto* v = std::any_cast<float>(&value)) return NetValue(*v);
  if (auto* v = std::any_cast<std::string>(&value)) return NetValue(*v);
  if (auto* v = std::any_cast<Vec3>(&value)) return NetValue(*v);
  if (auto* v = std::any_cast<Quat>(&value)) return NetValue(*v);
  if (auto* v = std::any_cast<ByteArray>(&value)) return NetValue(*v);
  if (auto* v = std::any_cast<PropertyTable>(&value)) return NetValue(*v);
  if (auto* v = std::any_cast<NetArray>(&value)) return NetValue(*v);
  if (auto* v = std::any_cast<NetValue>(&value)) return *v;
  return std::nullopt;
}

// Types are compared first, so byte 3 and int 3 differ. Floats compare exactly, and a NaN is
// unequal even to itself.
bool operator==(const NetValue& a, const NetValue& b) {
  if (a.Type() != b.Type()) return false;
  switch (a.Type()) {
    case NetType::Null: return true;
    case NetType::Byte: return *a.As<uint8_t>() == *b.As<uint8_t>();
    case NetType::Bool: return *a.As<bool>() == *b.As<bool>();
    case NetType::Int: return *a.As<int32_t>() == *b.As<int32_t>();
    case NetType::Float: return *a.As<float>() == *b.As<float>();
    case NetType::String: return *a.As<std::string>() == *b.As<std::string>();
    case NetType::Vector3: return *a.As<Vec3>() == *b.As<Vec3>();
    case NetType::Rotation: return *a.As<Quat>() == *b.As<Quat>();
    case NetType::Bytes: return *a.As<ByteArray>() == *b.As<ByteArray>();
    case NetType::Table: return *a.As<PropertyTable>() == *b.As<PropertyTable>();
    case NetType::Array: return *a.As<NetArray>() == *b.As<NetArray>();
  }
  return false;
}

std::string NetValue::Describe() const {
  switch (Type()) {
    case NetType::Null: return "null";
    case NetType::Byte: return Cat("byte ", int(*As<uint8_t>()));
    case NetType::Bool: return Cat("bool ", *As<bool>());
    case NetType::Int: return Cat("int ", *As<int32_t>());
    case NetType::Float: return Cat("float ", *As<float>());
    case NetType::String: return Cat("string \"", *As<std::string>(), "\"");
    case NetType::Vector3: {
      const Vec3& v = *As<Vec3>();
      return Cat("vector3 (", v.x, ", ", v.y, ", ", v.z, ")");
    }
    case NetType::Rotation: {
      const Quat& q = *As<Quat>();
      return Cat("rotation (", q.x, ", ", q.y, ", ", q.z, ", ", q.w, ")");
    }
    case NetType::Bytes: return Cat("bytes[", As<ByteArray>()->size(), "]");
    case NetType::Table: return Cat("table[", As<PropertyTable>()->Size(), "]");
    case NetType::Array: return Cat("array[", As<NetArray>()->size(), "]");
  }
  return "unknown";
}

// The map's std::less<> lets find take a string_view without building a std::string.
bool PropertyTable::Remove(std::string_view key) {
  auto it = entries.find(key);
  if (it == entries.end()) return false;
  entries.erase(it);
  return true;
}

// The pointer leads into the map: it stays valid while other keys come and go, and dies when this
// key is removed.
const NetValue* PropertyTable::Find(std::string_view key) const {
  auto it = entries.find(key);
  return it == entries.end() ? nullptr : &it->second;
}

// {a: 1, b: 2} merged with {b: null, c: 3} leaves {a: 1, c: 3}; a null for an absent key does
// nothing. `changes` must be another table, since Remove would break a loop over this one.
void PropertyTable::Merge(const PropertyTable& changes) {
  for (auto& [key, value] : changes) {
    if (value.IsNull())
      Remove(key);
    else
      Set(key, value);
  }
}

// An empty filter matches every table. A null in the filter needs a stored null here; an absent
// key does not match it.
bool PropertyTable::Matches(const PropertyTable& filter) const {
  for (auto& [key, value] : filter) {
    const NetValue* mine = Find(key);
    if (!mine || !(*mine == value)) return false;
  }
  return true;
}

}  // namespace kelto
