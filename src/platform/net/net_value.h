#pragma once
// The values that travel over the network: remote-call arguments, creation data and custom
// properties. A NetValue is one of a closed set of types, each with exactly one C++ type that
// handlers receive:
//
//   byte uint8_t · bool · int (32-bit) · float · string std::string · 3-vector Vec3 ·
//   rotation Quat · byte array std::vector<uint8_t> · property table PropertyTable ·
//   array std::vector<NetValue> · null (only meaningful in property updates: removes a key)
//
// Tables and arrays are shared and immutable once built, so copying a value is cheap.
#include <any>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/engine/math.h"

namespace kelto {

class NetValue;
class PropertyTable;
using NetArray = std::vector<NetValue>;
using ByteArray = std::vector<uint8_t>;

enum class NetType : uint8_t {
  Null = 0,
  Byte = 1,
  Bool = 2,
  Int = 3,
  Float = 4,
  String = 5,
  Vector3 = 6,
  Rotation = 7,
  Bytes = 8,
  Table = 9,
  Array = 10,
};
std::string_view NetTypeName(NetType type);

class NetValue {
 public:
  NetValue() = default;
  NetValue(std::nullptr_t) {}
  NetValue(uint8_t v) : data(std::in_place_type<uint8_t>, v) {}
  NetValue(bool v) : data(std::in_place_type<bool>, v) {}
  NetValue(int32_t v) : data(std::in_place_type<int32_t>, v) {}
  NetValue(float v) : data(std::in_place_type<float>, v) {}
  NetValue(std::string v) : data(std::in_place_type<std::string>, std::move(v)) {}
  NetValue(std::string_view v) : data(std::in_place_type<std::string>, v) {}
  NetValue(const char* v) : data(std::in_place_type<std::string>, v) {}
  NetValue(const Vec3& v) : data(std::in_place_type<Vec3>, v) {}
  NetValue(const Quat& v) : data(std::in_place_type<Quat>, v) {}
  NetValue(ByteArray v) : data(std::make_shared<const ByteArray>(std::move(v))) {}
  NetValue(PropertyTable v);
  NetValue(NetArray v);
  // Other arithmetic types would pick a wire type silently; convert explicitly instead.
  template <class T>
  requires(std::is_arithmetic_v<T> && !std::is_same_v<T, uint8_t> && !std::is_same_v<T, bool> &&
           !std::is_same_v<T, int32_t> && !std::is_same_v<T, float>) NetValue(T)
  = delete;

  NetType Type() const { return NetType(data.index()); }
  bool IsNull() const { return Type() == NetType::Null; }

  // The value as its C++ type, or null when it holds another type.
  template <class T>
  const T* As() const;

  // The value as the std::any a remote-call handler receives (empty for null).
  std::any ToAny() const;
  // The reverse; none when the any holds a type that has no wire form.
  static std::optional<NetValue> FromAny(const std::any& value);

  friend bool operator==(const NetValue& a, const NetValue& b);
  // A short readable form for log lines ("int 3", "string \"abc\"").
  std::string Describe() const;

 private:
  std::variant<std::monostate, uint8_t, bool, int32_t, float, std::string, Vec3, Quat,
               std::shared_ptr<const ByteArray>, std::shared_ptr<const PropertyTable>,
               std::shared_ptr<const NetArray>>
      data;
};

// Custom properties: string keys to values, kept in key order so every peer iterates alike.
class PropertyTable {
 public:
  using Map = std::map<std::string, NetValue, std::less<>>;
  PropertyTable() = default;
  PropertyTable(std::initializer_list<std::pair<const std::string, NetValue>> entries)
      : entries(entries) {}

  void Set(std::string key, NetValue value) { entries[std::move(key)] = std::move(value); }
  bool Remove(std::string_view key);
  const NetValue* Find(std::string_view key) const;
  bool Contains(std::string_view key) const { return Find(key) != nullptr; }
  template <class T>
  const T* Get(std::string_view key) const {
    const NetValue* v = Find(key);
    return v ? v->As<T>() : nullptr;
  }
  std::size_t Size() const { return entries.size(); }
  bool Empty() const { return entries.empty(); }
  Map::const_iterator begin() const { return entries.begin(); }
  Map::const_iterator end() const { return entries.end(); }

  // Applies an update: every key of `changes` is set, except that a null value removes it.
  void Merge(const PropertyTable& changes);
  // True when every key of `filter` is present here with an equal value.
  bool Matches(const PropertyTable& filter) const;

  friend bool operator==(const PropertyTable&, const PropertyTable&) = default;

 private:
  Map entries;
};

inline NetValue::NetValue(PropertyTable v)
    : data(std::make_shared<const PropertyTable>(std::move(v))) {}
inline NetValue::NetValue(NetArray v) : data(std::make_shared<const NetArray>(std::move(v))) {}

template <class T>
const T* NetValue::As() const {
  if constexpr (std::is_same_v<T, ByteArray>) {
    auto* p = std::get_if<std::shared_ptr<const ByteArray>>(&data);
    return p ? p->get() : nullptr;
  } else if constexpr (std::is_same_v<T, PropertyTable>) {
    auto* p = std::get_if<std::shared_ptr<const PropertyTable>>(&data);
    return p ? p->get() : nullptr;
  } else if constexpr (std::is_same_v<T, NetArray>) {
    auto* p = std::get_if<std::shared_ptr<const NetArray>>(&data);
    return p ? p->get() : nullptr;
  } else {
    return std::get_if<T>(&data);
  }
}

}  // namespace kelto
