#pragma once
// The one writer behind every record writer. A record is emitted once, as a
// sequence of calls; the emitter decides where it goes:
//
// - Tree mode (default constructor) builds a JsonValue. Objects sort their
//   members by key bytes whatever the call order, and a 32-bit float is
//   widened exactly to a double (0.1f becomes 0.10000000149011612). This is
//   what files store.
// - Stream mode (constructed with a sink) writes compact text in call order,
//   a 32-bit float in its own shortest form (0.1f becomes 0.1), through a
//   small buffer into the sink, never holding the whole text. This is what
//   the project hash reads.
//
// Both modes write a non-finite float as null. Calls must be balanced and,
// inside an object, every value must follow a key().
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "rulka/format/json.hpp"

namespace rulka::format {

// Takes the next chunk of text; returns false on failure, after which the
// emitter writes nothing more.
using JsonTextSink = std::function<bool(std::string_view)>;

class JsonEmitter {
 public:
  JsonEmitter() = default;
  explicit JsonEmitter(JsonTextSink sink) : sink_(std::move(sink)), streaming_(true) { buffer_.reserve(kFlushSize); }
  JsonEmitter(const JsonEmitter&) = delete;
  JsonEmitter& operator=(const JsonEmitter&) = delete;

  bool streaming() const { return streaming_; }

  void begin_object();
  void key(std::string_view name);
  void end_object();
  void begin_array();
  void end_array();

  void null_value();
  void bool_value(bool value);
  void u64_value(std::uint64_t value);
  void i64_value(std::int64_t value);
  void f32_value(float value);
  void f64_value(double value);
  void string_value(std::string_view value);
  // A free value held as a tree (its objects print in key order).
  void json_value(const JsonValue& value);

  // Tree mode: the finished value (null when nothing was emitted).
  JsonValue take_value();
  // Stream mode: flushes; false when the sink failed at any point.
  bool finish();

 private:
  static constexpr std::size_t kFlushSize = 8192;

  struct Frame {
    JsonValue value;
    std::string key;
  };

  void place(JsonValue value);
  void text_separator();
  void flush_if_full();

  // tree mode
  std::vector<Frame> frames_;
  JsonValue root_;
  // stream mode
  JsonTextSink sink_;
  bool streaming_ = false;
  bool failed_ = false;
  bool after_key_ = false;
  std::vector<bool> first_in_level_;
  std::string buffer_;
};

// Runs `emit(JsonEmitter&)` in tree mode and returns the value it built.
template <class Emit>
JsonValue build_json_value(Emit&& emit) {
  JsonEmitter emitter;
  emit(emitter);
  return emitter.take_value();
}

}  // namespace rulka::format
