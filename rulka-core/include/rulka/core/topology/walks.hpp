#pragma once
// Walks along edge loops and across face rings of one mesh.
#include <cstdint>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/topology/mesh_adjacency.hpp"

namespace rulka {

// Where an edge-loop walk stands: on `key`, having come from
// `previous_vertex`, about to leave `current_vertex` (vertex slots).
struct EdgeWalk {
  std::uint32_t key = MeshAdjacency::kNone;
  std::uint32_t previous_vertex = MeshAdjacency::kNone;
  std::uint32_t current_vertex = MeshAdjacency::kNone;
};

// Walks on from `walk.current_vertex`, one edge at a time, and returns the
// edges walked (edge numbers, in walk order, without the start edge); `walk`
// is left where it stopped. At each vertex it takes the one other edge that
// shares no face with the current edge; with none, or several, the one most
// nearly straight ahead (the later of equal scores; the first candidate when
// the incoming direction is unknown or shorter than 1e-3). It stops at a
// vertex without other edges, at a side without an edge record, or on
// reaching an edge it has already walked.
std::vector<std::uint32_t> walk_edge_loop_edges(const MeshAdjacency& adjacency, EdgeWalk& walk);
// The same, as edge ids.
IdSet walk_edge_loop(const MeshAdjacency& adjacency, EdgeWalk& walk);

// Walks across quads from `start_face`, entering through `entry_key` and
// leaving through the opposite side, and returns the face ids visited, the
// start face included. It stops after a face that is not a quad or has no
// side `entry_key`, at an open side, or on coming back to a visited face.
// `entry_key` is left at the last side crossed.
IdSet walk_face_ring(const MeshAdjacency& adjacency, std::uint32_t start_face, std::uint32_t& entry_key);

}  // namespace rulka
