#pragma once
// A pull reader over JSON text: records are read straight from the text,
// without a value tree. Every error carries the line and column where the
// read stopped. Nesting deeper than kMaxJsonDepth is refused.
//
// Usage, an object:
//   if (auto r = reader.begin_object("struct Foo"); !r) return error;
//   while (true) {
//     auto key = reader.next_key();          // nullopt after the closing '}'
//     ...
//   }
// An array: begin_array(), then next_element() before each element.
#include <bitset>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "rulka/format/json/json.hpp"
#include "rulka/format/schema/paint_grid.hpp"

namespace rulka::format {

// What a read of stored records changed or passed over of what the text
// says, for the loader to tell: a key the record does not know (skipped with
// its value; KeptKey where a save keeps the member as it stands), or a value
// brought into range or replaced by a default. One entry per record type and
// key, with the number of times it happened.
struct ReadNote {
  enum class Kind : std::uint8_t { SkippedKey, RepairedValue, KeptKey };
  Kind kind = Kind::SkippedKey;
  std::string record;  // the record's type text ("struct SceneObject")
  std::string key;     // the key skipped, or the field whose value was repaired
  std::size_t count = 0;
  friend bool operator==(const ReadNote&, const ReadNote&) = default;
};

// Distinct notes a read keeps; later kinds are only counted.
inline constexpr std::size_t kMostReadNotes = 32;
// Adds a note to `notes`: one more of its kind when that is there, else a
// new entry while there are fewer than kMostReadNotes; beyond, only
// `dropped` grows.
void add_read_note(std::vector<ReadNote>& notes, std::size_t& dropped, ReadNote::Kind kind, std::string_view record,
                   std::string_view key);

// A JSON number as written: a non-negative integer, a negative integer, or
// anything else (fraction, exponent, or an integer beyond 64 bits) as double.
using JsonNumber = std::variant<std::uint64_t, std::int64_t, double>;

class JsonReader {
 public:
  enum class Next : std::uint8_t { Null, Boolean, Number, String, Array, Object, End, Invalid };

  // The reader keeps a view: the text must outlive it.
  explicit JsonReader(std::string_view text) : text_(text) {}
  explicit JsonReader(const char* text) : text_(text) {}
  explicit JsonReader(std::string&&) = delete;
  JsonReader(const JsonReader&) = delete;
  JsonReader& operator=(const JsonReader&) = delete;

  // Skips whitespace and tells what the next value is, by its first byte.
  Next peek();

  // Consumes a null and returns true when the next value is null.
  std::expected<bool, JsonError> try_null();

  // Scalars. `expected` names what the caller wanted, for the invalid-type
  // error raised when another kind of value stands there.
  std::expected<bool, JsonError> read_bool(std::string_view expected = "a boolean");
  std::expected<std::string, JsonError> read_string(std::string_view expected = "a string");
  // Like read_string, without a copy when the string has no escapes. The view
  // lives until the next read.
  std::expected<std::string_view, JsonError> read_string_view(std::string_view expected = "a string");
  std::expected<JsonNumber, JsonError> read_number(std::string_view expected);

  // Any value, into a tree (objects ordered by key; a repeated key keeps its
  // last value), or skipped.
  std::expected<JsonValue, JsonError> read_value();
  std::expected<void, JsonError> skip_value();

  // Objects: begin_object, then next_key until it gives nullopt (it consumes
  // the '}'). After a key, exactly one value must be read or skipped. The key
  // view lives until the next read.
  std::expected<void, JsonError> begin_object(std::string_view expected);
  std::expected<std::optional<std::string_view>, JsonError> next_key();

  // Arrays: begin_array, then next_element before each element; false means
  // the ']' was consumed.
  std::expected<void, JsonError> begin_array(std::string_view expected);
  std::expected<bool, JsonError> next_element();

  // After the top-level value: only whitespace may follow.
  std::expected<void, JsonError> finish();

  // Errors at the reader's current place (after whitespace).
  JsonError error(std::string message);
  JsonError error_at(std::size_t offset, std::string message) const;
  // "invalid type: <what stands here>, expected <expected>"; consumes the value.
  JsonError invalid_type_here(std::string_view expected);

  std::size_t offset() const { return pos_; }

  // For a reader with a fast path for one exact form of a value: the text
  // from the current place on, and a way past a value read there in full.
  // Only a value that the reads above would accept, with the same result,
  // may be passed this way; `nesting_room` is how many more arrays and
  // objects may open.
  std::string_view unread() const { return text_.substr(pos_); }
  void pass(std::size_t length) { pos_ += length; }
  std::size_t nesting_room() const { return kMaxJsonDepth - depth_; }

  // Paint cells that grid normalisation may append beyond those the text
  // lists, shared by all grids of this document.
  PaintCellBudget& paint_cell_budget() { return paint_cell_budget_; }

  // Notes of the records read so far. At most kMostReadNotes distinct
  // entries are kept; later kinds of note only add to `notes_dropped`.
  static constexpr std::size_t kMostReadNotes = format::kMostReadNotes;
  void note(ReadNote::Kind kind, std::string_view record, std::string_view key) {
    add_read_note(notes_, notes_dropped_, kind, record, key);
  }
  const std::vector<ReadNote>& notes() const { return notes_; }
  std::size_t notes_dropped() const { return notes_dropped_; }

 private:
  void skip_whitespace();
  std::expected<void, JsonError> expect_literal(std::string_view literal);
  std::expected<std::string_view, JsonError> scan_string();
  // Without `convert`, only checks the number (its value is then 0).
  std::expected<JsonNumber, JsonError> scan_number(bool convert = true);
  std::expected<void, JsonError> enter();
  std::expected<JsonValue, JsonError> read_value_at_depth();

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t depth_ = 0;
  std::bitset<kMaxJsonDepth + 1> first_member_;  // per open level: nothing read yet
  std::string scratch_;
  PaintCellBudget paint_cell_budget_;
  std::vector<ReadNote> notes_;
  std::size_t notes_dropped_ = 0;
};

// Short description of a value for invalid-type errors: "null",
// "boolean `true`", "integer `5`", "floating point `2.0`", "string \"x\"",
// "sequence", "map".
std::string describe_json_number(const JsonNumber& number);
std::string describe_json_string(std::string_view text);

}  // namespace rulka::format
