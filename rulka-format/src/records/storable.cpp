/*
 * Keeps NaN and infinities out of stored files. The field writers pass values through storable,
 * which changes them only in stored form, while the mesh pair works without looking at the
 * emitter: mesh_is_finite tests and finite_mesh repairs a copy, leaving the choice to the caller.
 */
#include "records/storable.hpp"

#include "rulka/format/schema/geometry_records.hpp"

namespace rulka::format {
namespace {

bool is_finite(Vector2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }
float or_zero(float v) { return std::isfinite(v) ? v : 0.0f; }

}  // namespace

void serialize_storable_f32_field(JsonEmitter& out, std::string_view key, float value, float fallback) {
  serialize_f32_field(out, key, storable(out, value, fallback));
}

void serialize_storable_vector3_field(JsonEmitter& out, std::string_view key, Vector3 value, Vector3 fallback) {
  serialize_vector3_field(out, key, storable(out, value, fallback));
}

void serialize_storable_vector2_list_field(JsonEmitter& out, std::string_view key, const std::vector<Vector2>& values) {
  out.key(key);
  out.begin_array();
  for (const Vector2& value : values) emit_vector2(out, storable(out, value, Vector2{}));
  out.end_array();
}

// Stops at the first non-finite float. It has to cover the same members as finite_mesh, or a bad
// value would go unnoticed.
bool mesh_is_finite(const Mesh& mesh) {
  for (const Vertex& vertex : mesh.vertices) {
    if (!is_finite(vertex.position)) return false;
  }
  for (const Edge& edge : mesh.edges) {
    if (!std::isfinite(edge.crease)) return false;
  }
  for (const Face& face : mesh.faces) {
    for (const Vector2& uv : face.uvs) {
      if (!is_finite(uv)) return false;
    }
  }
  return true;
}

Mesh finite_mesh(const Mesh& mesh) {
  Mesh copy = mesh;
  for (Vertex& vertex : copy.vertices) {
    Vector3& p = vertex.position;
    // Components are repaired one by one: (NaN, 2, 3) becomes (0, 2, 3).
    p = {or_zero(p.x), or_zero(p.y), or_zero(p.z)};
  }
  for (Edge& edge : copy.edges) {
    edge.crease = or_zero(edge.crease);
  }
  for (Face& face : copy.faces) {
    for (Vector2& uv : face.uvs) uv = {or_zero(uv.x), or_zero(uv.y)};
  }
  return copy;
}

}  // namespace rulka::format
