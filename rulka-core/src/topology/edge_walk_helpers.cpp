/*
 * Supplies the lookups and filters used to walk and classify edges: maps from vertex pairs or ids
 * to edges, positions, normals and corner UVs, and passes that pick edges or faces by geometry or
 * by how many faces use a side. Vertex pairs are turned into EdgeKey values, which lets use
 * counts, face lists and edge ids be joined. Filters such as edges_in_axis_plane skip records they
 * cannot resolve, whereas collect_quad_positions and reversed_mapped_ids return nothing at the
 * first gap.
 */
#include "rulka/core/topology/edge_walk_helpers.hpp"

#include <algorithm>
#include <cmath>

#include "rulka/core/geometry/polygon_normal.hpp"
#include "rulka/core/mesh/edges.hpp"

namespace rulka {

EdgeKeyMap<Uuid> index_edges_by_vertex_pair(std::span<const Edge> edges) {
  EdgeKeyMap<Uuid> index;
  index.reserve(edges.size());
  for (const Edge& edge : edges) {
    // A later edge overwrites an earlier one with the same key, so duplicates resolve to the last
    // id in the list.
    if (edge.vertex_ids.size() == 2) index[make_edge_key(edge.vertex_ids[0], edge.vertex_ids[1])] = edge.id;
  }
  return index;
}

IdMap<Vector3> face_normals_by_id(std::span<const Face> faces, const IdMap<Vector3>& positions) {
  IdMap<Vector3> normals;
  std::vector<Vector3> corners;
  for (const Face& face : faces) {
    corners.clear();
    bool complete = true;
    for (const Uuid& id : face.vertex_ids) {
      const auto found = positions.find(id);
      if (found == positions.end()) {
        complete = false;
        break;
      }
      corners.push_back(found->second);
    }
    // One unknown corner is enough to leave the face without an entry, so no normal comes from a
    // partial outline.
    if (!complete) continue;
    if (const auto normal = polygon_unit_normal(corners)) normals[face.id] = *normal;
  }
  return normals;
}

IdMap<Vector2> corner_uvs_by_vertex(std::span<const Uuid> vertex_ids, std::span<const Vector2> uvs) {
  IdMap<Vector2> map;
  // The shorter list sets the limit: 4 ids with 3 UVs fill three entries. A vertex listed twice
  // keeps its last UV.
  const std::size_t n = std::min(vertex_ids.size(), uvs.size());
  for (std::size_t i = 0; i < n; ++i) map[vertex_ids[i]] = uvs[i];
  return map;
}

std::vector<Vector2> lookup_corner_uvs(std::span<const Uuid> vertex_ids, const IdMap<Vector2>& uvs) {
  std::vector<Vector2> out;
  out.reserve(vertex_ids.size());
  for (const Uuid& id : vertex_ids) {
    const auto found = uvs.find(id);
    // A vertex without a UV still gets a default one, which keeps the output parallel to
    // vertex_ids.
    out.push_back(found == uvs.end() ? Vector2{} : found->second);
  }
  return out;
}

EdgeKeySet edge_keys_of_pairs(const std::deque<std::pair<Uuid, Uuid>>& pairs) {
  EdgeKeySet keys;
  for (const auto& [a, b] : pairs) keys.insert(make_edge_key(a, b));
  return keys;
}

IdMap<Vector3> positions_by_id_from_pairs(std::span<const Uuid> ids, std::span<const Vector3> positions) {
  IdMap<Vector3> map;
  const std::size_t n = std::min(ids.size(), positions.size());
  for (std::size_t i = 0; i < n; ++i) map[ids[i]] = positions[i];
  return map;
}

std::optional<std::array<Vector3, 4>> collect_quad_positions(const std::array<std::optional<Vector3>, 4>& corners) {
  std::array<Vector3, 4> out{};
  for (std::size_t i = 0; i < 4; ++i) {
    if (!corners[i]) return std::nullopt;
    out[i] = *corners[i];
  }
  return out;
}

std::vector<SegmentHit> vertices_on_segment(std::span<const Vertex> vertices, Vector3 start, Vector3 direction,
                                            float divisor, float tolerance) {
  std::vector<SegmentHit> hits;
  for (const Vertex& vertex : vertices) {
    // With divisor equal to the squared length of direction, t is the fraction along the segment:
    // direction (2, 0, 0), divisor 4 and a vertex offset of (1, 0, 0) give 2 / 4 = 0.5.
    const float t = dot(vertex.position - start, direction) / divisor;
    // The negated form also rejects a NaN t, which a zero divisor with a zero dot product
    // produces.
    if (!(t >= -tolerance && t <= 1.0f + tolerance)) continue;
    const float clamped = std::clamp(t, 0.0f, 1.0f);
    const Vector3 offset = start + direction * clamped - vertex.position;
    // The distance is measured to the clamped point, so a vertex just past an end is judged
    // against that end. Here tolerance is a distance, while in the range test above it is a
    // fraction of the segment.
    if (dot(offset, offset) <= tolerance * tolerance) hits.push_back({vertex.id, clamped, vertex.position});
  }
  return hits;
}

IdSet edge_ids_along_vertex_chain(std::span<const SegmentHit> hits, const EdgeKeyMap<Uuid>& edge_index) {
  IdSet ids;
  // Only consecutive hits are joined, so they must already be sorted along the segment;
  // vertices_on_segment returns them in vertex-list order. Fewer than two hits give an empty set.
  for (std::size_t i = 1; i < hits.size(); ++i) {
    const auto found = edge_index.find(make_edge_key(hits[i - 1].vertex_id, hits[i].vertex_id));
    if (found != edge_index.end()) ids.insert(found->second);
  }
  return ids;
}

std::vector<AxisPlane> axis_planes_of_segment(Vector3 a, Vector3 b) {
  std::vector<AxisPlane> planes;
  const float ca[3] = {a.x, a.y, a.z};
  const float cb[3] = {b.x, b.y, b.z};
  for (int k = 0; k < 3; ++k) {
    // A segment can lie in several planes: from (0, 0, 0) to (1, 0, 0) it matches y = 0 and z = 0,
    // and one with nearly equal ends matches all three axes.
    if (std::fabs(ca[k] - cb[k]) < 0.001f) {
      planes.push_back({k, static_cast<float>((static_cast<double>(ca[k]) + static_cast<double>(cb[k])) / 2.0)});
    }
  }
  return planes;
}

std::vector<Edge> edges_in_axis_plane(std::span<const Edge> edges, const IdMap<Vector3>& positions, int axis,
                                      float value) {
  // Any axis other than 0 or 1 is read as z.
  const auto coordinate = [axis](Vector3 p) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; };
  std::vector<Edge> out;
  for (const Edge& edge : edges) {
    if (edge.vertex_ids.size() != 2) continue;
    const auto a = positions.find(edge.vertex_ids[0]);
    const auto b = positions.find(edge.vertex_ids[1]);
    if (a == positions.end() || b == positions.end()) continue;
    if (std::fabs(coordinate(a->second) - value) < 0.001f && std::fabs(coordinate(b->second) - value) < 0.001f) {
      out.push_back(edge);
    }
  }
  return out;
}

