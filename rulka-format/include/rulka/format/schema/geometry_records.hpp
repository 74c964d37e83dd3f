#pragma once
// Stored JSON form of the geometry and mesh records: Vector2, Vector3,
// EulerRotation, Transform, ColorRgba, Vertex, Edge, Face, StoredGrid and
// Mesh.
//
// emit_* write a record through a JsonEmitter (tree or stream);
// serialize_*_value build the record's value tree; serialize_*_field write
// "key": record into the object being emitted. deserialize_* read one record
// at the reader's place (object or array form) and leave the reader after it.
//
// Reading rules particular to these records: an edge's crease is clamped into
// 0..1 (NaN and infinities give 0); the length of an edge's "vertexIDs" and
// of a face's "uvs" are not checked; ids are not checked for uniqueness or
// reference. A paint grid is normalised (see paint_grid.hpp) and fails with
// "paint grid exceeds supported cell count" past 2^24 cells.
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "rulka/base/vector.hpp"
#include "rulka/core/document/mesh.hpp"
#include "rulka/core/document/transform.hpp"
#include "rulka/format/records/record.hpp"

namespace rulka::format {

// ---- writers ---------------------------------------------------------------

void emit_vector2(JsonEmitter& out, const Vector2& value);
void emit_vertex(JsonEmitter& out, const Vertex& value);
void emit_edge(JsonEmitter& out, const Edge& value);  // "crease" only when not <= 0 (NaN: null)
void emit_face(JsonEmitter& out, const Face& value);  // "materialID", "paintGrid" only when present
void emit_mesh(JsonEmitter& out, const Mesh& value);

JsonValue serialize_vector2_value(const Vector2& value);
JsonValue serialize_vector3_value(const Vector3& value);
JsonValue serialize_vector3_value(const EulerRotation& value);
JsonValue serialize_transform_value(const Transform& value);
JsonValue serialize_color_rgba_value(const ColorRgba& value);
JsonValue serialize_vertex_value(const Vertex& value);
JsonValue serialize_edge_value(const Edge& value);
JsonValue serialize_face_value(const Face& value);
JsonValue serialize_stored_grid_value(const StoredGrid& value);
JsonValue serialize_mesh_value(const Mesh& value);

void serialize_vector3_field(JsonEmitter& out, std::string_view key, const Vector3& value);
void serialize_vector3_field(JsonEmitter& out, std::string_view key, const EulerRotation& value);
void serialize_transform_field(JsonEmitter& out, std::string_view key, const Transform& value);
void serialize_color_field(JsonEmitter& out, std::string_view key, const ColorRgba& value);
void serialize_vertex_list_field(JsonEmitter& out, std::string_view key, std::span<const Vertex> vertices);
void serialize_edge_list_field(JsonEmitter& out, std::string_view key, std::span<const Edge> edges);
void serialize_face_list_field(JsonEmitter& out, std::string_view key, std::span<const Face> faces);
void serialize_mesh_field(JsonEmitter& out, std::string_view key, const Mesh& value);

// ---- text readers ----------------------------------------------------------

std::expected<Vector2, JsonError> deserialize_vector2(JsonReader& reader);
std::expected<std::vector<Vector2>, JsonError> visit_vector2_seq(JsonReader& reader);
std::expected<Vector3, JsonError> deserialize_vector3(JsonReader& reader);
std::expected<EulerRotation, JsonError> deserialize_euler_rotation(JsonReader& reader);
std::expected<Transform, JsonError> deserialize_transform(JsonReader& reader);
std::expected<ColorRgba, JsonError> deserialize_color_rgba(JsonReader& reader);
std::expected<Vertex, JsonError> deserialize_vertex(JsonReader& reader);
std::expected<Edge, JsonError> deserialize_edge(JsonReader& reader);
std::expected<Face, JsonError> deserialize_face(JsonReader& reader);
// Read and normalised, drawing padding from the reader's paint-cell budget.
std::expected<StoredGrid, JsonError> deserialize_stored_grid(JsonReader& reader);
std::expected<Mesh, JsonError> deserialize_mesh(JsonReader& reader);

// ---- value-tree readers ----------------------------------------------------

std::expected<Vector3, JsonError> vector3_from_value(const JsonValue& value);

}  // namespace rulka::format
