// libFuzzer target for the player table reader. Whatever text comes in, the table read from it
// must write back to a text that reads as the same table (the writer's cleaning never has to
// change what the reader produced, since read items never hold a separator).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "match/player_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  kelto::PlayerTable table = kelto::ReadPlayerTable(text);
  // -1 rows are not written, so they are the one thing a round trip may drop.
  std::erase_if(table.rows, [](const kelto::PlayerData& row) { return row.ID == -1; });
  kelto::PlayerTable again =
      kelto::ReadPlayerTable(kelto::WritePlayerTable(table.rows, table.teams));
  if (again.rows != table.rows) std::abort();
  // The written list ends with ",", so reading it back always adds the empty tag.
  kelto::AddTeam(table.teams, "");
  if (again.teams != table.teams) std::abort();
  return 0;
}
