/*
 * Cleans up text that came from users or the network, working on whole UTF-8 characters so that a
 * cut never splits one. Nicknames are reduced to a list of kept characters, trimmed or shortened
 * by index in that list, and joined again from the source text. Printable instead keeps a visible
 * mark for whatever it cannot show.
 */
#include "platform/net/names.h"

#include <vector>

namespace kelto::net {
namespace {

// One UTF-8 sequence at `at`: its code point and length; length 0 when malformed.
std::size_t DecodeUtf8(std::string_view s, std::size_t at, char32_t& cp) {
  auto byte = [&](std::size_t i) { return uint8_t(s[i]); };
  uint8_t b = byte(at);
  std::size_t length = b < 0x80           ? 1
                       : (b >> 5) == 0x6  ? 2
                       : (b >> 4) == 0xe  ? 3
                       : (b >> 3) == 0x1e ? 4
                                          : 0;
  // A stray continuation byte or a sequence cut off by the end of the text counts as malformed.
  if (length == 0 || at + length > s.size()) return 0;
  cp = length == 1 ? b : length == 2 ? (b & 0x1f) : length == 3 ? (b & 0x0f) : (b & 0x07);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xc0) != 0x80) return 0;
    cp = (cp << 6) | (byte(at + i) & 0x3f);
  }
  // Overlong forms, surrogates and values past Unicode are malformed.
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  // The bytes 0xC0 0x80 decode to 0, below the two-byte minimum of 0x80, and are refused.
  if (cp < kMin[length] || (cp >= 0xd800 && cp <= 0xdfff) || cp > 0x10ffff) return 0;
  return length;
}

// Besides the control codes this covers line and paragraph separators, bidirectional formatting
// marks and the byte order mark, which could break or reorder a displayed line.
bool IsControl(char32_t cp) {
  return cp < 0x20 || (cp >= 0x7f && cp <= 0x9f) || cp == 0x2028 || cp == 0x2029 ||
         (cp >= 0x202a && cp <= 0x202e) || (cp >= 0x2066 && cp <= 0x2069) || cp == 0xfeff;
}

// The byte ranges of the characters of `s` that are kept.
struct Character {
  // Byte offsets into the source text, which must stay alive until Join has run.
  std::size_t at, length;
  bool blank;
};
std::vector<Character> KeptCharacters(std::string_view s) {
  std::vector<Character> kept;
  for (std::size_t at = 0; at < s.size();) {
    char32_t cp = 0;
    std::size_t length = DecodeUtf8(s, at, cp);
    if (length == 0) {
      // Moves on by a single byte, so a valid character right after a broken one is still found.
      ++at;
      continue;
    }
    if (!IsControl(cp)) kept.push_back({at, length, cp == ' '});
    at += length;
  }
  return kept;
}

std::string Join(std::string_view s, const std::vector<Character>& chars, std::size_t from,
                 std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) out.append(s.substr(chars[i].at, chars[i].length));
  return out;
}

std::size_t CountCharacters(std::string_view s) {
  return KeptCharacters(s).size();
}

}  // namespace

std::string SanitizeNickname(std::string_view requested) {
  std::vector<Character> chars = KeptCharacters(requested);
  std::size_t from = 0, to = chars.size();
  while (from < to && chars[from].blank) ++from;
  // The cut falls between the two trims, so leading blanks do not use up the limit and a blank
  // left at the cut is removed.
  if (to - from > kNicknameLength) to = from + kNicknameLength;
  while (to > from && chars[to - 1].blank) --to;
  if (from == to) return std::string(kDefaultNickname);
  return Join(requested, chars, from, to);
}

std::string UniqueNickname(const std::string& name,
                           const std::function<bool(std::string_view)>& taken) {
  if (!taken(name)) return name;
  std::vector<Character> chars = KeptCharacters(name);
  for (int n = 2;; ++n) {
    std::string suffix = " (" + std::to_string(n) + ")";
    // Room is made for the suffix: with a limit of 20, " (2)" takes four characters and leaves 16
    // of the name.
    std::size_t keep = std::min(chars.size(), kNicknameLength - CountCharacters(suffix));
    std::string candidate = Join(name, chars, 0, keep) + suffix;
    if (!taken(candidate)) return candidate;
  }
}

std::string Printable(std::string_view text, std::size_t maxBytes) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    // Tested before each character, so the last one may overshoot the limit by a few bytes. With a
    // limit of 4, "abcdef" gives "abcd..." and "abcd" stays whole.
    if (out.size() >= maxBytes) return out + "...";
    char32_t cp = 0;
    std::size_t length = DecodeUtf8(text, at, cp);
    if (length == 0 || IsControl(cp)) {
      out += '?';
      at += length == 0 ? 1 : length;
      continue;
    }
    out.append(text.substr(at, length));
    at += length;
  }
  return out;
}

}  // namespace kelto::net
