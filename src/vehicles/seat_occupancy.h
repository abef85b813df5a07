#pragma once
// The seat occupancy text that the master client replicates for every vehicle: for each seat in
// order, the decimal id of the seated character (-1 when free) followed by a comma, nothing
// else. Two seats, the first holding character 1001, read "1001,-1,".
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelto {

std::string FormatSeatOccupancy(const std::vector<int>& passengerIds);

// The first `seatCount` ids of a text; nothing when the text has fewer parts than seats (the
// empty text a vehicle starts with among them) or a part that is not a decimal integer.
std::optional<std::vector<int>> ParseSeatOccupancy(std::string_view text, std::size_t seatCount);

}  // namespace kelto
