#pragma once
// A free JSON value held as read: project metadata times and scene-extension
// payloads are kept exactly as a file gave them and written back unchanged.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace rulka {

struct JsonValue;
using JsonArray = std::vector<JsonValue>;
// Members ordered by key bytes, so a written object lists them in byte order.
using JsonObject = std::map<std::string, JsonValue, std::less<>>;

struct JsonValue {
  // Numbers keep their kind: a non-negative integer, a negative integer or a
  // 64-bit float.
  using Storage =
      std::variant<std::nullptr_t, bool, std::uint64_t, std::int64_t, double, std::string, JsonArray, JsonObject>;
  Storage value = nullptr;

  JsonValue() = default;
  JsonValue(std::nullptr_t) {}
  JsonValue(bool b) : value(b) {}
  JsonValue(std::uint64_t n) : value(n) {}
  JsonValue(std::int64_t n) : value(n) {}
  JsonValue(double d) : value(d) {}
  JsonValue(std::string s) : value(std::move(s)) {}
  JsonValue(const char* s) : value(std::string(s)) {}
  JsonValue(JsonArray a) : value(std::move(a)) {}
  JsonValue(JsonObject o) : value(std::move(o)) {}

  bool is_null() const { return std::holds_alternative<std::nullptr_t>(value); }

  friend bool operator==(const JsonValue&, const JsonValue&) = default;
};

}  // namespace rulka
