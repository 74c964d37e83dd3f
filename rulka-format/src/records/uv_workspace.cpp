#include "rulka/format/records/uv_workspace.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "json/value_runs.hpp"
#include "records/base64_text.hpp"
#include "records/read_helpers.hpp"
#include "records/storable.hpp"
#include "records/uv_list_scan.hpp"
#include "rulka/base/codec.hpp"
#include "rulka/base/cores.hpp"
#include "rulka/base/helper_threads.hpp"
#include "rulka/format/schema/geometry_records.hpp"
#include "schema/record_text.hpp"

namespace rulka::format {
namespace {

using R = FieldRule;

constexpr std::array kWorkspaceFields{FieldSpec{"maps", R::Defaulted}, FieldSpec{"activeMapID", R::Defaulted},
                                      FieldSpec{"materialAtlas", R::Defaulted}};
constexpr RecordShape kWorkspace{"struct UvWorkspace", "struct UvWorkspace with 3 elements", kWorkspaceFields};

constexpr std::array kMapFields{FieldSpec{"id"}, FieldSpec{"name"}, FieldSpec{"faceCoordinates", R::Defaulted},
                                FieldSpec{"seamEdges", R::Defaulted}};
constexpr RecordShape kMap{"struct UvMap", "struct UvMap with 4 elements", kMapFields};

constexpr std::array kEdgeKeyFields{FieldSpec{"firstVertexID"}, FieldSpec{"secondVertexID"}};
constexpr RecordShape kEdgeKey{"struct UvEdgeKey", "struct UvEdgeKey with 2 elements", kEdgeKeyFields};

constexpr std::array kAtlasFields{FieldSpec{"width"}, FieldSpec{"height"}, FieldSpec{"materialIDs", R::Defaulted},
                                  FieldSpec{"texelData", R::Defaulted}};
constexpr RecordShape kStoredAtlas{"struct Stored", "struct Stored with 4 elements", kAtlasFields};

constexpr std::string_view kCoordinatesExpected = "a UV coordinate dictionary keyed by UUID";

using FaceCoordinates = std::map<Uuid, std::vector<Vector2>>;

std::uint32_t clamp_atlas_side(std::int64_t side) {
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(side, 1, kMaxAtlasSide));
}

std::expected<std::vector<std::uint8_t>, JsonError> read_texel_data(JsonReader& reader) {
  reader.peek();
  const std::size_t start = reader.offset();
  auto text = reader.read_string_view("a string");
  if (!text) return std::unexpected(text.error());
  auto bytes = decode_base64_text(*text);
  if (!bytes) return std::unexpected(reader.error_at(start, std::move(bytes.error())));
  return std::move(*bytes);
}

}  // namespace

std::vector<std::uint8_t> collect_texel_bytes(std::span<const std::uint16_t> texels) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(texels.size() * 2);
  for (std::uint16_t texel : texels) {
    bytes.push_back(static_cast<std::uint8_t>(texel & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(texel >> 8));
  }
  return bytes;
}

// ---- writers ----------------------------------------------------------------

