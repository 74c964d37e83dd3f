#pragma once
// Edge rings and face loops: selections spread across quads.
#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"

namespace rulka {

// The selected edges and every edge reached from them by crossing quads to
// the opposite side, in both directions; it stops at faces that are not
// quads, at sides without an edge record and where it meets itself.
// Positions play no part. Empty when no selected id is a two-vertex edge.
IdSet find_edge_ring(const Mesh& mesh, const IdSet& edge_ids);

// The longest ring of quads through two adjacent selected faces (both
// directions walked), or the selection unchanged when it has fewer than two
// faces or no adjacent pair yields a longer ring.
IdSet find_face_loop(const Mesh& mesh, const IdSet& face_ids);

}  // namespace rulka
