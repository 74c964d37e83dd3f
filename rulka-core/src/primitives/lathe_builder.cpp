/*
 * Revolves a 2D profile about the y axis into a mesh. The profile is smoothed, each point becomes
 * a ring of vertex ids, neighbouring rings are joined by faces, and open ends can be capped. Edges
 * are then derived from the faces, and the winding is settled last.
 */
#include "rulka/core/primitives/lathe_builder.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "rulka/base/float.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/face_constructors.hpp"
#include "rulka/core/mesh/winding.hpp"
#include "rulka/core/primitives/lathe_profile.hpp"

namespace rulka {

namespace {

constexpr float kAxisRadius = 1e-4f;

}  // namespace

std::expected<Mesh, MeshBuildError> build_lathe_mesh(std::span<const Vector2> profile, std::uint32_t segments,
                                                     std::uint8_t profile_subdivisions, bool bottom_cap, bool top_cap) {
  if (segments > kMaxSegmentCount) return std::unexpected(MeshBuildError::too_many_segments);
  if (profile.size() < 2) return new_empty_mesh();
  const std::vector<Vector2> points = smooth_lathe_profile(profile, profile_subdivisions);
  const std::size_t n = std::max<std::uint32_t>(segments, 3);

  std::vector<Vertex> vertices;
  std::vector<std::vector<Uuid>> rings;
  std::vector<bool> on_axis;
  rings.reserve(points.size());
  for (const Vector2& q : points) {
    const bool axis = q.x <= kAxisRadius;
    on_axis.push_back(axis);
    // An axis point has one vertex, but its ring repeats that id n times so that it can be walked
    // like the others. Separate vertices here would leave the tip unwelded.
    if (axis) {
      vertices.push_back({new_uuid(), {0, q.y, 0}});
      rings.emplace_back(n, vertices.back().id);
      continue;
    }
    std::vector<Uuid>& ring = rings.emplace_back();
    ring.reserve(n);
    for (std::size_t k = 0; k < n; ++k) {
      const float a = static_cast<float>(k) / static_cast<float>(n) * kTwoPi;
      vertices.push_back({new_uuid(), {q.x * std::cos(a), q.y, q.x * std::sin(a)}});
      ring.push_back(vertices.back().id);
    }
  }

  // Built to the left of the profile's direction of travel; turned outward
  // below.
  std::vector<Face> faces;
  for (std::size_t p = 0; p + 1 < rings.size(); ++p) {
    // Two axis points span no surface, so no faces join them.
    if (on_axis[p] && on_axis[p + 1]) continue;
    const auto& r = rings[p];
    const auto& s = rings[p + 1];
    for (std::size_t i = 0; i < n; ++i) {
      // Wraps the last column onto the first: with n = 8, i = 7 joins columns 7 and 0, so the seam
      // needs no second set of vertices.
      const std::size_t j = (i + 1) % n;
      if (on_axis[p]) {
        faces.push_back(new_face({r[0], s[j], s[i]}));
      } else if (on_axis[p + 1]) {
        faces.push_back(new_face({r[i], r[j], s[0]}));
      } else {
        faces.push_back(new_face({r[i], r[j], s[j], s[i]}));
      }
    }
  }
  // An end on the axis has no opening to cap. The bottom ring is reversed so that the two caps
  // face opposite ways.
  if (bottom_cap && !on_axis.front()) {
    faces.push_back(new_face_polygon_uvs({rings.front().rbegin(), rings.front().rend()}));
  }
  if (top_cap && !on_axis.back()) faces.push_back(new_face_polygon_uvs(rings.back()));

  Mesh mesh = rebuild_mesh_edges(std::move(vertices), std::move(faces));
  orient_face_winding(mesh);
  return mesh;
}

}  // namespace rulka
