#pragma once
// The one writer behind every record writer. A record is emitted once, as a
// sequence of calls; the emitter decides where it goes:
//
// - Tree mode (default constructor) builds a JsonValue. Objects sort their
//   members by key bytes whatever the call order, and a 32-bit float is
//   widened exactly to a double (0.1f becomes 0.10000000149011612).
// - Stored-text mode (constructed with an output string) appends the compact
//   text of that same tree: members sorted by key bytes (a key given twice
//   keeps its last value), floats widened, and text that is not UTF-8
//   repaired (each maximal invalid sequence becomes U+FFFD), without making
//   the tree. This is what files store. Members that arrive in key order
//   cost nothing extra; an object whose members arrive out of order is
//   rearranged in place when it closes, moving its largest member once.
// - Hash-text mode (constructed with a sink) writes compact text in call
//   order, a 32-bit float in its own shortest form (0.1f becomes 0.1),
//   through a small buffer into the sink, never holding the whole text. This
//   is what the project hash reads.
// - Streamed stored text (constructed with a sink and TextForm::Stored) is
//   the stored text handed to the sink as it becomes final: what an object
//   that may still be rearranged holds stays buffered until it closes. An
//   object whose writer calls keys_in_order() is never rearranged, so its
//   members go out as they are written; a key out of order there fails the
//   emitter (finish() returns false).
//
// Every mode writes a non-finite float as null; the stored form's record
// writers put a fallback in its place first (stored_form()). Calls must be
// balanced and, inside an object, every value must follow a key().
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "rulka/base/uuid.hpp"
#include "rulka/format/json/json.hpp"

namespace rulka::format {

// Takes the next chunk of text; returns false on failure, after which the
// emitter writes nothing more.
using JsonTextSink = std::function<bool(std::string_view)>;

enum class TextForm : std::uint8_t { Hash, Stored };

class JsonEmitter {
 public:
  JsonEmitter() = default;
  explicit JsonEmitter(std::string& stored_text) : mode_(Mode::StoredText), out_(&stored_text) {}
  explicit JsonEmitter(JsonTextSink sink, TextForm form = TextForm::Hash)
      : mode_(form == TextForm::Hash ? Mode::HashText : Mode::StoredText), streamed_(true), sink_(std::move(sink)) {
    buffer_.reserve(kFlushSize + 256);
    out_ = &buffer_;
  }
  JsonEmitter(const JsonEmitter&) = delete;
  JsonEmitter& operator=(const JsonEmitter&) = delete;

  // What a file stores (tree or stored text), as opposed to the hash text,
  // which keeps every value exactly as the document holds it.
  bool stored_form() const { return mode_ != Mode::HashText; }
  // Whether text is written (stored or hash text) rather than a tree built.
  bool is_text() const { return mode_ != Mode::Tree; }

  void begin_object();
  // The writer of the innermost open object gives its keys in ascending
  // byte order, each once (see streamed stored text).
  void keys_in_order();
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
  // An id as a string: lower-case hyphenated, or upper case.
  void uuid_value(const Uuid& id, bool upper_case = false);
  // A free value held as a tree (its objects print in key order).
  void json_value(const JsonValue& value);
  // Text modes only: one value already written as compact text that needs
  // no repair, for record writers that lay out many small records at once.
  void raw_value(std::string_view compact_text);
  // Text modes: several such values, comma-separated, as the next elements
  // of the open array. In streamed hash text it goes straight to the sink.
  void raw_run(std::string_view compact_values);
  // Text modes: the same, written in place by `write`, given room for
  // `bound` characters and returning the end of what it wrote: a record
  // writer's values then go straight into the emitter's text, not through
  // a copy of their own.
  template <class Write>
  void raw_run_written(std::size_t bound, Write&& write) {
    separate();
    const std::size_t start = out_->size();
    out_->resize(start + bound);
    const char* const end = write(out_->data() + start);
    out_->resize(static_cast<std::size_t>(end - out_->data()));
    flush_if_full();
  }
  // Text modes: one value already compact text that needs no repair, handed
  // over in order by `write(append)` calling append(piece) for each piece:
  // a long value then goes out as it is made, never held whole.
  template <class Write>
  void raw_value_in_pieces(Write&& write) {
    separate();
    write([this](std::string_view piece) {
      out_->append(piece);
      flush_if_full();
    });
  }
  // Streamed hash text: the separator before values that reach the sink
  // past the emitter goes out, after everything buffered; the caller then
  // hands the sink those values (at least one) itself.
  void open_run();

  // Text modes: the offset in the whole text where the next byte goes (in
  // streamed text, what went to the sink counted). It is final only while
  // no open object may still be rearranged (each called keys_in_order()).
  std::uint64_t text_offset() const { return flushed_ + out_->size(); }

  // Tree mode: the finished value (null when nothing was emitted).
  JsonValue take_value();
  // Sink modes: flushes; false when the sink failed at any point, or a
  // promised key order was broken.
  bool finish();

 private:
  enum class Mode : std::uint8_t { Tree, StoredText, HashText };
  static constexpr std::size_t kFlushSize = 8192;

  struct Frame {
    JsonValue value;
    std::string key;
  };

  // A member of an object being written as stored text: its key (repaired),
  // the key as given when the repair changed it, and where its text starts
  // (the key's opening quote).
  struct Member {
    std::string key;
    std::string given;
    std::size_t start = 0;
  };
  // An open array or object of the text modes.
  struct Level {
    bool object = false;
    bool first = true;
    bool in_order = true;         // stored text: every key so far above the one before
    bool promised = false;        // keys_in_order() was called
    std::vector<Member> members;  // stored text objects only; kept for reuse
    std::size_t member_count = 0;
  };

  void place(JsonValue value);
  // Text modes: the separator before a value (nothing after a key).
  void separate() {
    if (after_key_) {
      after_key_ = false;
      return;
    }
    if (depth_ == 0) return;
    Level& level = levels_[depth_ - 1];
    if (!level.first) out_->push_back(',');
    level.first = false;
  }
  void flush_if_full() {
    if (streamed_ && buffer_.size() >= flush_at_) flush();
  }
  // Hands the sink what is final: all of it in hash text, in stored text all
  // before the first member of the outermost open object that may still be
  // rearranged.
  void flush();
  void open_level(bool object, char bracket);
  void append_text(std::string_view text);
  // Puts the members of the innermost object in key order.
  void sort_members(Level& level);

  Mode mode_ = Mode::Tree;
  // tree mode
  std::vector<Frame> frames_;
  JsonValue root_;
  // text modes
  std::string* out_ = nullptr;
  std::vector<Level> levels_;  // levels_[0, depth_) are open
  std::size_t depth_ = 0;
  bool after_key_ = false;
  std::string scratch_;
  // sink modes
  bool streamed_ = false;
  std::size_t flushed_ = 0;  // stored text already handed to the sink
  std::size_t flush_at_ = kFlushSize;
  JsonTextSink sink_;
  bool failed_ = false;
  std::string buffer_;
};

// Runs `emit(JsonEmitter&)` in tree mode and returns the value it built.
template <class Emit>
JsonValue build_json_value(Emit&& emit) {
  JsonEmitter emitter;
  emit(emitter);
  return emitter.take_value();
}

// Runs `emit(JsonEmitter&)` in stored-text mode and returns the text:
// print_json of the value build_json_value would give, with invalid UTF-8
// repaired.
template <class Emit>
std::string build_stored_text(Emit&& emit) {
  std::string text;
  JsonEmitter emitter(text);
  emit(emitter);
  return text;
}

}  // namespace rulka::format
