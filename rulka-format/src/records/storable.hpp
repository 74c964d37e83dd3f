#pragma once
// Stored files have no spelling for NaN or an infinity: the printer writes
// null and every float reader refuses null, so one such value would make the
// whole project unreadable. The file writer (stored form) therefore stores the
// field's fallback in place of a non-finite value, the value an absent member
// would read as, or a neutral one for required members. The project-hash
// writer keeps the value as it is, so the hash still sees every change.
#include <cmath>
#include <string_view>

#include "rulka/base/vector.hpp"
#include "rulka/core/document/mesh.hpp"
#include "rulka/format/json/emitter.hpp"

namespace rulka::format {

inline float storable(const JsonEmitter& out, float value, float fallback) {
  return !out.stored_form() || std::isfinite(value) ? value : fallback;
}

inline Vector2 storable(const JsonEmitter& out, Vector2 value, Vector2 fallback) {
  return {storable(out, value.x, fallback.x), storable(out, value.y, fallback.y)};
}

inline Vector3 storable(const JsonEmitter& out, Vector3 value, Vector3 fallback) {
  return {storable(out, value.x, fallback.x), storable(out, value.y, fallback.y), storable(out, value.z, fallback.z)};
}

// serialize_f32_field with the fallback above.
void serialize_storable_f32_field(JsonEmitter& out, std::string_view key, float value, float fallback);
void serialize_storable_vector3_field(JsonEmitter& out, std::string_view key, Vector3 value, Vector3 fallback);
void serialize_storable_vector2_list_field(JsonEmitter& out, std::string_view key, const std::vector<Vector2>& values);

// Whether every float of the mesh (positions, corner uvs, creases) is finite.
bool mesh_is_finite(const Mesh& mesh);
// A copy whose non-finite positions and uvs are 0 and whose non-finite
// creases are 0 (a crease reads back through the same rule).
Mesh finite_mesh(const Mesh& mesh);

}  // namespace rulka::format
