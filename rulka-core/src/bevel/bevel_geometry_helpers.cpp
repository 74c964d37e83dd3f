/*
 * Supplies the small geometric and topological steps of a bevel: rounding between two ends,
 * placing cut points along edges, carrying UVs over, building faces with a chosen orientation and
 * threading new vertices into existing sides. No state is kept between calls. A cut point is
 * shared through the caller's split cache, and each new one is also put in the caller's vertex map
 * and list, so later face building can find it by id.
 */
#include "rulka/core/bevel/bevel_geometry_helpers.hpp"

#include <algorithm>
#include <cmath>

#include "rulka/base/id_source.hpp"
#include "rulka/core/geometry/polygon_normal.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/modeling/bevel_profile.hpp"
#include "rulka/core/modeling/vertex_corner_routines.hpp"

namespace rulka {

std::vector<Vertex> bevel_profile_points(const Vertex& start, const Vertex& end, const Vertex& corner, Vector3 axis,
                                         std::uint64_t segments) {
  if (segments < 2) return {start, end};
  // Only the average offset along the axis moves the centre; the offset across it is ignored. With
  // start 0.2 and end 0.4 along the unit axis, the centre moves 0.3 from the corner. An axis too
  // short to normalise leaves the centre on the corner.
  Vector3 centre = corner.position;
  const float axis_length = std::sqrt(dot(axis, axis));
  if (axis_length > 1e-4f) {
    const Vector3 unit = axis / axis_length;
    const double sum = static_cast<double>(dot(start.position - corner.position, unit)) +
                       static_cast<double>(dot(end.position - corner.position, unit));
    const auto half = static_cast<float>(sum / 2.0);
    centre = corner.position + unit * half;
  }
  return bevel_profile_vertices(start, end, centre, segments);
}

// Projects q onto the side from c to p and uses that fraction between the two UVs. With p 4 units
// from c and q 1 unit along, the fraction is 4 / 16 = 0.25. Points beyond either end are clamped
// to it.
Vector2 bevel_side_uv(Vector3 c, Vector3 p, Vector3 q, Vector2 uv_c, Vector2 uv_p) {
  const Vector3 side = p - c;
  // Holds the squared length, which is what the projection divides by.
  const float length = dot(side, side);
  const float t = length > 1e-6f ? std::clamp(dot(q - c, side) / length, 0.0f, 1.0f) : 0.0f;
  return uv_c + (uv_p - uv_c) * t;
}

std::optional<Uuid> bevel_edge_offset_point(const Vertex& from, const Vertex& to, float distance, EdgeSplitCache& cache,
                                            IdMap<Vertex>& vertex_map, std::vector<Vertex>& new_vertices) {
  const Vector3 v = to.position - from.position;
  const float length_squared = dot(v, v);
  const float length = std::sqrt(length_squared);
  if (!(length > 1e-4f)) return std::nullopt;
  // Stopping at 0.45 of the length keeps cuts from both ends apart: on an edge of length 2 each
  // goes at most 0.9 in, leaving 0.2 between them.
  const float clamped = std::clamp(std::max(distance, 0.0f), 0.0f, 0.45f * length);
  const Vector3 point = from.position + v * (clamped / length);
  if (point == from.position) return std::nullopt;
  const EdgeKey key = make_edge_key(from.id, to.id);
  float t = length_squared > 1e-6f ? std::clamp(dot(point - from.position, v) / length_squared, 0.0f, 1.0f) : 0.0f;
  // Cached fractions run from the key's first end whichever way the edge is walked. A cut 0.25
  // from the other end is stored as 0.75, so both directions find the same vertex.
  if (key.first != from.id) t = 1.0f - t;
  auto& entries = cache[key];
  for (const auto& entry : entries) {
    if (std::fabs(entry.t - t) <= 1e-4f) return entry.vertex;
  }
  const Vertex vertex{new_uuid(), point};
  entries.push_back({key, vertex.id, t});
  vertex_map[vertex.id] = vertex;
  new_vertices.push_back(vertex);
  return vertex.id;
}

std::optional<Face> face_wound_away_from_point(std::span<const Uuid> ids, const IdMap<Vertex>& vertex_map,
                                               Vector3 reference) {
  if (ids.size() < 3) return std::nullopt;
  IdSet distinct(ids.begin(), ids.end());
  if (distinct.size() != ids.size()) return std::nullopt;
  std::vector<Vector3> points;
  points.reserve(ids.size());
  for (const auto& id : ids) {
    const auto found = vertex_map.find(id);
    if (found == vertex_map.end()) return std::nullopt;
    points.push_back(found->second.position);
  }
  const auto normal = polygon_unit_normal(points);
  if (!normal) return std::nullopt;
  Vector3 mean{};
  for (const auto& point : points) mean += point;
  mean = mean / static_cast<float>(points.size());
  Face face;
  face.id = new_uuid();
  face.vertex_ids.assign(ids.begin(), ids.end());
  // Reversing the ids flips the normal. A reference in the plane of the face gives zero and keeps
  // the order passed in.
  if (dot(*normal, mean - reference) < 0.0f) std::reverse(face.vertex_ids.begin(), face.vertex_ids.end());
  return face;
}

bool face_has_side(const Face& face, const Uuid& a, const Uuid& b) {
  const std::size_t n = face.vertex_ids.size();
  for (std::size_t h = 0; h < n; ++h) {
    const Uuid& x = face.vertex_ids[h];
    const Uuid& y = face.vertex_ids[(h + 1) % n];
    if ((x == a && y == b) || (x == b && y == a)) return true;
  }
  return false;
}

bool splice_chain_into_face(std::span<const Vertex> chain, Face& face) {
  if (chain.size() <= 2) return false;
  const Uuid& first = chain.front().id;
  const Uuid& last = chain.back().id;
  const std::size_t n = face.vertex_ids.size();
  for (std::size_t h = 0; h < n; ++h) {
    const Uuid& x = face.vertex_ids[h];
    const Uuid& y = face.vertex_ids[(h + 1) % n];
    const bool forward = x == first && y == last;
    const bool backward = x == last && y == first;
    if (!forward && !backward) continue;
    std::vector<Uuid> inserted;
    for (std::size_t i = 1; i + 1 < chain.size(); ++i) inserted.push_back(chain[i].id);
    // The ids must follow the face's own direction: for face A, B, C and chain B, x, y, A the side
    // is met backwards, giving A, y, x, B, C.
    if (backward) std::reverse(inserted.begin(), inserted.end());
    // Read before the ids are inserted, while there is still one UV per old corner.
    auto uvs = face_corner_uvs(face);
    const auto new_uvs = edge_splice_uvs(inserted.size(), 0, inserted.size(), uvs[h], uvs[(h + 1) % n]);
    const auto at = static_cast<std::ptrdiff_t>(h + 1);
    face.vertex_ids.insert(face.vertex_ids.begin() + at, inserted.begin(), inserted.end());
    uvs.insert(uvs.begin() + at, new_uvs.begin(), new_uvs.end());
    face.uvs = std::move(uvs);
    return true;
  }
  return false;
}

// Stops at the first face that takes the chain. That face no longer has the direct side, so
// another call with the same chain goes on to the next face that has it.
void splice_edge_vertices_into_faces(std::span<const Vertex> chain, std::vector<Face>& faces) {
  if (chain.size() <= 2) return;
  for (auto& face : faces) {
    if (splice_chain_into_face(chain, face)) return;
  }
}

}  // namespace rulka
