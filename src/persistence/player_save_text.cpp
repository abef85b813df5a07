/*
 * Joins a record's fields into one line and splits such a line back into a record, checking the
 * parts on the way. PlayerSaveDataText sets the order of the parts by the order of its arguments,
 * and ReadSaveText finds each part by its index, so the two must change together. The position
 * stays text inside the record and is parsed by ReadSaveText only to check it.
 */
#include <cmath>
#include <vector>

#include "items/inventory_text.h"
#include "persistence/player_save_data.h"
#include "platform/engine/strings.h"

namespace kelto {

namespace {

constexpr char kSeparator = '^';
// Must match the fields PlayerSaveDataText joins and the highest index ReadSaveText uses, 10.
constexpr std::size_t kParts = 11;

// A sticker text: every element (followed by ",") a decimal integer; empty is no stickers.
bool IsStickerText(std::string_view text) {
  if (text.empty()) return true;
  if (text.back() != ',') return false;
  // The closing comma is cut off before the split, so "3,-1," gives the elements "3" and "-1".
  std::vector<std::string_view> elements = SplitText(text.substr(0, text.size() - 1), ',');
  for (std::string_view element : elements)
    if (!ParseNumber<int>(element)) return false;
  return true;
}

}  // namespace

std::string PositionText(float x, float y, float z) {
  return Cat(x, ',', y, ',', z);
}

std::optional<SavedPosition> ReadPositionText(std::string_view text) {
  std::vector<std::string_view> parts = SplitText(text, ',');
  if (parts.size() != 3) return std::nullopt;
  float values[3];
  for (std::size_t i = 0; i < 3; ++i) {
    std::optional<float> value = ParseNumber<float>(parts[i]);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    values[i] = *value;
  }
  return SavedPosition{values[0], values[1], values[2]};
}

std::string PlayerSaveDataText(const PlayerSaveData& r) {
  // The three bytes are widened to int so that they come out as decimal numbers, since uint8_t is
  // a character type.
  return Cat(r.UID, kSeparator, r.PlayerName, kSeparator, r.ItemData, kSeparator, r.EquipData,
             kSeparator, r.FPSItemIndex, kSeparator, r.Position, kSeparator, r.LevelName,
             kSeparator, int(r.Food), kSeparator, int(r.Water), kSeparator, int(r.Health),
             kSeparator, r.CharacterKey);
}

SaveTextRead ReadSaveText(std::string_view text) {
  auto refuse = [](std::string why) { return SaveTextRead{std::nullopt, std::move(why)}; };
  // Tested before the split, so an oversized text costs no further work.
  if (text.size() > kMaxSaveTextBytes)
    return refuse(Cat("the save text has ", text.size(), " bytes, more than ", kMaxSaveTextBytes));
  std::vector<std::string_view> parts = SplitText(text, kSeparator);
  if (parts.size() != kParts)
    return refuse(Cat("the save text has ", parts.size(), " parts instead of ", kParts));
  PlayerSaveData r;
  r.UID = parts[0];
  r.PlayerName = parts[1];
  r.ItemData = parts[2];
  r.EquipData = parts[3];
  r.Position = parts[5];
  r.LevelName = parts[6];
  r.CharacterKey = parts[10];
  if (!r.ItemData.empty() && !ReadInventoryText(r.ItemData, 4))
    return refuse("its inventory text does not read");
  if (!IsStickerText(r.EquipData)) return refuse("its sticker text does not read");
  std::optional<int> hand = ParseNumber<int>(parts[4]);
  if (!hand) return refuse("its hand slot is not a number");
  r.FPSItemIndex = *hand;
  if (!r.Position.empty() && !ReadPositionText(r.Position))
    return refuse("its position is not three numbers");
  uint8_t* bytes[] = {&r.Food, &r.Water, &r.Health};
  const char* names[] = {"food", "water", "health"};
  for (std::size_t i = 0; i < 3; ++i) {
    // Parsed as int so that the range test sees the real number: 300 is refused here, while a cast
    // to uint8_t would turn it into 44.
    std::optional<int> value = ParseNumber<int>(parts[7 + i]);
    if (!value || *value < 0 || *value > 255)
      return refuse(Cat("its ", names[i], " is not a number from 0 to 255"));
    *bytes[i] = uint8_t(*value);
  }
  return SaveTextRead{std::move(r), {}};
}

}  // namespace kelto
