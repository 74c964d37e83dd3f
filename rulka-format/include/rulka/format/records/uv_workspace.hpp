#pragma once
// Stored form of an object's UV state: the workspace with its maps, each
// map's face coordinates and seams, and the optional material atlas.
//
// Writing: "activeMapID" and "materialAtlas" are null when absent; a map's
// "faceCoordinates" is always the flat form [FACE-ID, [uv, ...], ...] in
// ascending face-id order with the face ids in upper case; seams come in
// ascending (first, second) order. The atlas stores its texels as two bytes
// each, low byte first, row by row, in standard base64.
//
// Reading: "faceCoordinates" is the flat array or an object keyed by face id
// (any UUID text form); a face id given twice keeps its last coordinates.
// Atlas sizes are clamped to 1..8192. Texel bytes of the wrong count leave
// every texel unpainted (0xFFFF); invalid base64 fails the read. Nothing is
// checked against the object's mesh (loading synchronises afterwards).
//
// The file writer stores a non-finite coordinate as 0.
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <vector>

#include "rulka/core/document/uv_workspace.hpp"
#include "rulka/format/records/record.hpp"

namespace rulka::format {

inline constexpr std::uint32_t kMaxAtlasSide = 8192;

// Atlas texels a document may hold without stored bytes behind them. An atlas
// the program writes always stores all of its texels; one that does not
// (damaged or hand-made) still costs two bytes per texel in memory, so the
// texels such atlases create are capped per document, at one atlas of the
// largest size. Beyond it the read fails with kAtlasTooLarge.
inline constexpr std::uint64_t kMaxUnbackedAtlasTexels = std::uint64_t{kMaxAtlasSide} * kMaxAtlasSide;
inline constexpr std::string_view kAtlasTooLarge = "material atlases exceed supported texel count";
struct AtlasTexelBudget {
  std::uint64_t unbacked_left = kMaxUnbackedAtlasTexels;
};

// The texels as bytes, two per texel, low byte first, in texel order.
std::vector<std::uint8_t> collect_texel_bytes(std::span<const std::uint16_t> texels);

// The atlas record as stored, before clamping and decoding checks.
struct StoredAtlas {
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::vector<Uuid> material_ids;
  std::vector<std::uint8_t> texel_bytes;  // "texelData" decoded
};

void emit_uv_workspace(JsonEmitter& out, const UvWorkspace& workspace);
void emit_uv_map(JsonEmitter& out, const UvMap& map);
void emit_material_atlas(JsonEmitter& out, const MaterialAtlas& atlas);

void serialize_uv_workspace_field(JsonEmitter& out, std::string_view key, const UvWorkspace& workspace);
void serialize_face_coordinates_flat(JsonEmitter& out, std::string_view key,
                                     const std::map<Uuid, std::vector<Vector2>>& coordinates);

std::expected<UvWorkspace, JsonError> deserialize_uv_workspace(JsonReader& reader, AtlasTexelBudget& budget);
std::expected<UvWorkspace, JsonError> deserialize_uv_workspace(JsonReader& reader);  // a budget of its own
std::expected<UvMap, JsonError> deserialize_uv_map(JsonReader& reader);

// "faceCoordinates": "[" is the flat form, "{" the keyed form; anything else
// is an invalid-type error.
std::expected<std::map<Uuid, std::vector<Vector2>>, JsonError> deserialize_face_coordinates(JsonReader& reader);

// Null gives none; otherwise the stored atlas clamped and laid into texels.
std::expected<std::optional<MaterialAtlas>, JsonError> deserialize_material_atlas(JsonReader& reader,
                                                                                  AtlasTexelBudget& budget);
std::expected<std::optional<MaterialAtlas>, JsonError> deserialize_material_atlas(JsonReader& reader);

}  // namespace rulka::format
