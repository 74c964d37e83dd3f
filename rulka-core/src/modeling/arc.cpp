/*
 * Replaces selected four-sided faces with arches: a row of strips spanning the face, closed by a
 * cap at each end. The entry point validates its input, then passes each usable quad, with a
 * normal turned away from the mesh centroid, to a helper that builds the arch or gives up. The
 * source mesh is only read; edits go to a clone. New faces wait in a separate list until the
 * replaced ones are removed, and edges are synced last, once the face list is final.
 */
#include "rulka/core/modeling/arc.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "rulka/base/float.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/geometry/polygon_normal.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/face_filters.hpp"
#include "rulka/core/mesh/vertex_lookup.hpp"
#include "rulka/core/modeling/extrude_directions.hpp"
#include "rulka/core/modeling/mesh_closures.hpp"
#include "rulka/core/modeling/tool_face_helpers.hpp"

namespace rulka {

namespace {

// The first corner (in corner order) within 1e-3 of the point, as a vertex.
std::optional<Vertex> foot_corner(const Face& face, std::span<const Vector3> corners, Vector3 point) {
  for (std::size_t i = 0; i < corners.size(); ++i) {
    if (fused_length_squared(corners[i] - point) < 1e-6f) return Vertex{face.vertex_ids[i], corners[i]};
  }
  return std::nullopt;
}

// Holds the geometry for one quad until the whole arch is known to work. The vertices exclude the
// four feet, which the mesh already has: with s = 4 there are 6 new vertices, 4 strips and 2 caps.
struct ArchedFace {
  std::vector<Vertex> new_vertices;
  std::vector<Face> faces;  // strips, then the L cap, then the R cap
};

std::optional<ArchedFace> arch_one_face(const Face& face, std::span<const Vector3> p, Vector3 normal, std::uint32_t s,
                                        float height, bool rotated) {
  const auto frame = quad_principal_direction(p, height, rotated);
  if (!frame) return std::nullopt;
  const Vector3 a = frame->primary, b = frame->secondary;
  const float ha = frame->primary_half, hb = frame->secondary_half, h = frame->amount;
  std::vector<Vertex> left(s + 1), right(s + 1);
  std::vector<float> theta(s + 1);
  for (std::uint32_t k = 0; k <= s; ++k) {
    // The angle runs from 0 to pi, so the profile starts on the +b side and ends on the -b side.
    // With s = 4, k = 2 gives a quarter turn, the point h along the normal from the centre.
    theta[k] = static_cast<float>(k) / static_cast<float>(s) * kPi;
    const Vector3 pk = frame->centre + b * (hb * std::cos(theta[k])) + normal * (h * std::sin(theta[k]));
    left[k] = Vertex{new_uuid(), pk - a * ha};
    right[k] = Vertex{new_uuid(), pk + a * ha};
  }
  // The feet must be the face's own corners, so that the arch shares vertex ids with whatever else
  // uses them. A quad whose corners miss the computed feet is refused here.
  for (const std::uint32_t k : {0u, s}) {
    const auto l = foot_corner(face, p, left[k].position);
    const auto r = foot_corner(face, p, right[k].position);
    if (!l || !r) return std::nullopt;
    left[k] = *l;
    right[k] = *r;
  }
  ArchedFace arched;
  for (std::uint32_t k = 1; k < s; ++k) {
    arched.new_vertices.push_back(left[k]);
    arched.new_vertices.push_back(right[k]);
  }
  const float fs = static_cast<float>(s);
  for (std::uint32_t j = 0; j < s; ++j) {
    const float v0 = static_cast<float>(j) / fs, v1 = static_cast<float>(j + 1) / fs;
    // Half-way angle of the strip, used to pick its outward side: with s = 2 the first strip spans
    // 0 to 0.5 and faces pi / 4.
    const float mid = (v0 + v1) * kPi * 0.5f;
    const Vector3 outward = unit_or_zero(b * std::cos(mid) + normal * std::sin(mid));
    const Vertex corners[] = {left[j], right[j], right[j + 1], left[j + 1]};
    arched.faces.push_back(
        orient_face_toward(corners, outward, face.material_id, {{0, v0}, {1, v0}, {1, v1}, {0, v1}}));
  }
  const std::vector<Vector2> cap_uvs = arc_profile_points(0, s, s, 1.0f);
  arched.faces.push_back(orient_face_toward(left, -a, face.material_id, cap_uvs));
  arched.faces.push_back(orient_face_toward(right, a, face.material_id, cap_uvs));
  return arched;
}

}  // namespace

// Segments are clamped to 2..24, so 0 gives 2. Selected faces that cannot be arched are counted as
// skipped, and the call fails only when no face was arched.
std::expected<ArcResult, ArcError> arc_face(const Mesh& mesh, const IdSet& face_ids, std::uint8_t segments,
                                            float height, bool rotated) {
  if (!std::isfinite(height)) return std::unexpected(ArcError::invalid_height);
  if (face_ids.empty()) return std::unexpected(ArcError::no_faces);
  if (mesh.vertices.empty()) return std::unexpected(ArcError::no_vertices);
  const std::uint32_t s = std::clamp<std::uint32_t>(segments, 2, 24);
  const Vector3 centre = mesh_centroid(mesh.vertices);
  const IdMap<Vector3> positions = index_vertex_positions(mesh.vertices);

  ArcResult result{clone_mesh(mesh), {}, 0};
  IdSet consumed;
  std::vector<Face> new_faces;
  for (const Face& face : mesh.faces) {
    if (!face_ids.contains(face.id)) continue;
    const auto p = face.vertex_ids.size() == 4 ? resolve_face_positions(face, positions) : std::nullopt;
    // A degenerate quad is skipped like any other face that cannot be arched,
    // so one bad face does not cancel the rest of the selection.
    const auto n = p ? polygon_unit_normal(*p) : std::nullopt;
    if (!n) {
      ++result.skipped_faces;
      continue;
    }
    const Vector3 c = ((((*p)[0] + (*p)[1]) + (*p)[2]) + (*p)[3]) * 0.25f;
    // A dot product of exactly zero keeps the normal given by the winding.
    const Vector3 normal = fused_dot(*n, c - centre) < 0.0f ? -*n : *n;
    auto arched = arch_one_face(face, *p, normal, s, height, rotated);
    if (!arched) {
      ++result.skipped_faces;
      continue;
    }
    // Vertices are added only after the arch succeeded, so a skipped face leaves no stray ones
    // behind.
    result.mesh.vertices.insert(result.mesh.vertices.end(), arched->new_vertices.begin(), arched->new_vertices.end());
    for (const Face& made : arched->faces) result.new_face_ids.insert(made.id);
    new_faces.insert(new_faces.end(), std::make_move_iterator(arched->faces.begin()),
                     std::make_move_iterator(arched->faces.end()));
    consumed.insert(face.id);
  }
  if (result.new_face_ids.empty()) return std::unexpected(ArcError::nothing_arched);
  remove_faces_in_set(result.mesh.faces, consumed);
  result.mesh.faces.insert(result.mesh.faces.end(), std::make_move_iterator(new_faces.begin()),
                           std::make_move_iterator(new_faces.end()));
  sync_mesh_edges(result.mesh);
  return result;
}

}  // namespace rulka
