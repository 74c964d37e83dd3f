/*
 * Replaces one face of a mesh by a cap with a given outline and a band of faces between that cap
 * and the old border. The points are ordered by angle, given fresh vertices, and joined to the
 * face's corners by bridging or by pairing. Each new face then takes its material, texture
 * coordinates and paint from the old one. The piece-making step needs only the face and its corner
 * positions; the mesh-level step looks those up, puts the pieces into a copy and syncs the edges.
 */
#include "rulka/core/csg/cut_ring_faces.hpp"

#include <algorithm>
#include <cmath>

#include "rulka/base/float.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/csg/cut_uv_source.hpp"
#include "rulka/core/csg/ring_bridging.hpp"
#include "rulka/core/geometry/polygon_normal.hpp"
#include "rulka/core/geometry/polygon_plane.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/mesh/vertex_lookup.hpp"
#include "rulka/core/mesh/winding.hpp"
#include "rulka/core/modeling/cut_appearance.hpp"
#include "rulka/core/modeling/loop_pairing.hpp"

namespace rulka {

namespace {

// Sum of squared distances between entries of equal index. The corners must be at least as many as
// the loop points; the caller compares only loops of equal size.
float loop_distance(std::span<const Vector3> loop, std::span<const Vector3> corners) {
  float sum = 0;
  for (std::size_t i = 0; i < loop.size(); ++i) {
    const Vector3 d = loop[i] - corners[i];
    sum += dot(d, d);
  }
  return sum;
}

// The vertex record of each corner id that the map holds, in corner order.
std::vector<Vertex> face_corner_vertices(std::span<const Uuid> corners, const IdMap<Vector3>& positions) {
  std::vector<Vertex> out;
  out.reserve(corners.size());
  for (const Uuid& id : corners) {
    if (const auto it = positions.find(id); it != positions.end()) out.push_back({id, it->second});
  }
  return out;
}

}  // namespace

// Orders the points by their angle about the centroid, measured in the plane across the normal.
// The input order is given up, except that points at equal angles keep it through the stable sort.
// The first point out is the one with the smallest atan2 value, not the first one passed in.
std::vector<Vector3> sort_points_around_centroid(std::span<const Vector3> points, Vector3 normal) {
  Vector3 centre{};
  for (const Vector3& p : points) centre += p;
  if (!points.empty()) centre = centre / static_cast<float>(points.size());
  const PlaneAxes axes = plane_axes_for_normal(normal);
  std::vector<std::pair<float, Vector3>> keyed;
  keyed.reserve(points.size());
  for (const Vector3& p : points) {
    const Vector3 d = p - centre;
    keyed.push_back({std::atan2(dot(d, axes.v), dot(d, axes.u)), p});
  }
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& x, const auto& y) { return total_order_less(x.first, y.first); });
  std::vector<Vector3> out;
  out.reserve(keyed.size());
  for (const auto& entry : keyed) out.push_back(entry.second);
  return out;
}

