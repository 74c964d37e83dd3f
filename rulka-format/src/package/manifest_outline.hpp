#pragma once
// The members of an earlier manifest that a save or an editor-state write
// keeps, found in one pass over its text without a value tree.
//
// Saving over a package and writing the editor state into one both treat
// the earlier manifest as a tree (parse, set some members, print the whole
// again sorted). Only six objects of it are ever entered: the root, "model",
// its "state", the state's "metadata" and "scene", and the scene's
// "animation". The outline records, for each of these levels, where the
// value of each member stands in the text (the last one when a key is given
// twice, as the tree keeps it), so that the kept members can be copied into
// the new text and the rest written fresh. The pass checks the whole text as
// parse_json does, with the same first error.
#include <array>
#include <cstddef>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rulka/base/uuid.hpp"
#include "rulka/format/json/emitter.hpp"
#include "rulka/format/json/json.hpp"

namespace rulka::format {

enum class ManifestLevel : std::uint8_t { Root, Model, State, Metadata, Scene, Animation };
inline constexpr std::size_t kManifestLevelCount = 6;

struct ValueRange {
  std::size_t begin = 0;
  std::size_t end = 0;
};

struct ManifestOutline {
  struct Level {
    bool is_object = false;                                  // else absent or another kind of value
    std::map<std::string, ValueRange, std::less<>> members;  // the last value of each key
  };
  std::string_view text;
  std::array<Level, kManifestLevelCount> levels;
  // Captured on the way: the root's "version" and "meshPathsByObjectID" as
  // values, and the ids of the scene's "objects" (object form "id", array
  // form element 2) where they are UUID strings.
  std::optional<JsonValue> version;
  std::optional<JsonValue> mesh_table;
  std::vector<Uuid> object_ids;

  const Level& level(ManifestLevel which) const { return levels[static_cast<std::size_t>(which)]; }
};

// Fails with the error parse_json would give for the same text.
std::expected<ManifestOutline, JsonError> outline_manifest(std::string_view text);

// As outline_manifest, for text the manifest reader has just accepted in
// full: values the outline does not look into are passed over by their
// brackets and strings, unchecked. Other text gives some outline, read
// within the text's bounds.
ManifestOutline outline_checked_manifest(std::string_view text);

// The value of a member as a tree; null when the level lacks the key.
JsonValue outline_member_value(const ManifestOutline& outline, ManifestLevel level, std::string_view key);

// A level written again: each member in key order, either copied from the
// earlier text (kept) or written by `fresh` (those keys replace earlier
// members of the same name).
struct FreshMember {
  std::string_view key;
  std::function<void(JsonEmitter&)> write;
};
// `spans`, when given, gets where in the text the values of the members
// it names stand (kept or fresh), each range opened before its value is
// written and closed after (see ExcludingCrc, checksums.hpp).
struct MemberSpans {
  std::span<const std::string_view> keys;
  std::vector<ValueRange> found;
};
void write_manifest_level(JsonEmitter& out, const ManifestOutline& outline, ManifestLevel level,
                          std::vector<FreshMember> fresh, MemberSpans* spans = nullptr);

}  // namespace rulka::format
