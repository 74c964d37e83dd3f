/*
 * Writes scene layers as JSON objects and reads them back, singly or as a list. The list functions
 * only wrap the single-layer ones, so the form of a layer is set in one place.
 */
#include "rulka/format/records/layer.hpp"

#include <array>

#include "records/read_helpers.hpp"

namespace rulka::format {
namespace {

// No field is marked Defaulted, and the reader sets no substitutes beforehand. The positions are
// its case numbers.
constexpr std::array kLayerFields{FieldSpec{"id"}, FieldSpec{"name"}, FieldSpec{"isVisible"}};
constexpr RecordShape kSceneLayer{"struct SceneLayer", "struct SceneLayer with 3 elements", kLayerFields};

}  // namespace

void emit_scene_layer(JsonEmitter& out, const SceneLayer& layer) {
  out.begin_object();
  serialize_id_field(out, "id", layer.id);
  serialize_text_field(out, "name", layer.name);
  serialize_bool_field(out, "isVisible", layer.is_visible);
  out.end_object();
}

// Keeps the order of the span; no layers give an empty array under the key, not a missing member.
void serialize_scene_layer_list_field(JsonEmitter& out, std::string_view key, std::span<const SceneLayer> layers) {
  out.key(key);
  out.begin_array();
  for (const SceneLayer& layer : layers) emit_scene_layer(out, layer);
  out.end_array();
}

std::expected<SceneLayer, JsonError> deserialize_scene_layer(JsonReader& reader) {
  SceneLayer layer;
  auto result = read_record(reader, kSceneLayer, [&](std::size_t field, JsonReader& r) {
    switch (field) {
      case 0: return store(layer.id, read_uuid(r));
      case 1: return store(layer.name, read_text(r));
      default: return store(layer.is_visible, read_bool(r));
    }
  });
  if (!result) return std::unexpected(result.error());
  return layer;
}

std::expected<std::vector<SceneLayer>, JsonError> visit_scene_layer_seq(JsonReader& reader) {
  // The result is built layer by layer, in the form emit_scene_layer writes.
  return read_list<SceneLayer>(reader, deserialize_scene_layer);
}

}  // namespace rulka::format
