#include "package/manifest_outline.hpp"

#include <algorithm>
#include <array>

#include "json/copy.hpp"
#include "rulka/format/json/reader.hpp"

namespace rulka::format {
namespace {

struct LevelKey {
  ManifestLevel parent;
  std::string_view key;
  ManifestLevel child;
};
constexpr std::array<LevelKey, 5> kLevelKeys{{
    {ManifestLevel::Root, "model", ManifestLevel::Model},
    {ManifestLevel::Model, "state", ManifestLevel::State},
    {ManifestLevel::State, "metadata", ManifestLevel::Metadata},
    {ManifestLevel::State, "scene", ManifestLevel::Scene},
    {ManifestLevel::Scene, "animation", ManifestLevel::Animation},
}};

std::size_t index_of(ManifestLevel level) { return static_cast<std::size_t>(level); }

// The length of the value `text` starts with, told by its brackets and
// strings alone: right only for text already read in full with every check,
// but on any text within it, so that the outline may be taken while that
// check is still running.
std::size_t checked_value_length(std::string_view text) {
  // Which bytes end a number or literal, and which of the others matter
  // inside a container: the loop passes the rest a byte at a time without a
  // branch per kind (a big manifest is mostly UV coordinates).
  static constexpr auto kScalarEnd = [] {
    std::array<bool, 256> table{};
    for (const unsigned char c : std::string_view(",}] \t\n\r")) table[c] = true;
    return table;
  }();
  static constexpr auto kStructural = [] {
    std::array<bool, 256> table{};
    for (const unsigned char c : std::string_view("\"{}[]")) table[c] = true;
    return table;
  }();
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  const auto past_string = [&] {  // i at the opening quote
    for (++i; i < n && bytes[i] != '"'; ++i) {
      if (bytes[i] == '\\') ++i;
    }
    i = std::min(i + 1, n);
  };
  if (n == 0) return 0;
  switch (bytes[0]) {
    case '"': past_string(); return i;
    case '}':
    case ']': return 0;  // not a value
    case '{':
    case '[': break;
    default:  // a number or literal
      while (i < n && !kScalarEnd[bytes[i]]) ++i;
      return i;
  }
  std::size_t depth = 0;
  while (true) {
    while (i < n && !kStructural[bytes[i]]) ++i;
    if (i >= n) return n;
    switch (bytes[i]) {
      case '"': past_string(); break;
      case '{':
      case '[': ++depth, ++i; break;
      default:  // '}' or ']'
        ++i;
        if (--depth == 0) return i;
    }
  }
}

class OutlineWalk {
 public:
  OutlineWalk(std::string_view text, bool checked) : reader_(text), checked_(checked) { outline_.text = text; }

  std::expected<ManifestOutline, JsonError> run() {
    reader_.peek();
    const bool object = reader_.peek() == JsonReader::Next::Object;
    if (object) {
      if (auto r = walk(ManifestLevel::Root); !r) return std::unexpected(r.error());
    } else if (auto r = skip(); !r) {
      return std::unexpected(r.error());
    }
    if (auto r = reader_.finish(); !r) return std::unexpected(r.error());
    return std::move(outline_);
  }

 private:
  // Forgets a level and every level below it: a later value of its key
  // replaces the whole of the earlier one.
  void reset(ManifestLevel level) {
    outline_.levels[index_of(level)] = {};
    if (level == ManifestLevel::Root) {
      outline_.version.reset();
      outline_.mesh_table.reset();
    }
    if (level == ManifestLevel::Scene) outline_.object_ids.clear();
    for (const LevelKey& link : kLevelKeys) {
      if (link.parent == level) reset(link.child);
    }
  }

  std::expected<void, JsonError> walk(ManifestLevel level) {
    reset(level);
    outline_.levels[index_of(level)].is_object = true;
    if (auto r = reader_.begin_object("a map"); !r) return r;
    while (true) {
      auto key = reader_.next_key();
      if (!key) return std::unexpected(key.error());
      if (!*key) return {};
      std::string name(**key);
      reader_.peek();
      const std::size_t begin = reader_.offset();
      if (auto r = member(level, name); !r) return r;
      outline_.levels[index_of(level)].members.insert_or_assign(std::move(name), ValueRange{begin, reader_.offset()});
    }
  }

  std::expected<void, JsonError> member(ManifestLevel level, std::string_view name) {
    for (const LevelKey& link : kLevelKeys) {
      if (link.parent != level || link.key != name) continue;
      if (reader_.peek() == JsonReader::Next::Object) return walk(link.child);
      reset(link.child);
      return skip();
    }
    if (level == ManifestLevel::Root && (name == "version" || name == "meshPathsByObjectID")) {
      auto value = reader_.read_value();
      if (!value) return std::unexpected(value.error());
      (name == "version" ? outline_.version : outline_.mesh_table) = std::move(*value);
      return {};
    }
    if (level == ManifestLevel::Scene && name == "objects") return object_ids();
    return skip();
  }

