/*
 * Converts keys to names and back by scanning the EnumNames<Key> table from the start, so the
 * first match wins in both directions.
 */
#include "platform/input/keys.h"

namespace kelto {

static_assert(std::size(EnumNames<Key>::values) == std::size_t(kKeyCount), "every key has a name");

std::optional<Key> KeyFromName(std::string_view name) {
  for (auto& [n, key] : EnumNames<Key>::values)
    if (n == name) return key;
  return std::nullopt;
}

std::string_view KeyName(Key key) {
  for (auto& [n, k] : EnumNames<Key>::values)
    if (k == key) return n;
  return "None";
}

}  // namespace kelto
