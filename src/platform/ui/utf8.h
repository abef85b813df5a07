#pragma once
// Stepping through UTF-8 text by characters (text fields move their caret by characters, the
// layout breaks long words between characters). Malformed bytes count as one character each.
#include <cstdint>
#include <string_view>

namespace kelto::utf8 {

// Decodes the character at byte `i` and returns the byte after it; a malformed byte decodes
// as U+FFFD.
std::size_t Decode(std::string_view text, std::size_t i, uint32_t& codepoint);
// The byte where the character after the one at `i` starts (text.size() at the end).
std::size_t Next(std::string_view text, std::size_t i);
// The byte where the character before `i` starts (0 at the start).
std::size_t Previous(std::string_view text, std::size_t i);
// Number of characters.
std::size_t Length(std::string_view text);

}  // namespace kelto::utf8
