/*
 * Turns a list of inventory slots into one text and back. Writing gathers four parallel lists in a
 * single pass and joins them; reading cuts the text into sections, cuts each section into elements
 * and pairs them again by position. The pieces in between are views into the caller's text, so
 * that text must stay alive while they are used; the slots returned own their ids.
 */
#include "items/inventory_text.h"

#include "platform/engine/strings.h"

namespace kelto {

std::vector<std::string_view> SplitText(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      // After a trailing separator start equals the length, which substr accepts and answers with
      // an empty view. The result therefore has at least one part, even for an empty text.
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

int ParseIntOrZero(std::string_view text) {
  return ParseNumber<int>(text).value_or(0);
}

std::string WriteInventoryText(const std::vector<InventoryTextSlot>& slots) {
  std::string ids, counts, tags, shortcuts;
  for (auto& slot : slots) {
    ids += Cat(slot.itemId, ',');
    counts += Cat(slot.num, ',');
    tags += Cat(slot.numTag, ',');
    shortcuts += Cat(slot.shortcut, ',');
  }
  return Cat(ids, '|', counts, '|', tags, '|', shortcuts);
}

std::optional<InventoryTextRead> ReadInventoryText(std::string_view text, int requiredSections) {
  std::vector<std::string_view> sections = SplitText(text, '|');
  // "|||" cuts into four empty sections and passes a requirement of 4; an empty text gives one
  // section and does not.
  if (int(sections.size()) < requiredSections) return std::nullopt;
  // Every element is followed by ",", so the empty part after the last one ends the list; an
  // empty part anywhere else is an element that does not parse.
  auto list = [&](std::size_t i) {
    std::vector<std::string_view> elements;
    if (i < sections.size()) elements = SplitText(sections[i], ',');
    if (!elements.empty() && elements.back().empty()) elements.pop_back();
    return elements;
  };
  std::vector<std::string_view> ids = list(0), counts = list(1), tags = list(2),
                                shortcuts = list(3);
  InventoryTextRead read;
  for (std::size_t k = 0; k < ids.size(); ++k) {
    // k still advances past an empty id, so later ids keep their own numbers: "KT3,,KT7,|1,2,3,"
    // gives KT3 with 1 and KT7 with 3.
    if (ids[k].empty()) continue;
    if (k >= counts.size()) {
      ++read.slotsWithoutCount;
      continue;
    }
    InventoryTextSlot slot;
    slot.itemId = std::string(ids[k]);
    slot.num = ParseIntOrZero(counts[k]);
    slot.numTag = k < tags.size() ? ParseIntOrZero(tags[k]) : -1;
    slot.shortcut = k < shortcuts.size() ? ParseIntOrZero(shortcuts[k]) : -1;
    read.slots.push_back(std::move(slot));
  }
  return read;
}

}  // namespace kelto
