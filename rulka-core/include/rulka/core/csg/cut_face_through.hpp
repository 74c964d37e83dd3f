#pragma once
// Cut through, the mesh half: push one face straight through its mesh along
// its inward normal. A prism between the face and the far face just loses
// both; otherwise a matching hole is cut into the far face and joined to the
// source outline by one side quad per source edge. A way through that crosses
// other faces, or that holds a face no corner segment meets (a hollow lying
// inside the opening), goes to the tunnel builder.
#include <cstdint>
#include <span>
#include <vector>

#include "rulka/core/csg/through_probe.hpp"
#include "rulka/core/document/mesh.hpp"

namespace rulka {

enum class CutThroughStatus : std::uint8_t {
  invalid_source = 0,        // no face with the id and 3+ corners
  missing_vertices = 1,      // a source corner names no vertex
  unresolved = 2,            // the tunnel builder failed
  opposite_cut = 3,          // the far hole could not be cut
  missing_endpoints = 4,     // the source face or the far cap is gone after the far cut
  vertex_count = 5,          // the far cap's corner count differs from the source's
  full_face_validation = 6,  // the full-face opening is not a valid mesh
  validation = 7,            // the tunnel result is not a valid mesh
};

// Never changes `mesh`. Status 255 on success; every failure carries an
// untouched copy.
CutThroughResult cut_face_through(const Mesh& mesh, const Uuid& source_face_id);

// Equal lengths and every point of `a` paired with a distinct point of `b`
// within `tolerance` (compared squared: 0.001 gives 1.0000001e-6), first
// match taken. Cut through passes the mesh's own distance tolerance for
// 0.001 (through_tolerances).
bool point_sets_match(std::span<const Vector3> a, std::span<const Vector3> b, float tolerance = 0.001f);

// The rotation of `ring`, or its reversal, closest to `corners` by the sum of
// squared distances; the earlier candidate wins ties, forward before reversed.
std::vector<Vertex> align_ring_to_corners(std::span<const Vertex> ring, std::span<const Vector3> corners);

}  // namespace rulka
