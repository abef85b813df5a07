#pragma once
// Text that players choose and others see: nicknames, and any client string a log line shows.
// A nickname loses control characters (line breaks could forge lines in other players' logs)
// and is cut to kNicknameLength characters; a room makes it unique with a " (2)"-style suffix.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace kelto::net {

inline constexpr std::size_t kNicknameLength = 24;  // characters (UTF-8 code points)
inline constexpr std::string_view kDefaultNickname = "Player";

// Drops control characters (C0, DEL, C1, line and paragraph separators, direction overrides)
// and malformed UTF-8, trims blanks, and keeps at most kNicknameLength characters. An empty
// result becomes kDefaultNickname.
std::string SanitizeNickname(std::string_view requested);

// `name` itself when `taken` says no, else the first of "name (2)", "name (3)"... that is free,
// cut so that it stays within kNicknameLength characters.
std::string UniqueNickname(const std::string& name,
                           const std::function<bool(std::string_view)>& taken);

// A client string as a log line may show it: control characters and malformed UTF-8 become
// '?', and it is cut at `maxBytes` with "...".
std::string Printable(std::string_view text, std::size_t maxBytes = 64);

}  // namespace kelto::net
