#include <charconv>
#include <cmath>

#include "rulka/format/json_emitter.hpp"

namespace rulka::format {

void JsonEmitter::text_separator() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (first_in_level_.empty()) return;
  if (!first_in_level_.back()) buffer_.push_back(',');
  first_in_level_.back() = false;
}

void JsonEmitter::flush_if_full() {
  if (buffer_.size() < kFlushSize) return;
  if (!failed_ && !sink_(buffer_)) failed_ = true;
  buffer_.clear();
}

void JsonEmitter::place(JsonValue value) {
  if (frames_.empty()) {
    root_ = std::move(value);
    return;
  }
  Frame& top = frames_.back();
  if (auto* array = std::get_if<JsonArray>(&top.value.value)) {
    array->push_back(std::move(value));
  } else {
    std::get<JsonObject>(top.value.value).insert_or_assign(std::move(top.key), std::move(value));
    top.key.clear();
  }
}

void JsonEmitter::begin_object() {
  if (streaming_) {
    text_separator();
    buffer_.push_back('{');
    first_in_level_.push_back(true);
    return;
  }
  frames_.emplace_back().value.value.emplace<JsonObject>();
}

void JsonEmitter::key(std::string_view name) {
  if (streaming_) {
    text_separator();
    append_json_string(buffer_, name);
    buffer_.push_back(':');
    after_key_ = true;
    flush_if_full();
    return;
  }
  frames_.back().key.assign(name);
}

void JsonEmitter::end_object() {
  if (streaming_) {
    buffer_.push_back('}');
    first_in_level_.pop_back();
    flush_if_full();
    return;
  }
  JsonValue value = std::move(frames_.back().value);
  frames_.pop_back();
  place(std::move(value));
}

void JsonEmitter::begin_array() {
  if (streaming_) {
    text_separator();
    buffer_.push_back('[');
    first_in_level_.push_back(true);
    return;
  }
  frames_.emplace_back().value.value.emplace<JsonArray>();
}

void JsonEmitter::end_array() {
  if (streaming_) {
    buffer_.push_back(']');
    first_in_level_.pop_back();
    flush_if_full();
    return;
  }
  JsonValue value = std::move(frames_.back().value);
  frames_.pop_back();
  place(std::move(value));
}

void JsonEmitter::null_value() {
  if (!streaming_) return place(JsonValue(nullptr));
  text_separator();
  buffer_.append("null");
  flush_if_full();
}

void JsonEmitter::bool_value(bool value) {
  if (!streaming_) return place(JsonValue(value));
  text_separator();
  buffer_.append(value ? "true" : "false");
  flush_if_full();
}

void JsonEmitter::u64_value(std::uint64_t value) {
  if (!streaming_) return place(JsonValue(value));
  text_separator();
  char digits[24];
  buffer_.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
  flush_if_full();
}

void JsonEmitter::i64_value(std::int64_t value) {
  if (!streaming_) {
    // The tree keeps non-negative integers in their unsigned kind, as a
    // parsed text would.
    if (value >= 0) return place(JsonValue(static_cast<std::uint64_t>(value)));
    return place(JsonValue(value));
  }
  text_separator();
  char digits[24];
  buffer_.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
  flush_if_full();
}

void JsonEmitter::f32_value(float value) {
  if (!streaming_) {
    if (!std::isfinite(value)) return place(JsonValue(nullptr));
    return place(JsonValue(static_cast<double>(value)));
  }
  text_separator();
  append_json_f32(buffer_, value);
  flush_if_full();
}

void JsonEmitter::f64_value(double value) {
  if (!streaming_) {
    if (!std::isfinite(value)) return place(JsonValue(nullptr));
    return place(JsonValue(value));
  }
  text_separator();
  append_json_f64(buffer_, value);
  flush_if_full();
}

void JsonEmitter::string_value(std::string_view value) {
  if (!streaming_) return place(JsonValue(std::string(value)));
  text_separator();
  append_json_string(buffer_, value);
  flush_if_full();
}

void JsonEmitter::json_value(const JsonValue& value) {
  if (!streaming_) return place(value);
  text_separator();
  append_json(buffer_, value);
  flush_if_full();
}

JsonValue JsonEmitter::take_value() { return std::move(root_); }

bool JsonEmitter::finish() {
  if (!buffer_.empty() && !failed_ && !sink_(buffer_)) failed_ = true;
  buffer_.clear();
  return !failed_;
}

}  // namespace rulka::format