// The threshold is a cosine, so a smaller dot product means a sharper fold: at 0.5, about 60
// degrees, perpendicular unit normals with a dot of 0 make the edge hard.
IdSet hard_edge_ids(EdgeKeyMap<std::vector<Uuid>> edge_faces, const IdMap<Vector3>& face_normals, float threshold,
                    const EdgeKeyMap<Uuid>& edge_index) {
  IdSet ids;
  for (const auto& [key, faces] : edge_faces) {
    // An open side, or one with three or more faces, has no single pair of normals to compare.
    if (faces.size() != 2) continue;
    const auto n1 = face_normals.find(faces[0]);
    const auto n2 = face_normals.find(faces[1]);
    if (n1 == face_normals.end() || n2 == face_normals.end()) continue;
    // NaN never compares below the threshold.
    if (!(fused_dot(n1->second, n2->second) < threshold)) continue;
    const auto edge = edge_index.find(key);
    if (edge != edge_index.end()) ids.insert(edge->second);
  }
  return ids;
}

IdSet shared_edge_ids(EdgeKeyMap<std::uint64_t> counts, const EdgeKeyMap<Uuid>& edge_index) {
  IdSet ids;
  for (const auto& [key, count] : counts) {
    if (count <= 1) continue;
    const auto edge = edge_index.find(key);
    if (edge != edge_index.end()) ids.insert(edge->second);
  }
  return ids;
}

// Walks backwards so that the mapped outline has the opposite winding: (a, b, c) gives the images
// of c, b, a. One unmapped id voids the whole result.
std::optional<std::vector<Uuid>> reversed_mapped_ids(std::span<const Uuid> vertex_ids, const IdMap<Uuid>& map) {
  std::vector<Uuid> out;
  out.reserve(vertex_ids.size());
  for (auto it = vertex_ids.rbegin(); it != vertex_ids.rend(); ++it) {
    const auto found = map.find(*it);
    if (found == map.end()) return std::nullopt;
    out.push_back(found->second);
  }
  return out;
}

std::vector<Face> clone_faces_in_set(std::span<const Face> faces, const IdSet& face_ids) {
  std::vector<Face> out;
  for (const Face& face : faces) {
    if (face_ids.contains(face.id)) out.push_back(face);
  }
  return out;
}

IdSet faces_with_open_side(std::span<const Face> faces, const EdgeKeyMap<std::uint64_t>& counts) {
  IdSet ids;
  for (const Face& face : faces) {
    if (face.vertex_ids.empty()) continue;
    for (const EdgeKey& key : next_face_edge_key(face.vertex_ids)) {
      const auto found = counts.find(key);
      // Any count other than exactly 2 qualifies, so a side shared by three faces marks its face
      // as well, and so does a side missing from counts.
      if (found == counts.end() || found->second != 2) {
        ids.insert(face.id);
        break;
      }
    }
  }
  return ids;
}

IdSet interior_face_ids(std::span<const Face> faces, const EdgeKeyMap<std::uint64_t>& counts) {
  IdSet ids;
  for (const Face& face : faces) {
    bool interior = true;
    // A face with fewer than two corners has no sides to fail the test and is therefore reported
    // as interior.
    if (face.vertex_ids.size() >= 2) {
      for (const EdgeKey& key : next_face_edge_key(face.vertex_ids)) {
        const auto found = counts.find(key);
        // Two or more uses pass here, so a face with a side used three times can be in both this
        // result and that of faces_with_open_side.
        if (found == counts.end() || found->second < 2) {
          interior = false;
          break;
        }
      }
    }
    if (interior) ids.insert(face.id);
  }
  return ids;
}

}  // namespace rulka
