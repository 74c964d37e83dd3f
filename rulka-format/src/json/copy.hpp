#pragma once
// Re-writing JSON text through an emitter without a value tree: what
// print_json(parse_json(text)) gives, for a stored-text emitter (members in
// key order, a key given twice keeping its last value, numbers printed the
// way the printer prints what the reader read).
#include <expected>

#include "rulka/format/json/emitter.hpp"
#include "rulka/format/json/reader.hpp"

namespace rulka::format {

// The value at the reader's place into `out`; the reader stands after it.
std::expected<void, JsonError> copy_json_value(JsonReader& in, JsonEmitter& out);

}  // namespace rulka::format
