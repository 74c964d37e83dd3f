/*
 * Gathers small helpers for mesh edits: copying faces onto other vertices, detecting moved
 * vertices, remapping palette indices and making the points for arcs and loop cuts. They do not
 * call one another and need no particular order. Several also write through reference arguments,
 * appending to a caller's list or filling its map, so what was already in there matters.
 */
#include "rulka/core/modeling/mesh_closures.hpp"

#include <algorithm>
#include <cmath>

#include "rulka/base/float.hpp"
#include "rulka/base/id_source.hpp"

namespace rulka {

// The UVs are carried over as they are, so their pairing with corners by index relies on
// vertex_map holding each corner; an id it lacks is left out of the copy.
std::vector<Face> copy_faces_with_new_ids(std::span<const Face> faces, const IdMap<Uuid>& vertex_map) {
  std::vector<Face> copies;
  copies.reserve(faces.size());
  for (const Face& face : faces) {
    Face copy;
    copy.id = new_uuid();
    copy.vertex_ids.reserve(face.vertex_ids.size());
    for (const Uuid& id : face.vertex_ids) {
      const auto it = vertex_map.find(id);
      if (it != vertex_map.end()) copy.vertex_ids.push_back(it->second);
    }
    copy.material_id = face.material_id;
    copy.uvs = face.uvs;
    copy.paint_grid = face.paint_grid;
    copies.push_back(std::move(copy));
  }
  return copies;
}

IdSet collect_moved_vertex_ids(IdMap<Vector3> moved, const IdMap<Vector3>& original) {
  IdSet ids;
  for (const auto& [id, position] : moved) {
    const auto it = original.find(id);
    if (it == original.end()) continue;
    // The limit applies to the squared length, so it stands for a distance of 1e-4: a move of
    // 0.001 gives 1e-6 and counts, one of 0.00005 gives 2.5e-9 and does not.
    if (fused_length_squared(position - it->second) > 1e-8f) ids.insert(id);
  }
  return ids;
}

// Takes the best vector so far as start, so a search can be continued over several ranges. last is
// exclusive and cut at the corner count, and on equal lengths the later side wins, even over
// start.
Vector3 fold_longest_edge_vector(std::span<const Vector3> corners, std::size_t first, std::size_t last, Vector3 start) {
  const std::size_t n = corners.size();
  Vector3 best = start;
  float best_length = fused_length_squared(start);
  for (std::size_t i = first; i < last && i < n; ++i) {
    const Vector3 side = corners[(i + 1) % n] - corners[i];
    const float length = fused_length_squared(side);
    if (!total_order_less(length, best_length)) {
      best = side;
      best_length = length;
    }
  }
  return best;
}

// Returns one entry per old palette id, empty where the material is unmapped or its index does not
// fit. With new_palette {X} and old ids A, B, C, where A maps to Y, B to X and C to nothing, the
// result is 1, 0, empty, and the palette becomes {X, Y}.
std::vector<std::optional<std::uint16_t>> remap_atlas_palette_entries(std::span<const Uuid> old_palette,
                                                                      const IdMap<Uuid>& material_map,
                                                                      std::vector<Uuid>& new_palette) {
  // Index of each new palette entry (the first of repeated ids), kept in step
  // with appends so the remap stays linear.
  IdMap<std::size_t> index_of;
  // Walks backwards so that the lowest index of a repeated id is written last and stays.
  for (std::size_t k = new_palette.size(); k-- > 0;) index_of[new_palette[k]] = k;
  std::vector<std::optional<std::uint16_t>> result;
  result.reserve(old_palette.size());
  for (const Uuid& old_id : old_palette) {
    const auto mapped = material_map.find(old_id);
    if (mapped == material_map.end()) {
      result.emplace_back();
      continue;
    }
    const auto found = index_of.find(mapped->second);
    if (found != index_of.end()) {
      result.push_back(found->second < 65535 ? std::optional<std::uint16_t>(static_cast<std::uint16_t>(found->second))
                                             : std::nullopt);
      continue;
    }
    // The highest index handed out is 65534, the same limit as for entries found above.
    if (new_palette.size() > 65534) {
      result.emplace_back();
      continue;
    }
    // The size is the index of the entry about to be added, so it must be read before the
    // push_back.
    index_of.emplace(mapped->second, new_palette.size());
    result.push_back(static_cast<std::uint16_t>(new_palette.size()));
    new_palette.push_back(mapped->second);
  }
  return result;
}

// Points of a half circle with x running from 1 down to 0. With 2 segments, k = 0, 1, 2 give about
// (1, 0), (0.5, 1) and (0, 0). height does not scale the arc; at 1e-4 or less it flattens y to 0.
std::vector<Vector2> arc_profile_points(std::uint64_t first, std::uint64_t last, std::uint64_t segments, float height) {
  std::vector<Vector2> points;
  const float n = static_cast<float>(std::max<std::uint64_t>(std::min<std::uint64_t>(segments, 65535), 1));
  for (std::uint64_t k = first; k <= last; ++k) {
    const float t = static_cast<float>(std::min<std::uint64_t>(k, 65535)) / n * kPi;
    const float x = static_cast<float>((std::cos(static_cast<double>(t)) + 1.0) * 0.5);
    points.push_back({x, height > 1e-4f ? std::sin(t) : 0.0f});
    if (k == last) break;  // last may be the largest value
  }
  return points;
}

std::vector<std::pair<Vertex, Vertex>> loop_cut_split_vertices(std::span<const float> factors,
                                                               const LoopCutRails& rails, IdMap<Vector2>& uv_of_vertex,
                                                               std::vector<Vertex>& vertices) {
  std::vector<std::pair<Vertex, Vertex>> pairs;
  pairs.reserve(factors.size());
  const auto lerp3 = [](Vector3 p, Vector3 q, float s) { return p + (q - p) * s; };
  const auto lerp2 = [](Vector2 p, Vector2 q, float s) { return p + (q - p) * s; };
  for (const float factor : factors) {
    // Keeps the new vertices off the rail ends: a factor of 0 becomes 0.05, which is 0.5 along a
    // rail of length 10. NaN needs its own test because clamp would pass it through.
    const float s = std::isnan(factor) ? 0.05f : std::clamp(factor, 0.05f, 0.95f);
    Vertex a{new_uuid(), lerp3(rails.a0, rails.a1, s)};
    Vertex b{new_uuid(), lerp3(rails.b0, rails.b1, s)};
    uv_of_vertex[a.id] = lerp2(rails.uv_a0, rails.uv_a1, s);
    uv_of_vertex[b.id] = lerp2(rails.uv_b0, rails.uv_b1, s);
    // The list receives copies, so these lines must come before the moves into pairs.
    vertices.push_back(a);
    vertices.push_back(b);
    pairs.emplace_back(std::move(a), std::move(b));
  }
  return pairs;
}

// Rows may differ in length. One too short for the column is skipped, so fewer ids than rows can
// be appended; last_row is exclusive.
void collect_grid_column_ids(const std::vector<std::vector<Uuid>>& rows, std::size_t column, std::size_t first_row,
                             std::size_t last_row, std::vector<Uuid>& out) {
  for (std::size_t r = first_row; r < last_row && r < rows.size(); ++r) {
    if (column < rows[r].size()) out.push_back(rows[r][column]);
  }
}

// The id is not looked up in the mesh, so the caller answers for its being there.
MeshEditResult wrap_single_selected_id(Mesh mesh, const Uuid& element_id) {
  MeshEditResult result{std::move(mesh), {}};
  result.element_ids.insert(element_id);
  return result;
}

// Equal ids leave a set of one.
IdSet id_pair_set(const Uuid& a, const Uuid& b) {
  IdSet ids;
  ids.insert(a);
  ids.insert(b);
  return ids;
}

}  // namespace rulka