namespace {

// One entry of the flat form: the upper-case id, then its list.
void append_face_coordinate_entry(std::string& run, RecordText& text, const FaceCoordinates::value_type& entry) {
  char id_text[kQuotedUuidChars];
  run.append(id_text, write_quoted_uuid(id_text, entry.first, true));
  run.push_back(',');
  run.append(text.uv_list(entry.second));
}

// Runs of at most kValueBlockValues entries in key order, found by walking
// the map in ranges of the ids' first byte on helper threads, so that the
// thread that hashes walks none of it (a walk of a million entries was a
// tenth of a second spent before the first block). Ids that share their
// first byte (a file from another tool) still come in blocks of that size.
struct FaceCoordinateBlock {
  FaceCoordinates::const_iterator first;
  std::size_t count;
};

std::vector<FaceCoordinateBlock> face_coordinate_blocks(const FaceCoordinates& coordinates) {
  using Entry = FaceCoordinates::const_iterator;
  struct Range {
    std::vector<Entry> block_starts;  // every kValueBlockValues-th entry
    std::size_t count = 0;
  };
  constexpr std::size_t kRanges = 256;
  std::array<Range, kRanges> ranges;
  const auto range_start = [&](std::size_t r) {
    if (r == kRanges) return coordinates.end();
    Uuid least;
    least.bytes[0] = static_cast<std::uint8_t>(r);
    return coordinates.lower_bound(least);
  };
  run_indexed(kRanges, std::min<std::size_t>(usable_cores() - 1, 7), [&](std::size_t r) {
    Range& range = ranges[r];
    const Entry end = range_start(r + 1);
    for (Entry it = range_start(r); it != end; ++it, ++range.count) {
      if (range.count % kValueBlockValues == 0) range.block_starts.push_back(it);
    }
  });
  std::vector<FaceCoordinateBlock> blocks;
  for (const Range& range : ranges) {
    for (std::size_t b = 0; b < range.block_starts.size(); ++b) {
      blocks.push_back({range.block_starts[b], std::min(kValueBlockValues, range.count - b * kValueBlockValues)});
    }
  }
  return blocks;
}

void append_face_coordinate_block(std::string& run, const FaceCoordinateBlock& block) {
  RecordText text;
  auto it = block.first;
  for (std::size_t i = 0; i < block.count; ++i, ++it) {
    if (i > 0) run.push_back(',');
    append_face_coordinate_entry(run, text, *it);
  }
}

// The hash text of the entries, in key order.
void emit_hashed_face_coordinates(JsonEmitter& out, const FaceCoordinates& coordinates) {
  if (coordinates.empty()) return;
  if (coordinates.size() >= kValueBlockValues && value_blocks_taken(out)) {
    // The blocks are written after this returns: they hold iterators into
    // the model's map, which outlives the hash.
    auto blocks = std::make_shared<const std::vector<FaceCoordinateBlock>>(face_coordinate_blocks(coordinates));
    take_value_blocks(out, blocks->size(),
                      [blocks](std::size_t b, std::string& run) { append_face_coordinate_block(run, (*blocks)[b]); });
    return;
  }
  if (!value_blocks_use_helpers((coordinates.size() + kValueBlockValues - 1) / kValueBlockValues)) {
    // One walk, in short runs, so that the hasher reads them while they are
    // in cache.
    RecordText text;
    std::string run;
    std::size_t in_run = 0;
    for (const auto& entry : coordinates) {
      if (in_run > 0) run.push_back(',');
      append_face_coordinate_entry(run, text, entry);
      if (++in_run == kValueRunStep) {
        out.raw_run(run);
        run.clear();
        in_run = 0;
      }
    }
    out.raw_run(run);
    return;
  }
  const std::vector<FaceCoordinateBlock> blocks = face_coordinate_blocks(coordinates);
  emit_value_blocks(out, blocks.size(),
                    [&](std::size_t b, std::string& run) { append_face_coordinate_block(run, blocks[b]); });
}

}  // namespace

void serialize_face_coordinates_flat(JsonEmitter& out, std::string_view key, const FaceCoordinates& coordinates) {
  out.key(key);
  out.begin_array();
  if (!out.is_text()) {
    for (const auto& [face_id, uvs] : coordinates) {
      out.uuid_value(face_id, true);
      out.begin_array();
      for (const Vector2& uv : uvs) emit_vector2(out, storable(out, uv, Vector2{}));
      out.end_array();
    }
  } else if (out.stored_form()) {
    // Each entry, its id and its list, written straight into the text.
    for (const auto& [face_id, uvs] : coordinates) {
      out.raw_run_written(kQuotedUuidChars + 1 + RecordText::stored_uv_list_bound(uvs.size()), [&](char* at) {
        at = write_quoted_uuid(at, face_id, true);
        *at++ = ',';
        return RecordText::write_stored_uv_list(at, uvs);
      });
    }
  } else {
    emit_hashed_face_coordinates(out, coordinates);
  }
  out.end_array();
}

