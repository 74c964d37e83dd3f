#pragma once
// Cutting a closed outline into one face: the face gives way to a band of
// faces from its own boundary to the outline and a cap over the outline, all
// taking over the face's material, UV layout and paint.
#include <optional>
#include <span>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"

namespace rulka {

struct CutRingResult {
  Mesh mesh;
  Uuid cap_face_id;
};

// How the band between the face boundary and the outline is built.
enum class CutRingBand {
  bridged,  // bridge_cut_rings, windings left as built (subtraction, cut through)
  paired,   // pair_ring_loops, then the whole mesh re-oriented (cut tool, tunnels)
};

// The outline (3+ points, any order) is sorted by angle around its centroid
// in its own plane and, when it has as many points as the face has corners,
// rotated and possibly reversed to face them. The result lists the other
// faces in order, then the band, then the cap; the mesh keeps its id.
// Nothing when the outline is too short or has no normal, the face is
// missing or has a corner without a vertex, or the band comes out empty.
std::optional<CutRingResult> build_cut_ring_faces(const Mesh& mesh, const Uuid& face_id,
                                                  std::span<const Vector3> outline, CutRingBand band);

// What cutting the outline into one face adds: the ring's vertices (in ring
// order), the band builder's extra vertices, and the band faces and the cap,
// all dressed in the face's appearance. `corners` are the face's corner
// positions, one per corner id. Nothing when the outline is too short or has
// no normal, or the band comes out empty.
struct CutRingPieces {
  std::vector<Vertex> inner;
  std::vector<Vertex> extra;
  std::vector<Face> band;
  Face cap;
};
std::optional<CutRingPieces> cut_ring_pieces(const Face& face, std::span<const Vector3> corners,
                                             std::span<const Vector3> outline, CutRingBand band);

// The points sorted stably by atan2((p - c).v, (p - c).u) around their
// centroid c, (u, v) the plane axes of `normal`, angles in total order.
std::vector<Vector3> sort_points_around_centroid(std::span<const Vector3> points, Vector3 normal);

}  // namespace rulka
