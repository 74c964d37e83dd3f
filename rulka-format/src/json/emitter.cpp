/*
 * Turns a stream of begin, key, value and end calls into a JsonValue tree, JSON text with sorted
 * object keys, or JSON text with keys in the order given, as mode_ says. In tree mode, open
 * containers wait on frames_ and place hands each finished value to its parent. In the text modes,
 * values are appended to out_ while levels_ tracks the open containers. Streamed output leaves
 * through flush, so member positions count from the start of the whole output, and failed_ keeps
 * any failure until finish reports it.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <numeric>

#include "json/number_text.hpp"
#include "rulka/format/json/emitter.hpp"
#include "text/text_repair.hpp"
#include "text/utf8.hpp"

namespace rulka::format {
namespace {

void append_uuid(std::string& out, const Uuid& id, bool upper_case) {
  char text[kQuotedUuidChars];
  out.append(text, write_quoted_uuid(text, id, upper_case));
}

// A key that needs no escaping and is short (every key the record writers
// give): its text is the bytes between two quotes.
constexpr std::size_t kPlainKeyMax = 48;

// Accepts only ASCII from 0x20 up, without quote or backslash, so a key that passes is also valid
// UTF-8. An empty name passes.
bool is_plain_key(std::string_view name) {
  if (name.size() > kPlainKeyMax) return false;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x80 || c == '"' || c == '\\') return false;
  }
  return true;
}

// Appends [","] '"' name '":' in one step.
void append_plain_key(std::string& out, std::string_view name, bool comma) {
  // The four extra bytes are the comma, two quotes and the colon. The name must have passed
  // is_plain_key, whose length limit makes it fit.
  char text[kPlainKeyMax + 4];
  std::size_t at = 0;
  if (comma) text[at++] = ',';
  text[at++] = '"';
  std::memcpy(text + at, name.data(), name.size());
  at += name.size();
  text[at++] = '"';
  text[at++] = ':';
  out.append(text, at);
}

bool tree_is_valid_utf8(const JsonValue& value) {
  if (const auto* text = std::get_if<std::string>(&value.value)) return is_valid_utf8(*text);
  if (const auto* array = std::get_if<JsonArray>(&value.value)) {
    return std::all_of(array->begin(), array->end(), tree_is_valid_utf8);
  }
  if (const auto* object = std::get_if<JsonObject>(&value.value)) {
    return std::all_of(object->begin(), object->end(), [](const auto& member) {
      return is_valid_utf8(member.first) && tree_is_valid_utf8(member.second);
    });
  }
  return true;
}

}  // namespace

// Gives a finished value to the innermost open container, or makes it the root when none is open.
// In an object a repeated key replaces the earlier value.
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

// Sends the part of the buffer that can no longer change. In stored text an object without the
// key-order promise may still be sorted at its end, so everything from the first member of the
// outermost such object stays. With flushed_ at 100, 50 bytes buffered and that member starting at
// 120, 20 bytes go out and 30 wait.
void JsonEmitter::flush() {
  std::size_t final_bytes = buffer_.size();
  if (mode_ == Mode::StoredText) {
    for (std::size_t i = 0; i < depth_; ++i) {
      const Level& level = levels_[i];
      if (level.object && !level.promised && level.member_count > 0) {
        final_bytes = level.members[0].start - flushed_;
        break;
      }
    }
  }
  if (final_bytes > 0 && !failed_ && !sink_(std::string_view(buffer_).substr(0, final_bytes))) failed_ = true;
  buffer_.erase(0, final_bytes);
  flushed_ += final_bytes;
  // What is held waits for the next flush size more.
  flush_at_ = buffer_.size() + kFlushSize;
}

// Applies to the innermost open object and lets flush send its members before it ends. key() turns
// a broken promise into a failure.
void JsonEmitter::keys_in_order() {
  if (mode_ != Mode::Tree && depth_ > 0) levels_[depth_ - 1].promised = true;
}

void JsonEmitter::open_level(bool object, char bracket) {
  separate();
  out_->push_back(bracket);
  // Levels and their members are reused without being cleared, so only entries below member_count
  // mean anything.
  if (depth_ == levels_.size()) levels_.emplace_back();
  Level& level = levels_[depth_++];
  level.object = object;
  level.first = true;
  level.in_order = true;
  level.promised = false;
  level.member_count = 0;
}

void JsonEmitter::append_text(std::string_view text) {
  if (mode_ == Mode::StoredText && !is_valid_utf8(text)) {
    append_json_string(*out_, utf8_with_replacements(text));
  } else {
    append_json_string(*out_, text);
  }
}

void JsonEmitter::begin_object() {
  if (mode_ == Mode::Tree) {
    frames_.emplace_back().value.value.emplace<JsonObject>();
    return;
  }
  open_level(true, '{');
}

void JsonEmitter::key(std::string_view name) {
  if (mode_ == Mode::Tree) {
    frames_.back().key.assign(name);
    return;
  }
  Level& level = levels_[depth_ - 1];
  const bool comma = !level.first;
  level.first = false;
  after_key_ = true;
  if (mode_ == Mode::HashText) {
    if (is_plain_key(name)) return append_plain_key(*out_, name, comma);
    if (comma) out_->push_back(',');
    append_json_string(*out_, name);
    out_->push_back(':');
    return;
  }
  if (level.member_count == level.members.size()) level.members.emplace_back();
  Member& member = level.members[level.member_count];
  // given holds the original bytes of a repaired key, so that sort_members can order keys that
  // repair to the same text. Empty means the key is unchanged, which is unambiguous because an
  // empty name is valid UTF-8.
  if (is_valid_utf8(name)) {
    member.key.assign(name);
    member.given.clear();
  } else {
    member.key = utf8_with_replacements(name);
    member.given.assign(name);
    level.in_order = false;
  }
  if (comma) out_->push_back(',');
  // Taken after the comma, so it is the place of the key's opening quote, and it stays true across
  // flushes.
  member.start = flushed_ + out_->size();
  // The comparison is strict, so a repeated key also counts as out of order and the sort gets to
  // remove it.
  if (level.member_count > 0 && !(level.members[level.member_count - 1].key < member.key)) level.in_order = false;
  // Its earlier members may be in the sink already.
  if (level.promised && !level.in_order) failed_ = true;
  ++level.member_count;
  if (is_plain_key(member.key)) {
    append_plain_key(*out_, member.key, false);
  } else {
    append_json_string(*out_, member.key);
    out_->push_back(':');
  }
}

void JsonEmitter::end_object() {
  if (mode_ == Mode::Tree) {
    // Taken off the stack before place runs, so that place finds the parent on top.
    JsonValue value = std::move(frames_.back().value);
    frames_.pop_back();
    place(std::move(value));
    return;
  }
  Level& level = levels_[--depth_];
  // Sorting comes before the brace because the last member is taken to reach the end of the
  // output. in_order turns false only in key(), so members[0] exists here. If the first member has
  // already been flushed, the object was promised in order and key() has set failed_.
  if (mode_ == Mode::StoredText && !level.in_order && level.members[0].start >= flushed_) sort_members(level);
  out_->push_back('}');
  flush_if_full();
}

// The members' texts sit back to back, separated by commas, from the first
// member's start to the end of the output. They are written again in key
// order, a key given twice keeping its last value, as the tree would: there
// a repeated key replaces the value, and keys that only repair to the same
// text meet in the repair, which walks them in the order of the keys as
// given. The largest member moves once, the others go through a scratch
// copy.
void JsonEmitter::sort_members(Level& level) {
  std::string& out = *out_;
  const std::size_t count = level.member_count;
  // Where each member starts in `out`.
  auto start_of = [&](std::size_t i) { return level.members[i].start - flushed_; };
  const std::size_t region = start_of(0);
  // The next start less one leaves out the comma between them.
  auto end_of = [&](std::size_t i) { return i + 1 < count ? start_of(i + 1) - 1 : out.size(); };

  std::vector<std::size_t> order(count);
  std::iota(order.begin(), order.end(), std::size_t{0});
  auto given = [&](std::size_t i) -> const std::string& {
    return level.members[i].given.empty() ? level.members[i].key : level.members[i].given;
  };
  // Equal keys end up side by side, ordered by their given bytes and then by arrival, since the
  // sort is stable. The loop below keeps the last of each group.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const Member& x = level.members[a];
    const Member& y = level.members[b];
    if (x.key != y.key) return x.key < y.key;
    return given(a) < given(b);
  });
  std::vector<std::size_t> kept;
  kept.reserve(count);
  for (std::size_t k = 0; k < count; ++k) {
    if (k + 1 < count && level.members[order[k]].key == level.members[order[k + 1]].key) continue;
    kept.push_back(order[k]);
  }

  std::size_t largest = 0;
  for (std::size_t k = 1; k < kept.size(); ++k) {
    const std::size_t i = kept[k];
    if (end_of(i) - start_of(i) > end_of(kept[largest]) - start_of(kept[largest])) largest = k;
  }
  // Copies all kept members but the largest aside and finds where the largest will start: after
  // the sizes and commas of those before it.
  scratch_.clear();
  std::size_t largest_at = region;
  for (std::size_t k = 0; k < kept.size(); ++k) {
    const std::size_t i = kept[k];
    const std::size_t size = end_of(i) - start_of(i);
    if (k == largest) continue;
    scratch_.append(out, start_of(i), size);
    if (k < largest) largest_at += size + 1;
  }
  const std::size_t big = kept[largest];
  const std::size_t big_size = end_of(big) - start_of(big);
  // In "b":1,"a":22 the largest member is "a":22, which moves from offset 6 of the region to 0,
  // and "b":1 comes back from scratch_ at offset 7. The copies are made first because this move
  // can overwrite the other members.
  std::memmove(out.data() + largest_at, out.data() + start_of(big), big_size);

  std::size_t at = region;
  std::size_t from = 0;
  for (std::size_t k = 0; k < kept.size(); ++k) {
    if (k > 0) out[at++] = ',';
    if (k == largest) {
      at += big_size;
      continue;
    }
    const std::size_t i = kept[k];
    const std::size_t size = end_of(i) - start_of(i);
    std::memcpy(out.data() + at, scratch_.data() + from, size);
    at += size;
    from += size;
  }
  // Dropped duplicates leave the region shorter. The starts recorded for enclosing objects lie
  // before it, so they still hold.
  out.resize(at);
}

void JsonEmitter::begin_array() {
  if (mode_ == Mode::Tree) {
    frames_.emplace_back().value.value.emplace<JsonArray>();
    return;
  }
  open_level(false, '[');
}

void JsonEmitter::end_array() {
  if (mode_ == Mode::Tree) {
    JsonValue value = std::move(frames_.back().value);
    frames_.pop_back();
    place(std::move(value));
    return;
  }
  --depth_;
  out_->push_back(']');
  flush_if_full();
}

void JsonEmitter::null_value() {
  if (mode_ == Mode::Tree) return place(JsonValue(nullptr));
  separate();
  out_->append("null");
  flush_if_full();
}

void JsonEmitter::bool_value(bool value) {
  if (mode_ == Mode::Tree) return place(JsonValue(value));
  separate();
  out_->append(value ? "true" : "false");
  flush_if_full();
}

void JsonEmitter::u64_value(std::uint64_t value) {
  if (mode_ == Mode::Tree) return place(JsonValue(value));
  separate();
  char digits[24];
  out_->append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
  flush_if_full();
}

void JsonEmitter::i64_value(std::int64_t value) {
  if (mode_ == Mode::Tree) {
    // The tree keeps non-negative integers in their unsigned kind, as a
    // parsed text would.
    if (value >= 0) return place(JsonValue(static_cast<std::uint64_t>(value)));
    return place(JsonValue(value));
  }
  separate();
  char digits[24];
  out_->append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
  flush_if_full();
}

// Stored text prints the value widened to double, hash text in the shortest form that identifies
// the float: 0.1f gives 0.10000000149011612 in the first and 0.1 in the second. A value that is
// not finite becomes null in all three modes.
void JsonEmitter::f32_value(float value) {
  switch (mode_) {
    case Mode::Tree:
      if (!std::isfinite(value)) return place(JsonValue(nullptr));
      return place(JsonValue(static_cast<double>(value)));
    case Mode::StoredText:
      separate();
      append_json_f64(*out_, static_cast<double>(value));
      flush_if_full();
      return;
    case Mode::HashText:
      separate();
      append_json_f32(*out_, value);
      flush_if_full();
      return;
  }
}

void JsonEmitter::f64_value(double value) {
  if (mode_ == Mode::Tree) {
    if (!std::isfinite(value)) return place(JsonValue(nullptr));
    return place(JsonValue(value));
  }
  separate();
  append_json_f64(*out_, value);
  flush_if_full();
}

void JsonEmitter::string_value(std::string_view value) {
  if (mode_ == Mode::Tree) return place(JsonValue(std::string(value)));
  separate();
  append_text(value);
  flush_if_full();
}

void JsonEmitter::uuid_value(const Uuid& id, bool upper_case) {
  if (mode_ == Mode::Tree) {
    std::string text;
    append_uuid(text, id, upper_case);
    return place(JsonValue(text.substr(1, 36)));
  }
  separate();
  append_uuid(*out_, id, upper_case);
  flush_if_full();
}

void JsonEmitter::json_value(const JsonValue& value) {
  if (mode_ == Mode::Tree) return place(value);
  separate();
  if (mode_ == Mode::StoredText && !tree_is_valid_utf8(value)) {
    JsonValue repaired = value;
    replace_invalid_utf8(repaired);
    append_json(*out_, repaired);
  } else {
    append_json(*out_, value);
  }
  flush_if_full();
}

// Appends the text without parsing, repair or key sorting, so it must be one complete JSON value
// in the form this mode writes. There is no tree branch.
void JsonEmitter::raw_value(std::string_view compact_text) {
  separate();
  out_->append(compact_text);
  flush_if_full();
}

// Takes values already joined by commas, so separate() runs once, ahead of the first. An empty run
// returns before that, or a separator could be left with no value after it.
void JsonEmitter::raw_run(std::string_view compact_values) {
  if (compact_values.empty()) return;
  separate();
  if (streamed_ && mode_ == Mode::HashText) {
    // Hash text holds nothing back: what is buffered goes first, then the run
    // without a copy.
    flush();
    if (!failed_ && !sink_(compact_values)) failed_ = true;
    flushed_ += compact_values.size();
    return;
  }
  out_->append(compact_values);
  flush_if_full();
}

void JsonEmitter::open_run() {
  separate();
  if (streamed_) flush();
}

JsonValue JsonEmitter::take_value() { return std::move(root_); }

// Once the containers are closed, flush has nothing to hold back and sends the rest. False means
// that the sink refused bytes or an object broke its key-order promise.
bool JsonEmitter::finish() {
  if (streamed_ && !buffer_.empty()) flush();
  return !failed_;
}

}  // namespace rulka::format