namespace {

void emit_uv_edge_key(JsonEmitter& out, const UvEdgeKey& key) {
  out.begin_object();
  serialize_id_field(out, "firstVertexID", key.first_vertex_id);
  serialize_id_field(out, "secondVertexID", key.second_vertex_id);
  out.end_object();
}

void serialize_seam_edges_field(JsonEmitter& out, std::string_view key, const std::set<UvEdgeKey>& seams) {
  out.key(key);
  out.begin_array();
  for (const UvEdgeKey& seam : seams) emit_uv_edge_key(out, seam);
  out.end_array();
}

}  // namespace

void emit_uv_map(JsonEmitter& out, const UvMap& map) {
  out.begin_object();
  // The stored form sorts keys: written in that order (and promised), a big
  // map's coordinates go out as they are made, instead of waiting in memory
  // for the map to close and be sorted. The hash text keeps declaration order.
  if (out.stored_form()) {
    out.keys_in_order();
    serialize_face_coordinates_flat(out, "faceCoordinates", map.face_coordinates);
    serialize_id_field(out, "id", map.id);
    serialize_text_field(out, "name", map.name);
  } else {
    serialize_id_field(out, "id", map.id);
    serialize_text_field(out, "name", map.name);
    serialize_face_coordinates_flat(out, "faceCoordinates", map.face_coordinates);
  }
  serialize_seam_edges_field(out, "seamEdges", map.seam_edges);
  out.end_object();
}

void emit_material_atlas(JsonEmitter& out, const MaterialAtlas& atlas) {
  out.begin_object();
  serialize_u64_field(out, "width", atlas.width);
  serialize_u64_field(out, "height", atlas.height);
  serialize_id_list_field(out, "materialIDs", atlas.material_ids);
  if (out.stored_form()) {
    serialize_text_field(out, "texelData", base64_encode(collect_texel_bytes(atlas.texels)));
  } else {
    out.key("texelData");
    emit_base64_in_pieces(out, std::span<const std::uint16_t>(atlas.texels));
  }
  out.end_object();
}

namespace {

// Null when there is no atlas.
void serialize_material_atlas_field(JsonEmitter& out, std::string_view key, const std::optional<MaterialAtlas>& atlas) {
  out.key(key);
  if (atlas)
    emit_material_atlas(out, *atlas);
  else
    out.null_value();
}

}  // namespace

void emit_uv_workspace(JsonEmitter& out, const UvWorkspace& workspace) {
  out.begin_object();
  const auto maps = [&] {
    out.key("maps");
    out.begin_array();
    for (const UvMap& map : workspace.maps) emit_uv_map(out, map);
    out.end_array();
  };
  // In key order where keys are sorted, as for the maps.
  if (out.stored_form()) {
    out.keys_in_order();
    serialize_optional_id_field(out, "activeMapID", workspace.active_map_id);
    maps();
  } else {
    maps();
    serialize_optional_id_field(out, "activeMapID", workspace.active_map_id);
  }
  serialize_material_atlas_field(out, "materialAtlas", workspace.material_atlas);
  out.end_object();
}

void serialize_uv_workspace_field(JsonEmitter& out, std::string_view key, const UvWorkspace& workspace) {
  out.key(key);
  emit_uv_workspace(out, workspace);
}

// ---- readers ----------------------------------------------------------------

