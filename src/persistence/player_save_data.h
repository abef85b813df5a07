#pragma once
// The saved progress of one character in one level, and its one-line text form, in which a
// record travels to and from the master client:
//
//   UID^PlayerName^ItemData^EquipData^FPSItemIndex^Position^LevelName^Food^Water^Health^CharacterKey
//
// ItemData is an inventory text (items/inventory_text.h), EquipData a sticker text (one
// catalogue index or -1 per sticker, each followed by ","), Position three decimal coordinates
// joined by "," (empty when the record has none). Numbers are decimal; Food, Water and Health
// are 0..255.
//
// The text comes from other peers and from the store, so reading it is strict: a text that is
// not exactly a record (a part missing or extra — a "^" inside a name shifts the parts —, a
// number that does not parse or is out of range, an inventory or sticker text that does not
// read, a position that is not three finite numbers, more than kMaxSaveTextBytes) is refused
// with the reason, and the caller changes nothing. Every record the writer makes from fields
// without "^" reads back to the same record.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelto {

struct PlayerSaveData {
  std::string UID;
  std::string ItemData;
  std::string EquipData;
  int FPSItemIndex = 0;
  std::string PlayerName;
  std::string CharacterKey;
  std::string Position;
  std::string LevelName;
  uint8_t Food = 0;
  uint8_t Water = 0;
  uint8_t Health = 0;
  friend bool operator==(const PlayerSaveData&, const PlayerSaveData&) = default;
};

// The largest save text taken from a peer or the store: a full inventory of long identifiers
// with every number at its widest fits many times over.
inline constexpr std::size_t kMaxSaveTextBytes = 16 * 1024;

std::string PlayerSaveDataText(const PlayerSaveData& record);

struct SaveTextRead {
  std::optional<PlayerSaveData> record;  // none when the text was refused
  std::string error;                     // why it was refused
};
SaveTextRead ReadSaveText(std::string_view text);

// "x,y,z" in the shortest form that reads back exactly.
std::string PositionText(float x, float y, float z);
struct SavedPosition {
  float x = 0, y = 0, z = 0;
};
// None for an empty or malformed position.
std::optional<SavedPosition> ReadPositionText(std::string_view text);

}  // namespace kelto