// Makes the band, the cap and their new vertices without touching a mesh. corners[i] must be the
// position of face.vertex_ids[i]. Gives nothing for fewer than three outline points, a count
// mismatch, an outline without a normal, or an empty band.
std::optional<CutRingPieces> cut_ring_pieces(const Face& face, std::span<const Vector3> corners,
                                             std::span<const Vector3> outline, CutRingBand band) {
  if (outline.size() < 3 || corners.size() != face.vertex_ids.size()) return std::nullopt;
  const auto normal = polygon_unit_normal(outline);
  if (!normal) return std::nullopt;
  std::vector<Vector3> ordered = sort_points_around_centroid(outline, *normal);
  // With equal counts, ring point i can be set against corner i, so the loop is aligned in both
  // directions and the closer one kept; a tie keeps the forward one. With unequal counts, say 6
  // points in a face of 4 corners, the angular order stands.
  if (ordered.size() == corners.size()) {
    std::vector<Vector3> forward = align_loop_start(corners, ordered);
    std::vector<Vector3> reversed_input(ordered.rbegin(), ordered.rend());
    std::vector<Vector3> backward = align_loop_start(corners, reversed_input);
    ordered =
        loop_distance(forward, corners) > loop_distance(backward, corners) ? std::move(backward) : std::move(forward);
  }

  CutRingPieces pieces;
  pieces.inner.reserve(ordered.size());
  for (const Vector3& p : ordered) pieces.inner.push_back({new_uuid(), p});
  // Only the face's own corners, its ring and the band's extra vertices are
  // looked up below: a map of those instead of the whole mesh.
  IdMap<Vector3> positions;
  positions.reserve(corners.size() + ordered.size());
  for (std::size_t i = 0; i < corners.size(); ++i) positions.emplace(face.vertex_ids[i], corners[i]);
  const std::vector<Vertex> outer = face_corner_vertices(face.vertex_ids, positions);

  if (band == CutRingBand::bridged) {
    RingBridge bridge = bridge_cut_rings(outer, pieces.inner);
    pieces.extra = std::move(bridge.new_vertices);
    pieces.band = std::move(bridge.band_faces);
  } else {
    pieces.band = pair_ring_loops(outer, pieces.inner);
  }
  if (pieces.band.empty()) return std::nullopt;

  pieces.cap.id = new_uuid();
  // The cap uses the same vertex ids as the inner side of the band, so the two share their edges
  // rather than merely touching.
  for (const Vertex& vertex : pieces.inner) pieces.cap.vertex_ids.push_back(vertex.id);

  const auto source = cut_uv_source(corners, face_corner_uvs(face));
  // Both sets must be in the map before dress runs, because it looks up positions with at(), which
  // throws on an id that is absent.
  add_vertex_positions(positions, pieces.inner);
  add_vertex_positions(positions, pieces.extra);
  const auto dress = [&](Face& cut_face) {
    std::vector<Vector3> points;
    points.reserve(cut_face.vertex_ids.size());
    for (const Uuid& id : cut_face.vertex_ids) points.push_back(positions.at(id));
    cut_face.material_id = face.material_id;
    cut_face.uvs.clear();
    for (const Vector3& p : points) {
      // Without a usable source, such as a face whose corners give no plane, each corner gets the
      // middle of the texture square.
      cut_face.uvs.push_back(source ? interpolate_cut_uv(*source, p) : Vector2{0.5f, 0.5f});
    }
    // The texture coordinates must be filled in first, since the paint is resampled from the
    // points together with them.
    cut_face.paint_grid = resample_cut_face_paint(face.paint_grid, points, cut_face.uvs);
  };
  for (Face& band_face : pieces.band) dress(band_face);
  dress(pieces.cap);
  return pieces;
}

// Builds a new mesh and leaves the input as it was. The untouched faces keep their order, followed
// by the band and last the cap, whose id is returned so that a caller can find or remove it.
std::optional<CutRingResult> build_cut_ring_faces(const Mesh& mesh, const Uuid& face_id,
                                                  std::span<const Vector3> outline, CutRingBand band) {
  if (outline.size() < 3 || mesh.faces.empty()) return std::nullopt;
  const auto found = std::find_if(mesh.faces.begin(), mesh.faces.end(), [&](const Face& f) { return f.id == face_id; });
  if (found == mesh.faces.end()) return std::nullopt;
  const Face& cut = *found;
  const std::size_t cut_index = static_cast<std::size_t>(found - mesh.faces.begin());

  const IdMap<Vector3> positions = index_vertex_positions(mesh.vertices);
  const auto corners = resolve_face_positions(cut, positions);
  if (!corners) return std::nullopt;
  auto pieces = cut_ring_pieces(cut, *corners, outline, band);
  if (!pieces) return std::nullopt;

  CutRingResult result;
  // The id is read here because the cap itself is moved into the mesh further down.
  result.cap_face_id = pieces->cap.id;
  Mesh& out = result.mesh;
  out.id = mesh.id;
  out.vertices.reserve(mesh.vertices.size() + pieces->inner.size() + pieces->extra.size());
  out.vertices = mesh.vertices;
  out.vertices.insert(out.vertices.end(), pieces->inner.begin(), pieces->inner.end());
  out.vertices.insert(out.vertices.end(), pieces->extra.begin(), pieces->extra.end());
  out.edges = mesh.edges;
  // One face goes and the cap comes, so only the band adds to the count: 6 faces with a band of 4
  // become 5 + 4 + 1 = 10, which is 6 + 4.
  out.faces.reserve(mesh.faces.size() + pieces->band.size());
  for (std::size_t i = 0; i < mesh.faces.size(); ++i) {
    if (i != cut_index) out.faces.push_back(mesh.faces[i]);
  }
  for (Face& face : pieces->band) out.faces.push_back(std::move(face));
  out.faces.push_back(std::move(pieces->cap));
  sync_mesh_edges(out);
  // Only the paired band has its winding settled afterwards over the whole mesh; bridged faces
  // keep the winding they were built with.
  if (band == CutRingBand::paired) orient_face_winding(out);
  return result;
}

}  // namespace rulka