namespace {

// One face's coordinates, read as visit_vector2_seq reads them, into
// `scratch` and handed out at their size: a map holds a list per face, and a
// list grown element by element costs three allocations for a quad.
std::expected<std::vector<Vector2>, JsonError> read_face_uvs(JsonReader& reader, std::vector<Vector2>& scratch) {
  // The list opens an array and objects in it.
  if (reader.nesting_room() >= 2) {
    if (const auto length = scan_compact_uv_list(reader.unread(), scratch)) {
      reader.pass(*length);
      return std::vector<Vector2>(scratch.begin(), scratch.end());
    }
  }
  scratch.clear();
  auto result = read_seq(reader, [&](JsonReader& r) -> std::expected<void, JsonError> {
    auto uv = deserialize_vector2(r);
    if (!uv) return std::unexpected(std::move(uv.error()));
    scratch.push_back(*uv);
    return {};
  });
  if (!result) return std::unexpected(result.error());
  return std::vector<Vector2>(scratch.begin(), scratch.end());
}

// A face id as the writer gives it: 36 characters between quotes, parsed
// where they lie. A string that parses holds only hex digits and hyphens, so
// nothing in it needed unescaping or a text check. Any other value is read
// by read_uuid, with its errors.
std::expected<Uuid, JsonError> read_face_id(JsonReader& reader) {
  const std::string_view text = reader.unread();
  if (text.size() >= 38 && text[0] == '"' && text[37] == '"') {
    if (const auto id = parse_uuid(text.substr(1, 36))) {
      reader.pass(38);
      return *id;
    }
  }
  return read_uuid(reader);
}

// Faces come in ascending id order as written, so each entry goes in at the
// end without a search (the hint is only a hint: any order reads the same).
std::expected<FaceCoordinates, JsonError> visit_face_coordinates_seq(JsonReader& reader) {
  FaceCoordinates coordinates;
  std::vector<Vector2> scratch;
  if (auto r = reader.begin_array(kCoordinatesExpected); !r) return std::unexpected(r.error());
  while (true) {
    auto more = reader.next_element();
    if (!more) return std::unexpected(more.error());
    if (!*more) return coordinates;
    auto face_id = read_face_id(reader);
    if (!face_id) return std::unexpected(face_id.error());
    more = reader.next_element();
    if (!more) return std::unexpected(more.error());
    if (!*more) return std::unexpected(reader.error("missing UV coordinates"));
    auto uvs = read_face_uvs(reader, scratch);
    if (!uvs) return std::unexpected(uvs.error());
    coordinates.insert_or_assign(coordinates.end(), *face_id, std::move(*uvs));
  }
}

std::expected<FaceCoordinates, JsonError> visit_face_coordinates_map(JsonReader& reader) {
  FaceCoordinates coordinates;
  std::vector<Vector2> scratch;
  if (auto r = reader.begin_object(kCoordinatesExpected); !r) return std::unexpected(r.error());
  while (true) {
    auto key = reader.next_key();
    if (!key) return std::unexpected(key.error());
    if (!*key) return coordinates;
    const auto face_id = parse_uuid(**key);
    if (!face_id) return std::unexpected(reader.error("UUID parsing failed: " + uuid_parse_failure(**key)));
    auto uvs = read_face_uvs(reader, scratch);
    if (!uvs) return std::unexpected(uvs.error());
    coordinates.insert_or_assign(coordinates.end(), *face_id, std::move(*uvs));
  }
}

}  // namespace

std::expected<FaceCoordinates, JsonError> deserialize_face_coordinates(JsonReader& reader) {
  switch (reader.peek()) {
    case JsonReader::Next::Array: return visit_face_coordinates_seq(reader);
    case JsonReader::Next::Object: return visit_face_coordinates_map(reader);
    default: return std::unexpected(reader.invalid_type_here(kCoordinatesExpected));
  }
}

namespace {

std::expected<UvEdgeKey, JsonError> deserialize_uv_edge_key(JsonReader& reader) {
  UvEdgeKey key;
  auto result = read_record(reader, kEdgeKey, [&](std::size_t field, JsonReader& r) {
    return field == 0 ? store(key.first_vertex_id, read_uuid(r)) : store(key.second_vertex_id, read_uuid(r));
  });
  if (!result) return std::unexpected(result.error());
  return key;
}

}  // namespace

