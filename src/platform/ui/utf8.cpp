/*
 * Walks UTF-8 text by byte offsets. Decode() does the parsing and the other functions build on it,
 * so they agree on where characters start.
 */
#include "platform/ui/utf8.h"

namespace kelto::utf8 {

// Needs i < text.size(). The lead byte gives the number of continuation bytes, each adding six
// bits: for C3 A9, extra is 1, the mask 0x1F leaves 3, and (3 << 6) | 0x29 gives U+00E9.
std::size_t Decode(std::string_view text, std::size_t i, uint32_t& codepoint) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char b = byte(i);
  int extra = b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : -1;
  if (extra == 0) {
    codepoint = b;
    return i + 1;
  }
  if (extra < 0 || i + std::size_t(extra) >= text.size()) {
    codepoint = 0xFFFD;
    return i + 1;
  }
  uint32_t cp = b & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    unsigned char c = byte(i + std::size_t(k));
    if ((c & 0xC0) != 0x80) {
      codepoint = 0xFFFD;
      return i + 1;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  codepoint = cp;
  return i + std::size_t(extra) + 1;
}

std::size_t Next(std::string_view text, std::size_t i) {
  if (i >= text.size()) return text.size();
  uint32_t ignored;
  return Decode(text, i, ignored);
}

std::size_t Previous(std::string_view text, std::size_t i) {
  if (i == 0 || text.empty()) return 0;
  if (i > text.size()) i = text.size();
  // Step back over continuation bytes (at most three), then check that a character starting
  // there really ends at i; otherwise the byte before i stands alone.
  std::size_t start = i - 1;
  for (int k = 0; k < 3 && start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80;
       ++k)
    --start;
  // For the bytes 61 80 and i = 2 the walk reaches 0, but Next() from there gives 1, so the result
  // is 1.
  return Next(text, start) == i ? start : i - 1;
}

std::size_t Length(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size(); i = Next(text, i)) ++n;
  return n;
}

}  // namespace kelto::utf8