  // The ids of the objects list, everything else skipped as skip_value would.
  std::expected<void, JsonError> object_ids() {
    outline_.object_ids.clear();
    if (reader_.peek() != JsonReader::Next::Array) return skip();
    if (auto r = reader_.begin_array("a sequence"); !r) return r;
    while (true) {
      auto more = reader_.next_element();
      if (!more) return std::unexpected(more.error());
      if (!*more) return {};
      const auto next = reader_.peek();
      if (next == JsonReader::Next::Object) {
        if (auto r = reader_.begin_object("a map"); !r) return r;
        std::optional<Uuid> id;
        while (true) {
          auto key = reader_.next_key();
          if (!key) return std::unexpected(key.error());
          if (!*key) break;
          if (**key == "id" && reader_.peek() == JsonReader::Next::String) {
            auto text = reader_.read_string_view();
            if (!text) return std::unexpected(text.error());
            id = parse_uuid(*text);
          } else if (auto r = skip(); !r) {
            return r;
          }
        }
        if (id) outline_.object_ids.push_back(*id);
      } else if (next == JsonReader::Next::Array) {
        if (auto r = reader_.begin_array("a sequence"); !r) return r;
        std::optional<Uuid> id;
        for (std::size_t element = 0;; ++element) {
          auto another = reader_.next_element();
          if (!another) return std::unexpected(another.error());
          if (!*another) break;
          if (element == 2 && reader_.peek() == JsonReader::Next::String) {
            auto text = reader_.read_string_view();
            if (!text) return std::unexpected(text.error());
            id = parse_uuid(*text);
          } else if (auto r = skip(); !r) {
            return r;
          }
        }
        if (id) outline_.object_ids.push_back(*id);
      } else if (auto r = skip(); !r) {
        return r;
      }
    }
  }

  // A value passed over: checked text by its brackets, other text with the
  // reader's every check.
  std::expected<void, JsonError> skip() {
    if (!checked_) return reader_.skip_value();
    reader_.peek();
    reader_.pass(checked_value_length(reader_.unread()));
    return {};
  }

  JsonReader reader_;
  bool checked_ = false;
  ManifestOutline outline_;
};

}  // namespace

std::expected<ManifestOutline, JsonError> outline_manifest(std::string_view text) {
  return OutlineWalk(text, false).run();
}

ManifestOutline outline_checked_manifest(std::string_view text) {
  auto outline = OutlineWalk(text, true).run();
  return outline ? std::move(*outline) : ManifestOutline{};
}

JsonValue outline_member_value(const ManifestOutline& outline, ManifestLevel level, std::string_view key) {
  const auto& members = outline.level(level).members;
  const auto found = members.find(key);
  if (found == members.end()) return JsonValue();
  JsonReader reader(outline.text.substr(found->second.begin, found->second.end - found->second.begin));
  auto value = reader.read_value();  // checked by the outline's pass
  return value ? std::move(*value) : JsonValue();
}

void write_manifest_level(JsonEmitter& out, const ManifestOutline& outline, ManifestLevel level,
                          std::vector<FreshMember> fresh, MemberSpans* spans) {
  std::sort(fresh.begin(), fresh.end(), [](const FreshMember& a, const FreshMember& b) { return a.key < b.key; });
  const auto& kept = outline.level(level).members;
  auto next_kept = kept.begin();
  // Where a value named in `spans` stands: opened before it is written.
  auto open_span = [&](std::string_view key) {
    if (spans == nullptr || std::ranges::find(spans->keys, key) == spans->keys.end()) return false;
    spans->found.push_back(ValueRange{static_cast<std::size_t>(out.text_offset()), ~std::size_t{0}});
    return true;
  };
  auto close_span = [&](bool opened) {
    if (opened) spans->found.back().end = static_cast<std::size_t>(out.text_offset());
  };
  auto write_kept = [&](const std::pair<const std::string, ValueRange>& member) {
    out.key(member.first);
    const bool spanned = open_span(member.first);
    JsonReader reader(outline.text.substr(member.second.begin, member.second.end - member.second.begin));
    (void)copy_json_value(reader, out);  // checked by the outline's pass
    close_span(spanned);
  };
  out.begin_object();
  // Both lists are in key order, and a fresh member replaces a kept one.
  out.keys_in_order();
  for (const FreshMember& member : fresh) {
    for (; next_kept != kept.end() && next_kept->first < member.key; ++next_kept) write_kept(*next_kept);
    if (next_kept != kept.end() && next_kept->first == member.key) ++next_kept;
    out.key(member.key);
    const bool spanned = open_span(member.key);
    member.write(out);
    close_span(spanned);
  }
  for (; next_kept != kept.end(); ++next_kept) write_kept(*next_kept);
  out.end_object();
}

}  // namespace rulka::format