std::expected<UvMap, JsonError> deserialize_uv_map(JsonReader& reader) {
  UvMap map;
  auto result = read_record(reader, kMap, [&](std::size_t field, JsonReader& r) -> std::expected<void, JsonError> {
    switch (field) {
      case 0: return store(map.id, read_uuid(r));
      case 1: return store(map.name, read_text(r));
      case 2: return store(map.face_coordinates, deserialize_face_coordinates(r));
      default:
        return read_seq(r, [&](JsonReader& element) -> std::expected<void, JsonError> {
          auto seam = deserialize_uv_edge_key(element);
          if (!seam) return std::unexpected(seam.error());
          map.seam_edges.insert(*seam);
          return {};
        });
    }
  });
  if (!result) return std::unexpected(result.error());
  return map;
}

namespace {

std::expected<StoredAtlas, JsonError> deserialize_stored_atlas(JsonReader& reader) {
  StoredAtlas stored;
  auto result =
      read_record(reader, kStoredAtlas, [&](std::size_t field, JsonReader& r) -> std::expected<void, JsonError> {
        switch (field) {
          case 0: return store(stored.width, read_i64(r));
          case 1: return store(stored.height, read_i64(r));
          case 2: return store(stored.material_ids, visit_uuid_seq(r));
          default: return store(stored.texel_bytes, read_texel_data(r));
        }
      });
  if (!result) return std::unexpected(result.error());
  return stored;
}

}  // namespace

std::expected<std::optional<MaterialAtlas>, JsonError> deserialize_material_atlas(JsonReader& reader,
                                                                                  AtlasTexelBudget& budget) {
  auto stored = read_optional(reader, deserialize_stored_atlas);
  if (!stored) return std::unexpected(stored.error());
  if (!*stored) return std::nullopt;
  StoredAtlas& raw = **stored;
  MaterialAtlas atlas;
  atlas.width = clamp_atlas_side(raw.width);
  atlas.height = clamp_atlas_side(raw.height);
  if (atlas.width != raw.width || atlas.height != raw.height) {
    reader.note(ReadNote::Kind::RepairedValue, kStoredAtlas.type_text, "width");
  }
  atlas.material_ids = std::move(raw.material_ids);
  const std::size_t count = std::size_t{atlas.width} * atlas.height;
  if (raw.texel_bytes.size() == count * 2) {
    atlas.texels.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
      atlas.texels[i] = static_cast<std::uint16_t>(raw.texel_bytes[2 * i] | raw.texel_bytes[2 * i + 1] << 8);
    }
    return atlas;
  }
  // Bytes of another count carry no usable texels: the atlas is unpainted.
  reader.note(ReadNote::Kind::RepairedValue, kStoredAtlas.type_text, "texels");
  if (count > budget.unbacked_left) return std::unexpected(reader.error(std::string(kAtlasTooLarge)));
  budget.unbacked_left -= count;
  atlas.texels.assign(count, kNoAtlasMaterial);
  return atlas;
}

std::expected<std::optional<MaterialAtlas>, JsonError> deserialize_material_atlas(JsonReader& reader) {
  AtlasTexelBudget budget;
  return deserialize_material_atlas(reader, budget);
}

std::expected<UvWorkspace, JsonError> deserialize_uv_workspace(JsonReader& reader, AtlasTexelBudget& budget) {
  UvWorkspace workspace;
  auto result =
      read_record(reader, kWorkspace, [&](std::size_t field, JsonReader& r) -> std::expected<void, JsonError> {
        switch (field) {
          case 0: return store(workspace.maps, read_list<UvMap>(r, deserialize_uv_map));
          case 1: return store(workspace.active_map_id, deserialize_optional_uuid(r));
          default: return store(workspace.material_atlas, deserialize_material_atlas(r, budget));
        }
      });
  if (!result) return std::unexpected(result.error());
  return workspace;
}

std::expected<UvWorkspace, JsonError> deserialize_uv_workspace(JsonReader& reader) {
  AtlasTexelBudget budget;
  return deserialize_uv_workspace(reader, budget);
}

}  // namespace rulka::format
