// Both operations read the manifest as an outline (package/manifest_outline)
// rather than a value tree: reading takes only the four editor members,
// writing copies every other member through unchanged in value, printed
// again as the JSON writer prints it.
#include <array>
#include <utility>

#include "export/large_buffer.hpp"
#include "package/manifest_outline.hpp"
#include "package/manifest_text.hpp"
#include "package/package_parts.hpp"
#include "package/package_writer.hpp"
#include "rulka/format/json/json.hpp"
#include "rulka/format/package/editor_state_section.hpp"
#include "rulka/format/package/package_io.hpp"
#include "rulka/format/records/editor_state.hpp"

namespace rulka::format {
namespace {

constexpr std::array<std::string_view, 4> kEditorMembers{"activeTool", "camera", "grid", "selection"};

struct ParsedManifest {
  PackageEntryViews entries;
  ManifestOutline outline;
};

// `checked`: the package was just loaded without error, so its manifest is
// well-formed.
std::expected<ParsedManifest, PackageError> parse_manifest(std::span<const std::uint8_t> bytes, bool checked = false) {
  auto entries = parse_container_view(bytes);
  if (!entries) return std::unexpected(PackageError{PackageError::Container{std::move(entries.error())}});
  const auto entry = entries->find(kManifestEntry);
  if (entry == entries->end()) return std::unexpected(PackageError{PackageError::MissingManifest{}});
  if (checked) return ParsedManifest{std::move(*entries), outline_checked_manifest(entry_text(entry->second))};
  auto outline = outline_manifest(entry_text(entry->second));
  if (!outline) return std::unexpected(invalid_manifest(json_error_text(outline.error())));
  return ParsedManifest{std::move(*entries), std::move(*outline)};
}

// The value at "model"."state" as the editor-state reader sees it: null when
// a level is missing or no object; an object holds only the editor members
// (the reader ignores the others).
JsonValue stored_state_value(const ManifestOutline& outline) {
  if (!outline.level(ManifestLevel::Root).is_object) return JsonValue();
  if (!outline.level(ManifestLevel::Model).is_object) return JsonValue();
  if (!outline.level(ManifestLevel::State).is_object) {
    return outline_member_value(outline, ManifestLevel::Model, "state");
  }
  JsonObject members;
  for (std::string_view key : kEditorMembers) {
    if (outline.level(ManifestLevel::State).members.contains(key)) {
      members.emplace(std::string(key), outline_member_value(outline, ManifestLevel::State, key));
    }
  }
  return JsonValue(std::move(members));
}

// A level that holds a value other than an object or null cannot take the
// editor members.
bool holds_other_than_object(const ManifestOutline& outline, ManifestLevel parent, std::string_view key) {
  const auto& members = outline.level(parent).members;
  const auto found = members.find(key);
  if (found == members.end()) return false;
  const std::string_view text = outline.text.substr(found->second.begin, found->second.end - found->second.begin);
  return !text.starts_with('{') && text != "null";
}

}  // namespace

namespace {

std::expected<EditorState, PackageError> read_editor_state_from(std::span<const std::uint8_t> bytes, bool checked) {
  auto parsed = parse_manifest(bytes, checked);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  auto state = deserialize_editor_state_value(stored_state_value(parsed->outline));
  if (!state) return std::unexpected(invalid_manifest(json_error_text(state.error())));
  state->grid = sanitize_grid_state(state->grid);
  return std::move(*state);
}

}  // namespace

std::expected<EditorState, PackageError> read_editor_state(std::span<const std::uint8_t> bytes) {
  return read_editor_state_from(bytes, false);
}

std::expected<EditorState, PackageError> read_loaded_editor_state(std::span<const std::uint8_t> bytes) {
  return read_editor_state_from(bytes, true);
}

std::expected<Bytes, PackageError> write_editor_state(std::span<const std::uint8_t> bytes, const EditorState& state) {
  auto parsed = parse_manifest(bytes);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  const ManifestOutline& outline = parsed->outline;
  // The outline read one whole value, so what is not an object may be null.
  const std::string_view text = outline.text;
  const bool root_fits = outline.level(ManifestLevel::Root).is_object ||
                         text.substr(text.find_first_not_of(" \t\r\n")).starts_with("null");
  if (!root_fits || holds_other_than_object(outline, ManifestLevel::Root, "model") ||
      holds_other_than_object(outline, ManifestLevel::Model, "state")) {
    return std::unexpected(invalid_manifest("manifest has no map for the editor state"));
  }

  const JsonObject editor = stored_editor_state_members(state);
  std::string manifest;
  detail::reserve_large(manifest, text.size() + 64 * 1024);
  {
    JsonEmitter out(manifest);
    auto state_members = [&] {
      std::vector<FreshMember> members;
      for (const auto& [key, value] : editor) {
        members.push_back({key, [&value = value](JsonEmitter& o) { o.json_value(value); }});
      }
      return members;
    };
    write_manifest_level(out, outline, ManifestLevel::Root,
                         {{"model", [&](JsonEmitter& o) {
                             write_manifest_level(o, outline, ManifestLevel::Model,
                                                  {{"state", [&](JsonEmitter& s) {
                                                      write_manifest_level(s, outline, ManifestLevel::State,
                                                                           state_members());
                                                    }}});
                           }}});
  }

  PendingEntries entries;
  for (const auto& [path, data] : parsed->entries) entries.emplace(std::string(path), PendingEntry{data});
  entries.insert_or_assign(std::string(kManifestEntry), PendingEntry{text_bytes(manifest)});
  auto written = write_pending_entries(entries);
  if (!written) return std::unexpected(PackageError{PackageError::Container{std::move(written.error())}});
  return std::move(*written);
}

}  // namespace rulka::format
