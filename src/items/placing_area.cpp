#include "items/placing_area.h"

#include <algorithm>

namespace kelto {

void PlacingArea::Describe(TypeBuilder<PlacingArea>& type) {
  type.Field("Snap", &PlacingArea::Snap).Field("KeyPair", &PlacingArea::KeyPair);
}

void PlacingArea::OnStart() {
  // An area authored with no keys is a plain area: it takes the items with the default key.
  if (KeyPair.empty()) KeyPair.emplace_back();
}

bool PlacingArea::KeyPairChecker(const std::vector<std::string>& keys) const {
  if (keys.empty() && KeyPair.empty()) return true;
  return std::any_of(KeyPair.begin(), KeyPair.end(), [&](const std::string& key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
  });
}

}  // namespace kelto
