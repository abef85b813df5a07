// libFuzzer target for the save text reader (records come from peers and from the store).
// Whatever it takes must write back and read again to exactly the same record.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "persistence/player_save_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  kelto::SaveTextRead read = kelto::ReadSaveText(text);
  if (!read.record) {
    if (read.error.empty()) std::abort();
    return 0;
  }
  kelto::SaveTextRead again = kelto::ReadSaveText(kelto::PlayerSaveDataText(*read.record));
  if (!again.record || !(*again.record == *read.record)) std::abort();
  return 0;
}
