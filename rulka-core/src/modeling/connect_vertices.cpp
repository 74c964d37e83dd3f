#include "rulka/core/modeling/connect_vertices.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "rulka/base/float.hpp"
#include "rulka/core/geometry/polygon_normal.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/mesh/vertex_lookup.hpp"
#include "rulka/core/modeling/cut_appearance.hpp"
#include "rulka/core/modeling/knife_cut.hpp"
#include "rulka/core/modeling/knife_split.hpp"
#include "rulka/core/modeling/tool_face_helpers.hpp"

namespace rulka {

namespace {

struct ChainPoint {
  Uuid vertex;
  float t = 0;
  Vector3 position{};
};

// The two parts of `face` on either side of its diagonal between corners i
// and j, in its winding, with its material, corner UVs and paint; nothing
// when either part is not a proper polygon.
std::optional<std::array<Face, 2>> split_along_diagonal(const Face& face, std::size_t i, std::size_t j,
                                                        const IdMap<Vector3>& positions) {
  std::array<std::optional<Face>, 2> parts{build_oriented_face(positions, collect_cyclic_span(face.vertex_ids, i, j)),
                                           build_oriented_face(positions, collect_cyclic_span(face.vertex_ids, j, i))};
  if (!parts[0] || !parts[1]) return std::nullopt;
  const std::vector<Vector2> uvs = face_corner_uvs(face);
  IdMap<Vector2> uv_of;
  for (std::size_t c = 0; c < face.vertex_ids.size(); ++c) uv_of.insert_or_assign(face.vertex_ids[c], uvs[c]);
  for (auto& part : parts) {
    part->material_id = face.material_id;
    std::vector<Vector3> corners;
    for (const Uuid& id : part->vertex_ids) {
      part->uvs.push_back(uv_of.at(id));
      corners.push_back(positions.at(id));
    }
    part->paint_grid = resample_cut_face_paint(face.paint_grid, corners, part->uvs);
  }
  return std::array<Face, 2>{std::move(*parts[0]), std::move(*parts[1])};
}

// Step 5: every face holding both vertices as corners splits along the
// diagonal between them.
bool split_faces_holding_both(const Mesh& input, Mesh& copy, const Uuid& v1, const Uuid& v2,
                              const IdMap<Vector3>& positions) {
  bool changed = false;
  for (const Face& face : input.faces) {
    const auto& ids = face.vertex_ids;
    const auto first1 = std::find(ids.begin(), ids.end(), v1);
    const auto first2 = std::find(ids.begin(), ids.end(), v2);
    if (first1 == ids.end() || first2 == ids.end()) continue;
    const auto at = std::find_if(copy.faces.begin(), copy.faces.end(), [&](const Face& f) { return f.id == face.id; });
    if (at == copy.faces.end()) continue;
    if (std::any_of(ids.begin(), ids.end(), [&](const Uuid& id) { return !positions.contains(id); })) continue;
    auto i = static_cast<std::size_t>(first1 - ids.begin());
    auto j = static_cast<std::size_t>(first2 - ids.begin());
    if (j < i) std::swap(i, j);
    auto parts = split_along_diagonal(face, i, j, positions);
    if (!parts) continue;
    copy.faces.erase(at);
    copy.faces.push_back(std::move((*parts)[0]));
    copy.faces.push_back(std::move((*parts)[1]));
    changed = true;
  }
  return changed;
}

// Vertices of the mesh on the segment A + t d, sorted by t and thinned so
// that near-equal points count once. Other vertices lying on the two ends
// (a seam's twin, another shell) never stand in for them.
std::vector<ChainPoint> chain_along_segment(const Mesh& mesh, const Uuid& v1, const Uuid& v2, Vector3 a, Vector3 d,
                                            float tolerance) {
  const float length_squared = dot(d, d);
  const Vector3 b = a + d;
  const auto on_end = [&](Vector3 p) {
    const Vector3 to_a = p - a;
    const Vector3 to_b = p - b;
    return dot(to_a, to_a) <= tolerance * tolerance || dot(to_b, to_b) <= tolerance * tolerance;
  };
  std::vector<ChainPoint> chain;
  for (const Vertex& vertex : mesh.vertices) {
    if (vertex.id != v1 && vertex.id != v2 && on_end(vertex.position)) continue;
    float t = dot(vertex.position - a, d) / length_squared;
    if (!(t >= -tolerance && t <= 1.0f + tolerance)) continue;
    t = std::clamp(t, 0.0f, 1.0f);
    const Vector3 off = vertex.position - (a + d * t);
    if (!(dot(off, off) <= tolerance * tolerance)) continue;
    chain.push_back({vertex.id, t, vertex.position});
  }
  std::stable_sort(chain.begin(), chain.end(),
                   [](const ChainPoint& x, const ChainPoint& y) { return total_order_less(x.t, y.t); });
  std::vector<ChainPoint> kept;
  for (const ChainPoint& point : chain) {
    if (!kept.empty()) {
      const Vector3 off = point.position - kept.back().position;
      if (!(std::fabs(point.t - kept.back().t) > tolerance && dot(off, off) > tolerance * tolerance)) continue;
    }
    kept.push_back(point);
  }
  return kept;
}

// False only when the face surely misses the segment: all its corners lie
// clearly to one side of the segment's line in the face's plane, or clearly
// before its start or past its end. Cutting copies the mesh, so faces far
// from the segment are passed over before that.
bool segment_may_cross(std::span<const Vector3> corners, Vector3 normal, Vector3 a, Vector3 d, float tolerance) {
  const Vector3 across = cross(normal, d);
  const float length_squared = dot(d, d);
  const float slack = tolerance * std::sqrt(length_squared);
  bool left = true, right = true, before = true, after = true;
  for (const Vector3& corner : corners) {
    const Vector3 from_a = corner - a;
    const float side = dot(from_a, across);
    const float along = dot(from_a, d);
    left = left && side > slack;
    right = right && side < -slack;
    before = before && along < -slack;
    after = after && along > length_squared + slack;
  }
  return !(left || right || before || after);
}

}  // namespace

std::optional<MeshEditResult> connect_vertices(const Mesh& mesh, const IdSet& vertex_ids, float tolerance) {
  if (vertex_ids.size() != 2) return std::nullopt;
  std::vector<const Vertex*> ends;
  for (const Vertex& vertex : mesh.vertices) {
    if (vertex_ids.contains(vertex.id)) ends.push_back(&vertex);
  }
  if (ends.size() != 2 || ends[0]->id == ends[1]->id) return std::nullopt;
  const Uuid v1 = ends[0]->id;
  const Uuid v2 = ends[1]->id;

  for (const Edge& edge : mesh.edges) {
    if (edge.vertex_ids.empty()) continue;
    bool only_ends = true;
    bool has1 = false, has2 = false;
    for (const Uuid& id : edge.vertex_ids) {
      has1 = has1 || id == v1;
      has2 = has2 || id == v2;
      only_ends = only_ends && (id == v1 || id == v2);
    }
    if (only_ends && has1 && has2) return MeshEditResult{mesh, IdSet{edge.id}};
  }

  const Vector3 a = ends[0]->position;
  const Vector3 b = ends[1]->position;
  const Vector3 d = b - a;
  if (!(dot(d, d) > tolerance * tolerance)) return std::nullopt;
  const float plane_tolerance = std::max(10.0f * tolerance, 0.001f);

  const IdMap<Vector3> positions = index_vertex_positions(mesh.vertices);

  MeshEditResult result{mesh, {}};
  bool changed = split_faces_holding_both(mesh, result.mesh, v1, v2, positions);
  if (changed) sync_mesh_edges(result.mesh);

  // Step 6: cut the faces whose plane holds both points along the segment.
  // Each cut threads its new vertices into the faces across the cut sides,
  // so the next face along the segment meets them as corners and reuses
  // them: neighbours share their crossings without a weld, and no face is
  // left with a T-junction.
  std::vector<Vector3> corners;
  for (const Face& face : mesh.faces) {
    corners.clear();
    bool all = !face.vertex_ids.empty();
    for (const Uuid& id : face.vertex_ids) {
      const auto found = positions.find(id);
      if (found == positions.end()) {
        all = false;
        break;
      }
      corners.push_back(found->second);
    }
    if (!all) continue;
    const auto normal = polygon_unit_normal(corners);
    if (!normal) continue;
    if (!(std::fabs(dot(a - corners[0], *normal)) <= plane_tolerance &&
          std::fabs(dot(b - corners[0], *normal)) <= plane_tolerance)) {
      continue;
    }
    if (!segment_may_cross(corners, *normal, a, d, tolerance)) continue;
    if (auto cut = knife_cut_segment(result.mesh, face.id, a, b)) {
      result.mesh = std::move(cut->mesh);
      changed = true;
    }
  }
  if (!changed) return std::nullopt;

  // The edges along the segment must run from one vertex to the other;
  // a chain broken anywhere (a cut that stopped at a face out of the plane,
  // shells that only touch) is refused rather than reported as connected.
  const std::vector<ChainPoint> chain = chain_along_segment(result.mesh, v1, v2, a, d, tolerance);
  if (chain.size() < 2 || chain.front().vertex != v1 || chain.back().vertex != v2) return std::nullopt;
  const EdgeKeyMap<Uuid> edges = edge_ids_by_key(result.mesh.edges);
  for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
    const auto found = edges.find(make_edge_key(chain[i].vertex, chain[i + 1].vertex));
    if (found == edges.end()) return std::nullopt;
    result.element_ids.insert(found->second);
  }
  return result;
}

}  // namespace rulka
