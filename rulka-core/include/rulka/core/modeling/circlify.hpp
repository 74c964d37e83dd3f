#pragma once
// Circlify: closed loops of vertices moved onto their best-fitting circles.
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"
#include "rulka/core/document/selection.hpp"
#include "rulka/core/modeling/circlify_helpers.hpp"

namespace rulka {

struct CirclifyResult {
  Mesh mesh;               // the input with loop vertices moved, turned-over faces re-wound
  IdSet moved_vertex_ids;  // moved by more than 1e-4
};

// The loops come from the selection: in vertex mode the edges with both ends
// selected (every selected vertex must be on one), in edge mode the selected
// edges, in face mode the boundary of the selected faces. Each connected
// group must be one simple closed loop of at least 3 placed vertices. Each
// loop is fitted with a plane (Newell normal about its mean) and a
// least-squares circle in it; every vertex goes to its own angle on the
// circle, or with `regular_spacing` to evenly spaced angles rotated to the
// loop's mean angle, then `strength` (clamped to [0, 1]) of the way there.
// With `preserve_surface` each target is carried along the loop's normal
// onto the nearest triangle of the mesh (keeping its height above the plane
// when none lies on that line).
//
// Nothing when the strength is 0, the mode is not vertex, edge or face, a
// group is not a proper loop, a loop is degenerate or longer than 65535, a
// face next to a loop would lose its normal, or no vertex moves.
std::optional<CirclifyResult> circlify_selection(const Mesh& mesh, ComponentSelectionMode mode, const IdSet& vertex_ids,
                                                 const IdSet& edge_ids, const IdSet& face_ids, float strength,
                                                 bool preserve_surface, bool regular_spacing);

// Every face fanned from its first corner, in face then corner order;
// triangles with an unplaced corner or |cross|^2 <= 1e-12 are left out.
std::vector<SurfaceTriangle> collect_mesh_triangles(std::span<const Face> faces, const IdMap<Vector3>& positions);

// True at the first face with a corner in the set that has an unplaced
// corner or no polygon normal.
bool faces_lose_normal(std::span<const Face> faces, const IdSet& vertex_ids, const IdMap<Vector3>& positions);

}  // namespace rulka
