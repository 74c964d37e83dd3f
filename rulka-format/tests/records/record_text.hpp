#pragma once
// Reading a whole text with one record reader, and writing records as the
// file and the hash would.
#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include "rulka/base/uuid.hpp"
#include "rulka/format/json/emitter.hpp"
#include "rulka/format/json/json.hpp"
#include "rulka/format/json/reader.hpp"

namespace rulka::format::testing {

// The record at the start of `text`; nothing but white space may follow.
template <class Read>
auto read_all(std::string_view text, Read&& read) -> decltype(read(std::declval<JsonReader&>())) {
  JsonReader reader(text);
  auto value = read(reader);
  if (!value) return value;
  if (auto end = reader.finish(); !end) return std::unexpected(end.error());
  return value;
}

// The stored (file) text: a sorted tree, printed compactly.
template <class Emit>
std::string file_text(Emit&& emit) {
  return print_json(build_json_value(emit));
}

// The streamed (hash) text: declaration order, shortest 32-bit floats.
template <class Emit>
std::string stream_text(Emit&& emit) {
  std::string text;
  JsonEmitter out([&](std::string_view chunk) {
    text.append(chunk);
    return true;
  });
  emit(out);
  out.finish();
  return text;
}

inline Uuid id(std::string_view text) { return *parse_uuid(text); }

// A fixed id from a small number: 00000000-0000-4000-8000-0000000000NN.
inline Uuid nid(unsigned n) {
  Uuid value{};
  value.bytes[6] = 0x40;
  value.bytes[8] = 0x80;
  value.bytes[14] = static_cast<std::uint8_t>(n >> 8);
  value.bytes[15] = static_cast<std::uint8_t>(n);
  return value;
}

}  // namespace rulka::format::testing
