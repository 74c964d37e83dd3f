#include <array>
#include <utility>

#include "package/package_parts.hpp"
#include "rulka/format/json.hpp"
#include "rulka/format/package/editor_state_section.hpp"
#include "rulka/format/package/package_io.hpp"
#include "rulka/format/records/editor_state.hpp"

namespace rulka::format {
namespace {

struct ParsedManifest {
  PackageEntries entries;
  JsonValue manifest;
};

std::expected<ParsedManifest, PackageError> parse_manifest(std::span<const std::uint8_t> bytes) {
  auto entries = parse_container(bytes);
  if (!entries) return std::unexpected(PackageError{PackageError::Container{std::move(entries.error())}});
  const auto entry = entries->find(kManifestEntry);
  if (entry == entries->end()) return std::unexpected(PackageError{PackageError::MissingManifest{}});
  auto manifest = parse_json(entry_text(entry->second));
  if (!manifest) return std::unexpected(invalid_manifest(json_error_text(manifest.error())));
  return ParsedManifest{std::move(*entries), std::move(*manifest)};
}

const JsonValue* object_member(const JsonValue& value, std::string_view key) {
  const auto* object = std::get_if<JsonObject>(&value.value);
  if (object == nullptr) return nullptr;
  const auto found = object->find(key);
  return found == object->end() ? nullptr : &found->second;
}

// The object at `value`, made from a null; other values cannot hold members.
JsonObject* as_container(JsonValue& value) {
  if (value.is_null()) value = JsonValue(JsonObject{});
  return std::get_if<JsonObject>(&value.value);
}

// The id members as the stored form spells them.
constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kSelectionSpellings{{
    {"objectIds", "objectIDs"},
    {"activeObjectId", "activeObjectID"},
    {"vertexIds", "vertexIDs"},
    {"activeVertexId", "activeVertexID"},
    {"edgeIds", "edgeIDs"},
    {"activeEdgeId", "activeEdgeID"},
    {"faceIds", "faceIDs"},
    {"activeFaceId", "activeFaceID"},
}};

}  // namespace

std::expected<EditorState, PackageError> read_editor_state(std::span<const std::uint8_t> bytes) {
  auto parsed = parse_manifest(bytes);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  static const JsonValue kNull;
  const JsonValue* model = object_member(parsed->manifest, "model");
  const JsonValue* state_value = model != nullptr ? object_member(*model, "state") : nullptr;
  auto state = deserialize_editor_state_value(state_value != nullptr ? *state_value : kNull);
  if (!state) return std::unexpected(invalid_manifest(json_error_text(state.error())));
  state->grid = sanitize_grid_state(state->grid);
  return std::move(*state);
}

std::expected<Bytes, PackageError> write_editor_state(std::span<const std::uint8_t> bytes, const EditorState& state) {
  auto parsed = parse_manifest(bytes);
  if (!parsed) return std::unexpected(std::move(parsed.error()));

  JsonValue state_value = serialize_editor_state_value(state);
  auto* members = std::get_if<JsonObject>(&state_value.value);
  if (members == nullptr) return std::unexpected(invalid_manifest("editor state is not a map"));
  if (auto selection = members->find("selection"); selection != members->end()) {
    if (auto* fields = std::get_if<JsonObject>(&selection->second.value)) {
      for (const auto& [written, stored] : kSelectionSpellings) {
        auto found = fields->find(written);
        if (found == fields->end()) continue;
        JsonValue value = std::move(found->second);
        fields->erase(found);
        fields->insert_or_assign(std::string(stored), std::move(value));
      }
    }
  }

  JsonObject* root = as_container(parsed->manifest);
  JsonObject* model = root != nullptr ? as_container((*root)["model"]) : nullptr;
  JsonObject* target = model != nullptr ? as_container((*model)["state"]) : nullptr;
  if (target == nullptr) return std::unexpected(invalid_manifest("manifest has no map for the editor state"));
  for (std::string_view key : {"camera", "grid", "selection", "activeTool"}) {
    JsonValue value;
    if (auto found = members->find(key); found != members->end()) value = std::move(found->second);
    target->insert_or_assign(std::string(key), std::move(value));
  }

  parsed->entries.insert_or_assign(std::string(kManifestEntry), manifest_entry_bytes(parsed->manifest));
  auto written = write_container(parsed->entries);
  if (!written) return std::unexpected(PackageError{PackageError::Container{std::move(written.error())}});
  return std::move(*written);
}

}  // namespace rulka::format
