#pragma once
// Measuring the way straight through a solid from one of its faces: a ray
// from every corner of the source face along its inward normal, the face on
// the far side that all of them meet, and every other face a corner segment
// passes through on the way. Both cut-through paths start from it, and it
// holds the result record they share.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"

namespace rulka {

struct CornerPair {
  Vector3 source{};  // a corner of the source face
  Vector3 hit{};     // where its ray meets the opposite face's plane
  friend constexpr bool operator==(const CornerPair&, const CornerPair&) = default;
};

struct TunnelCrossing {
  Uuid face_id;
  std::uint64_t corner_index = 0;  // into ThroughProbe::corner_pairs
  Vector3 point{};
  float t = 0;  // along the segment, 0 at `source`, 1 at `hit`
  friend constexpr bool operator==(const TunnelCrossing&, const TunnelCrossing&) = default;
};

struct ThroughProbe {
  std::vector<CornerPair> corner_pairs;  // one per source corner; empty without an opposite face
  std::vector<TunnelCrossing> crossings;  // by corner index, then t (total order)
  std::optional<Uuid> opposite_face;
};

// 255 is success; the failure codes are CutThroughStatus values.
inline constexpr std::uint8_t kCutThroughSucceeded = 255;

struct CutThroughResult {
  Mesh mesh;  // an unchanged copy of the input on failure
  IdSet tunnel_face_ids;
  IdSet removed_face_ids;
  IdSet kept_face_ids;  // split or crossed faces that stay (tunnel builder only)
  std::uint8_t status = kCutThroughSucceeded;
};

// Never fails: a missing source face, a corner without a vertex, fewer than 3
// corners or no normal give the empty probe. A candidate opposite face must
// face the source (normals' dot below -0.75) and lie on the outer hull in its
// own normal direction, within hull_tolerance of the mesh; among those the
// nearest by mean ray length wins, the earlier on a tie.
ThroughProbe probe_through_face(const Mesh& mesh, const Uuid& source_face_id);

// The hull test's slack: 0.001 for meshes within a unit or so of the origin,
// growing with the largest vertex coordinate so that rounding in the
// projections of large or far-off meshes does not hide their outer faces.
float hull_tolerance(const Mesh& mesh);

CutThroughResult failed_through_result(const Mesh& mesh, std::uint8_t status);

// The corner positions in order, nothing when a corner names no vertex.
std::optional<std::vector<Vector3>> face_positions(const Mesh& mesh, const Face& face);

std::vector<Vector3> hit_points_of_pairs(std::span<const CornerPair> pairs);

// Every edge's (c[i+1] - c[i]) x (p - c[i]) . n is at least -1e-4, or every
// one at most 1e-4: either winding counts.
bool point_in_face(std::span<const Vector3> corners, Vector3 point, Vector3 normal);

}  // namespace rulka
