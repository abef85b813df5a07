#pragma once
// The inventory text, in which inventories travel and are stored (saves, backpacks, storage
// boxes): four sections separated by "|", always in this order —
//   item ids | unit counts | auxiliary numbers | quick slots
// — each a list in which every element is followed by ",", the k-th element of every section
// belonging to the k-th slot. Numbers are decimal, "-" for negatives. An empty inventory is "|||".
//
//   KT3,KT7,|1,25,|30,-1,|0,-1,
//
// Reading never fails as a whole: empty identifiers are skipped, a number that does not parse
// reads as 0. A text whose count section is shorter than its identifier section loses the slots
// that have no count (their units are unknown, and a slot is never given units the text does not
// hold); a missing auxiliary number or quick slot reads as -1 (none).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelto {

struct InventoryTextSlot {
  std::string itemId;
  int num = 0;
  int numTag = -1;
  int shortcut = -1;
  friend bool operator==(const InventoryTextSlot&, const InventoryTextSlot&) = default;
};

struct InventoryTextRead {
  std::vector<InventoryTextSlot> slots;  // in text order; empty ids already left out
  int slotsWithoutCount = 0;             // identifiers dropped for want of a count
};

std::string WriteInventoryText(const std::vector<InventoryTextSlot>& slots);

// None when the text has fewer than `requiredSections` sections (4 to replace an inventory, 3 to
// add to one).
std::optional<InventoryTextRead> ReadInventoryText(std::string_view text, int requiredSections);

// Splits at `separator`; "a,b," gives {"a", "b", ""}.
std::vector<std::string_view> SplitText(std::string_view text, char separator);
// A decimal integer, 0 when the text does not parse (the texts' rule for numbers).
int ParseIntOrZero(std::string_view text);

}  // namespace kelto
