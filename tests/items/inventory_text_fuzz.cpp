// libFuzzer target for the inventory text reader (saves, backpacks and storage boxes come from
// outside). Whatever it reads must write back and read again to exactly the same slots.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "items/inventory_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (int sections : {3, 4}) {
    auto read = kelto::ReadInventoryText(text, sections);
    if (!read) continue;
    auto again = kelto::ReadInventoryText(kelto::WriteInventoryText(read->slots), 4);
    if (!again || again->slots != read->slots || again->slotsWithoutCount != 0) std::abort();
  }
  return 0;
}
