/*
 * Implements the JSON-like Value tree and its conversion from and to text. ParseJson feeds the
 * parser's events to TreeBuilder, which grows the tree in place and keeps a stack of the arrays
 * and objects still open. ToJson goes the other way by copying the tree into an ordered nlohmann
 * value and dumping that. Members live in a vector rather than a map, so they keep their written
 * order and lookups are linear.
 */
#include "platform/engine/value.h"

#include <nlohmann/json.hpp>

namespace kelto {

Value Value::Bool(bool b) {
  Value v;
  v.kind = Kind::Bool;
  v.boolean = b;
  return v;
}
Value Value::Number(double n) {
  Value v;
  v.kind = Kind::Number;
  v.number = n;
  return v;
}
Value Value::String(std::string s) {
  Value v;
  v.kind = Kind::String;
  v.text = std::move(s);
  return v;
}
Value Value::Array(std::vector<Value> items) {
  Value v;
  v.kind = Kind::Array;
  v.items = std::move(items);
  return v;
}
Value Value::Object(std::vector<Member> members) {
  Value v;
  v.kind = Kind::Object;
  v.members = std::move(members);
  return v;
}

// Gives null for a missing key and also for a value that is not an object, so callers may ask
// without testing the kind first. If a key occurs twice, the first one is returned.
const Value* Value::Find(std::string_view key) const {
  if (kind != Kind::Object) return nullptr;
  for (auto& [name, value] : members)
    if (name == key) return &value;
  return nullptr;
}

// The fallback covers a value of another kind as well as a missing key: a number under `key` is
// not converted to text.
std::string Value::GetString(std::string_view key, std::string_view fallback) const {
  const Value* v = Find(key);
  return v && v->IsString() ? v->text : std::string(fallback);
}

void Value::Set(std::string key, Value value) {
  // A default-constructed value becomes an object on its first Set. Setting an existing key
  // replaces the value in place, so member order does not change.
  if (kind == Kind::Null) kind = Kind::Object;
  for (auto& [name, existing] : members) {
    if (name == key) {
      existing = std::move(value);
      return;
    }
  }
  members.emplace_back(std::move(key), std::move(value));
}

// The names carry their article so that they fit straight into a sentence such as "found a
// number".
std::string_view Value::KindName(Kind kind) {
  switch (kind) {
    case Kind::Null: return "null";
    case Kind::Bool: return "a bool";
    case Kind::Number: return "a number";
    case Kind::String: return "a string";
    case Kind::Array: return "an array";
    case Kind::Object: return "an object";
  }
  return "?";
}

namespace {

// Builds our tree from the parser's events, keeping member order as written.
class TreeBuilder : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit TreeBuilder(Value& root) : root(root) {}

  bool null() override {
    Put(Value());
    return true;
  }
  bool boolean(bool b) override {
    Put(Value::Bool(b));
    return true;
  }
  bool number_integer(number_integer_t n) override {
    // Every number is kept as a double, so integers beyond 2^53 may be rounded: 9007199254740993
    // becomes 9007199254740992.
    Put(Value::Number(double(n)));
    return true;
  }
  bool number_unsigned(number_unsigned_t n) override {
    Put(Value::Number(double(n)));
    return true;
  }
  bool number_float(number_float_t n, const string_t&) override {
    Put(Value::Number(n));
    return true;
  }
  bool string(string_t& s) override {
    Put(Value::String(std::move(s)));
    return true;
  }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return Open(Value::Object()); }
  bool key(string_t& k) override {
    // Held until the value arrives, since the parser reports a key and its value as separate
    // events; Put then moves it into the new member.
    pendingKey = std::move(k);
    return true;
  }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override { return Open(Value::Array()); }
  bool end_array() override { return Close(); }
  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception& e) override {
    errorPosition = position;
    errorText = e.what();
    // Returning false stops the parser, and ParseJson builds its message from the two fields set
    // here.
    return false;
  }

  std::size_t errorPosition = 0;
  std::string errorText;
  std::string tooDeepAt;  // JSON path of the first value nested deeper than kMaxJsonDepth

 private:
  // Adds a value to the innermost open parent, or makes it the root, and returns where it now
  // lives. Appending can move a parent's earlier children in memory, but those are closed by then,
  // so no pointer on the stack is left dangling.
  Value* Put(Value v) {
    if (stack.empty()) {
      root = std::move(v);
      return &root;
    }
    Value* parent = stack.back();
    if (parent->IsArray()) {
      parent->MutableItems().push_back(std::move(v));
      return &parent->MutableItems().back();
    }
    parent->MutableMembers().emplace_back(std::move(pendingKey), std::move(v));
    return &parent->MutableMembers().back().second;
  }
  bool Open(Value v) {
    // Limits how deep the tree can get, and with it the recursion of code that walks it, such as
    // ToNlohmann. The path is taken before the value is added.
    if (stack.size() >= std::size_t(kMaxJsonDepth)) {
      tooDeepAt = PathOfNext();
      return false;
    }
    stack.push_back(Put(std::move(v)));
    return true;
  }
  // The path of the value about to be added: the last member or item of every open parent,
  // then the next place in the innermost one.
  std::string PathOfNext() const {
    std::string path;
    for (std::size_t i = 0; i < stack.size(); ++i) {
      const Value& parent = *stack[i];
      bool last = i + 1 == stack.size();
      path += '/';
      if (parent.IsArray())
        path += std::to_string(parent.Items().size() - (last ? 0 : 1));
      else
        path += last ? pendingKey : parent.Members().back().first;
    }
    return path;
  }
  bool Close() {
    stack.pop_back();
    return true;
  }

  Value& root;
  std::vector<Value*> stack;
  std::string pendingKey;
};

}  // namespace

bool ParseJson(std::string_view text, Value& out, std::string& error) {
  // The builder writes straight into `out`, so it starts out null; after a failure it is reset
  // again to drop the half-built tree.
  out = Value();
  TreeBuilder builder(out);
  bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder);
  if (ok) return true;
  out = Value();
  // Tested first, because a stop for depth does not go through parse_error and leaves
  // errorPosition at 0.
  if (!builder.tooDeepAt.empty()) {
    error = builder.tooDeepAt + ": nested more than " + std::to_string(kMaxJsonDepth) +
            " arrays and objects deep";
    return false;
  }
  // Turn the byte offset into a line and column a level author can find.
  std::size_t line = 1, column = 1;
  for (std::size_t i = 0; i + 1 < builder.errorPosition && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  error = "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " +
          builder.errorText;
  return false;
}

namespace {
// Uses ordered_json because the plain json type would sort the members by key.
nlohmann::ordered_json ToNlohmann(const Value& v) {
  switch (v.GetKind()) {
    case Value::Kind::Null: return nullptr;
    case Value::Kind::Bool: return v.AsBool();
    // Passed on as a double, so a whole number is written with a fraction: 3 comes out as 3.0.
    case Value::Kind::Number: return v.AsNumber();
    case Value::Kind::String: return v.AsString();
    case Value::Kind::Array: {
      auto a = nlohmann::ordered_json::array();
      for (auto& item : v.Items()) a.push_back(ToNlohmann(item));
      return a;
    }
    case Value::Kind::Object: {
      auto o = nlohmann::ordered_json::object();
      for (auto& [k, item] : v.Members()) o[k] = ToNlohmann(item);
      return o;
    }
  }
  return nullptr;
}
}  // namespace

std::string ToJson(const Value& value, bool pretty) {
  // An indent of 2 puts members and items on lines of their own; -1 writes everything on one line.
  return ToNlohmann(value).dump(pretty ? 2 : -1);
}

}  // namespace kelto
