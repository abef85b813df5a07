#pragma once
// Small text helpers shared by the engine and the game (concatenation of mixed values, number
// formatting and parsing that never throws).
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace kelto {

namespace detail {
inline void AppendOne(std::string& out, std::string_view text) {
  out.append(text);
}
inline void AppendOne(std::string& out, const char* text) {
  out.append(text);
}
inline void AppendOne(std::string& out, const std::string& text) {
  out.append(text);
}
inline void AppendOne(std::string& out, char c) {
  out.push_back(c);
}
inline void AppendOne(std::string& out, bool value) {
  out.append(value ? "True" : "False");
}
template <class T>
requires std::is_arithmetic_v<T>
void AppendOne(std::string& out, T value) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}
}  // namespace detail

// Cat("[Room] ", count, " players") — joins texts and numbers (shortest round-trip form).
template <class... Parts>
std::string Cat(const Parts&... parts) {
  std::string out;
  (detail::AppendOne(out, parts), ...);
  return out;
}

// Whole-text decimal parse; none for empty text, trailing characters or overflow.
template <class T>
std::optional<T> ParseNumber(std::string_view text) {
  T value{};
  auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc{} || result.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace kelto
