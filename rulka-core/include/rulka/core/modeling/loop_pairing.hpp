#pragma once
// Joining two closed vertex loops, and the costs the bridge tools compare
// candidates by. Side i of a loop of n vertices runs from vertex i to
// vertex (i + 1) mod n.
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/base/vector.hpp"
#include "rulka/core/document/mesh.hpp"

namespace rulka {

// The band of faces between loop A and loop B (fresh ids, no UVs, material or
// paint); empty when either loop has 2 vertices or fewer, or when some side
// of A gets no candidate. Equal sizes: the quads (A_i, A_i+1, B_i+1, B_i).
// Otherwise each B side goes to the nearest A side (an A side left without
// one borrows the B side nearest its midpoint), each A side's B sides are
// ordered along it and chained, and each A side offers the face through its
// chain read backwards and forwards. Of all combinations of one face per A
// side, the one whose edge uses deviate least from a perfect band wins (A
// sides used once, every other key twice, B's sides counting once for B
// itself); on equal cost, the first in the order of side 0's choice, then
// side 1's, ..., the backward chain first. The choice is
// search_closing_face_combination's, with B's outline as the fixed face and
// A's sides as the boundary: exact, and linear in the loop sizes for
// ordinary loops.
std::vector<Face> pair_ring_loops(std::span<const Vertex> a, std::span<const Vertex> b);

// Whether side i of `loop` sorts before side j along the reference side from
// `start` in direction `direction`: the parameter ((m - start) . direction) /
// scale of each side's midpoint m (dot product fused z first, then y, then
// x), compared in the total order of floats.
bool loop_edges_along_edge_less(std::span<const Vertex> loop, Vector3 start, Vector3 direction, float scale,
                                std::size_t i, std::size_t j);

// `loop` rotated to start at the offset o whose cost sum_j |L_(o+j) - R_j|^2
// is least (the lowest offset on ties; found by best_loop_match). Loops of 0
// or 1 points come back unchanged; `reference` must hold at least as many
// points as `loop`.
std::vector<Vector3> align_loop_start(std::span<const Vector3> reference, std::span<const Vector3> loop);

// sum_i |pos(ids[(offset + i) mod n]) - points[i]|^2, summed in order; 0 for
// no ids; nothing for an empty map or an id without position. `points` must
// hold at least as many entries as `ids`.
std::optional<float> loop_alignment_cost(std::span<const Uuid> ids, std::span<const Vector3> points, std::size_t offset,
                                         const IdMap<Vector3>& positions);

// The score of a four-corner bridge face: the squared lengths of its two
// rungs (q1-q2 and q3-q0), plus 1e9 without a normal, else plus 1e8 for a
// near-zero area and plus 1e8 when it crosses itself in its plane. The
// largest finite float for not exactly 4 ids or a missing position.
float quad_bridge_cost(std::span<const Uuid> ids, const IdMap<Vector3>& positions);

}  // namespace rulka
