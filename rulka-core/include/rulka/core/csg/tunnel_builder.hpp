#pragma once
// The general path of cut through, for a way through that crosses other
// faces (an earlier tunnel, a cavity, intersecting cuts). On a copy of the
// mesh it splits every crossed face along the side plane of the new tunnel
// that meets it, threads the new vertices into neighbours sharing the split
// edges, builds side faces only where the tunnel runs through material,
// cuts the far hole and drops the source face, the far cap and every split
// piece inside the tunnel. Every failure is status 2 with an untouched copy,
// and so is a result that would leave a closed input open or a face other
// than the new sides inside the tunnel.
#include <cstdint>
#include <span>
#include <vector>

#include "rulka/core/csg/through_probe.hpp"

namespace rulka {

// One per source edge j -> c = (j + 1) mod n.
struct SideGroup {
  std::vector<TunnelCrossing> crossings;  // those of corners j and c, in probe order
  std::uint64_t corner = 0;
  std::uint64_t next_corner = 0;
  Vector3 quad[4]{};  // s_j, s_c, h_c, h_j
};

std::vector<SideGroup> side_groups(const ThroughProbe& probe);

struct VertexOnEdge {
  Uuid vertex_id;
  float t = 0;
};

// Vertices other than the face's corners lying on the edge pa -> pa + e
// (within 1e-4) strictly inside it (1e-4 < t < 0.9999), in list order.
std::vector<VertexOnEdge> vertices_on_edge(std::span<const Vertex> vertices, std::span<const Uuid> face_corners,
                                           Vector3 pa, Vector3 e, float e_length_squared);

// Whether the face's centroid, moved back along the tunnel onto the source
// outline, lies inside it (and between the tunnel's ends).
bool face_inside_tunnel(std::span<const CornerPair> pairs, std::span<const Vector3> face_corners);

// One vertex id per point: the first vertex within 1e-4, or a new one
// appended at the point.
std::vector<Uuid> vertex_ids_for_points(std::span<const Vector3> points, Mesh& mesh);

CutThroughResult build_through_tunnel(const Mesh& mesh, const Uuid& source_face_id);

}  // namespace rulka
