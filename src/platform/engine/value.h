#pragma once
// A level-data value: the parsed form of one JSON document, free of any JSON library so that
// component field tables can read it without pulling the parser into every file.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelto {

class Value {
 public:
  enum class Kind { Null, Bool, Number, String, Array, Object };
  using Member = std::pair<std::string, Value>;

  Value() = default;
  static Value Bool(bool b);
  static Value Number(double n);
  static Value String(std::string s);
  static Value Array(std::vector<Value> items = {});
  static Value Object(std::vector<Member> members = {});

  Kind GetKind() const { return kind; }
  bool IsNull() const { return kind == Kind::Null; }
  bool IsBool() const { return kind == Kind::Bool; }
  bool IsNumber() const { return kind == Kind::Number; }
  bool IsString() const { return kind == Kind::String; }
  bool IsArray() const { return kind == Kind::Array; }
  bool IsObject() const { return kind == Kind::Object; }

  bool AsBool() const { return boolean; }
  double AsNumber() const { return number; }
  const std::string& AsString() const { return text; }
  const std::vector<Value>& Items() const { return items; }
  const std::vector<Member>& Members() const { return members; }
  std::vector<Value>& MutableItems() { return items; }
  std::vector<Member>& MutableMembers() { return members; }

  // Member look-up; null when absent or when this is not an object.
  const Value* Find(std::string_view key) const;
  // The member's string, or `fallback` when absent or not a string.
  std::string GetString(std::string_view key, std::string_view fallback = "") const;
  // Sets or replaces a member (this becomes an object if it was null).
  void Set(std::string key, Value value);

  static std::string_view KindName(Kind kind);

 private:
  Kind kind = Kind::Null;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<Value> items;
  std::vector<Member> members;
};

// Arrays and objects nest at most this deep in one document. Level data needs a few dozen levels
// (objects with children, components, fields, curves); the bound keeps every recursive walk of a
// `Value` (copying, destroying, writing, building objects from it) far from the end of the stack.
inline constexpr int kMaxJsonDepth = 256;

// Parses JSON text; on failure returns false and writes what went wrong and where: "line L,
// column C: ..." for a syntax error, "/json/path: ..." for a document nested deeper than
// kMaxJsonDepth (refused as soon as the parser reaches that depth).
bool ParseJson(std::string_view text, Value& out, std::string& error);
std::string ToJson(const Value& value, bool pretty = false);

}  // namespace kelto
