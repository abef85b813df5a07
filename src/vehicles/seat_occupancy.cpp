/*
 * Writes seat ids as comma-terminated text and reads them back, leaving anything after the first
 * seatCount ids unread.
 */
#include "vehicles/seat_occupancy.h"

#include <charconv>

namespace kelto {

std::string FormatSeatOccupancy(const std::vector<int>& passengerIds) {
  std::string text;
  for (int id : passengerIds) {
    text += std::to_string(id);
    text += ',';
  }
  return text;
}

std::optional<std::vector<int>> ParseSeatOccupancy(std::string_view text, std::size_t seatCount) {
  std::vector<int> ids;
  ids.reserve(seatCount);
  std::size_t start = 0;
  while (ids.size() < seatCount && start < text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    std::string_view part = text.substr(start, comma - start);
    int id = 0;
    auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), id);
    // Parsing stops at the first unusable character, so "12x" yields 12 but is refused because end
    // falls short.
    if (part.empty() || error != std::errc() || end != part.data() + part.size())
      return std::nullopt;
    ids.push_back(id);
    // For "7,-1," start goes 0, 2, 5, which is the text size, so the last comma adds no empty
    // part.
    start = comma + 1;
  }
  if (ids.size() < seatCount) return std::nullopt;
  return ids;
}

}  // namespace kelto
