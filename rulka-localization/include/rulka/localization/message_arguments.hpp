#pragma once

// Named arguments of one formatting call.

#include <concepts>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace rulka {

// A text or a number (64-bit float). Numbers print as the shortest decimal
// text that reads back to the same value, without grouping and without a
// fractional part when integral (4 prints "4", 1000 prints "1000").
struct MessageValue {
  std::variant<std::string, double> value;

  MessageValue(std::string text) : value(std::move(text)) {}
  MessageValue(std::string_view text) : value(std::string(text)) {}
  MessageValue(const char* text) : value(std::string(text)) {}
  MessageValue(double number) : value(number) {}
  template <std::integral T>
  requires(!std::same_as<T, bool>) MessageValue(T number) : value(static_cast<double>(number)) {}

  bool is_number() const { return std::holds_alternative<double>(value); }
  double number() const { return std::get<double>(value); }
  const std::string& text() const { return std::get<std::string>(value); }
};

// Pairs of (name, value), kept ordered by name; setting a name that is
// already present replaces its value.
class MessageArguments {
 public:
  using Pair = std::pair<std::string, MessageValue>;

  MessageArguments() = default;
  MessageArguments(std::initializer_list<Pair> pairs) {
    for (const Pair& pair : pairs) set(pair.first, pair.second);
  }

  void set(std::string name, MessageValue value);
  // The value of `name`, or null.
  const MessageValue* find(std::string_view name) const;

  std::size_t size() const { return pairs_.size(); }
  bool empty() const { return pairs_.empty(); }
  std::vector<Pair>::const_iterator begin() const { return pairs_.begin(); }
  std::vector<Pair>::const_iterator end() const { return pairs_.end(); }

 private:
  std::vector<Pair> pairs_;
};

}  // namespace rulka
