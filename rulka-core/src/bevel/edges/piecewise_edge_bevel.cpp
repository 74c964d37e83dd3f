/*
 * Bevels listed edges one after another on a working copy of the mesh. The end points of a listed
 * edge are read from the input, while the edges to bevel are searched by position in the current
 * mesh, because earlier bands may have split or replaced them. Each piece found is bevelled alone,
 * its band becomes the new current mesh, and the faces made are collected. Later edges therefore
 * depend on the results of earlier ones, and the list order matters.
 */
#include "rulka/core/bevel/piecewise_edge_bevel.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "rulka/base/float.hpp"
#include "rulka/core/bevel/bevel_band.hpp"
#include "rulka/core/mesh/vertex_lookup.hpp"

namespace rulka {
namespace {

// An edge of the current mesh lying on a listed edge's segment, with the
// parameter of its nearer end.
struct Piece {
  // An id and not a pointer, since each band replaces the mesh in which the edge was found.
  Uuid edge_id;
  float start = 0;
};

bool point_near_segment(Vector3 point, Vector3 p0, Vector3 d, float length_squared) {
  const float t = std::clamp(dot(point - p0, d) / length_squared, 0.0f, 1.0f);
  const Vector3 offset = point - (p0 + d * t);
  // The limit is a squared length, so points up to 0.01 from the segment pass.
  return dot(offset, offset) <= 1e-4f;
}

std::optional<Piece> edge_on_segment(const Edge& edge, const IdMap<Vector3>& positions, Vector3 p0, Vector3 d,
                                     float length_squared) {
  if (edge.vertex_ids.size() < 2) return std::nullopt;
  const auto a_at = positions.find(edge.vertex_ids[0]);
  const auto b_at = positions.find(edge.vertex_ids[1]);
  if (a_at == positions.end() || b_at == positions.end()) return std::nullopt;
  const Vector3 a = a_at->second, b = b_at->second;
  // Parameters run from 0 at p0 to 1 at the far end. On a segment of length 4, a piece from 1 to 3
  // gets 4/16 = 0.25 and 12/16 = 0.75, and so starts at 0.25.
  const float ta = dot(a - p0, d) / length_squared;
  const float tb = dot(b - p0, d) / length_squared;
  const auto within = [](float t) { return t >= -1e-4f && t <= 1.0001f; };
  if (!within(ta) || !within(tb)) return std::nullopt;
  // The parameters say nothing about sideways distance: an edge parallel to the segment but far
  // from it passes the test above and is dropped here.
  if (!point_near_segment(a, p0, d, length_squared) || !point_near_segment(b, p0, d, length_squared)) {
    return std::nullopt;
  }
  // Pieces no longer than 0.001 are left out; the negated comparison drops NaN lengths too.
  if (!(dot(a - b, a - b) > 1e-6f)) return std::nullopt;
  const float start = std::isnan(ta) ? tb : (std::isnan(tb) ? ta : std::min(ta, tb));
  return Piece{edge.id, start};
}

}  // namespace

std::optional<BevelResult> bevel_edges_piecewise(const Mesh& mesh, std::span<const Edge> edges, float amount,
                                                 std::uint8_t segments) {
  const IdMap<Vector3> input = index_vertex_positions(mesh.vertices);
  Mesh current = clone_mesh(mesh);
  IdSet created;
  for (const Edge& listed : edges) {
    // An unusable listed edge gives up the whole run, including bands already built, whereas a
    // piece that fails further down is only skipped.
    if (input.empty() || listed.vertex_ids.size() < 2) return std::nullopt;
    const auto p0_at = input.find(listed.vertex_ids[0]);
    const auto p1_at = input.find(listed.vertex_ids[1]);
    if (p0_at == input.end() || p1_at == input.end()) return std::nullopt;
    const Vector3 p0 = p0_at->second;
    const Vector3 d = p1_at->second - p0;
    const float length_squared = dot(d, d);
    // Guards the divisions by length_squared in the piece search.
    if (length_squared <= 1e-6f) continue;

    // Rebuilt for each listed edge, because the bands of the previous one have changed the
    // vertices.
    const IdMap<Vector3> positions = index_vertex_positions(current.vertices);
    std::vector<Piece> pieces;
    for (const Edge& edge : current.edges) {
      if (auto piece = edge_on_segment(edge, positions, p0, d, length_squared)) pieces.push_back(*piece);
    }
    // Pieces are taken from p0 onward; equal starts keep their order in the mesh.
    std::stable_sort(pieces.begin(), pieces.end(),
                     [](const Piece& a, const Piece& b) { return total_order_less(a.start, b.start); });
    for (const Piece& piece : pieces) {
      // Searched again for each piece, since the band before it may have removed this edge.
      const auto edge = std::find_if(current.edges.begin(), current.edges.end(),
                                     [&](const Edge& candidate) { return candidate.id == piece.edge_id; });
      if (edge == current.edges.end() || edge->vertex_ids.size() != 2) continue;
      auto band = build_bevel_band(current, EdgeKeySet{make_edge_key(edge->vertex_ids[0], edge->vertex_ids[1])}, amount,
                                   segments);
      if (!band) continue;
      current = std::move(band->mesh);
      created.insert(band->result_faces.begin(), band->result_faces.end());
    }
  }
  // When no piece could be bevelled, the caller gets nothing rather than an unchanged copy.
  if (created.empty()) return std::nullopt;
  return BevelResult{std::move(current), std::move(created)};
}

}  // namespace rulka
