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
  std::vector<CornerPair> corner_pairs;   // one per source corner; empty without an opposite face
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

// The tolerances of the probe and the cut-through paths for one mesh. The
// fixed values (0.001 for the hull, short segments, segment ends and
// matching outlines; 1e-4 for distances ahead and grazing segments; 1e-4 as
// edge length times distance for points in faces) suit meshes 0.1 or more
// across within ten or so units of the origin, and there they stand. A
// smaller mesh shrinks them with its size, so that it is not all slack;
// larger coordinates grow them to their rounding, so that it does not hide
// faces. Either way the answers are those the mesh gives at unit size.
struct ThroughTolerances {
  float size = 1;   // min(1, 10 * the largest side of the mesh's bounding box)
  float slack = 0;  // 1e-5 of the largest |coordinate|, about 170 ulps
  // A fixed distance tolerance for this mesh: max(fixed * size, slack).
  float distance(float fixed) const;
};

ThroughTolerances through_tolerances(const Mesh& mesh);

// The hull test's tolerance: through_tolerances(mesh).distance(0.001).
float hull_tolerance(const Mesh& mesh);

CutThroughResult failed_through_result(const Mesh& mesh, std::uint8_t status);

// The corner positions in order, nothing when a corner names no vertex.
std::optional<std::vector<Vector3>> face_positions(const Mesh& mesh, const Face& face);

std::vector<Vector3> hit_points_of_pairs(std::span<const CornerPair> pairs);

// Every edge's (c[i+1] - c[i]) x (p - c[i]) . n is at least -tol, or every
// one at most tol: either winding counts. tol is 1e-4 * size^2, or slack
// times the edge's length when that is larger; the default tolerances give
// the fixed 1e-4.
bool point_in_face(std::span<const Vector3> corners, Vector3 point, Vector3 normal,
                   const ThroughTolerances& tolerances = {});

}  // namespace rulka
