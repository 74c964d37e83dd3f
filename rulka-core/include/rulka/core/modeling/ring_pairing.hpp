#pragma once
// The pieces of the band of faces between an outer and an inner closed loop
// of vertices. Loops are read cyclically: side i of a loop of n vertices runs
// from vertex i to vertex (i + 1) mod n. A bucket lists the inner sides
// assigned to one outer side. Faces made here have a fresh id, the given
// corners and no UVs, paint or material: callers set the appearance.
#include <cstddef>
#include <span>
#include <vector>

#include "rulka/core/document/mesh.hpp"

namespace rulka {

// One quad (outer i, outer i+1, inner i+1, inner i) per index i in
// [begin, end), for two loops of the same size.
std::vector<Face> zip_ring_quads(std::span<const Vertex> outer, std::span<const Vertex> inner, std::size_t begin,
                                 std::size_t end);

// Sorts the bucket of the outer side from `start` along `side` by where each
// inner side's midpoint falls along it, as a fraction of its length (the
// squared length taken as at least 1e-6); stable, in the total order of
// floats.
void sort_bucket_along_outer_edge(std::vector<std::size_t>& bucket, std::span<const Vertex> inner, Vector3 start,
                                  Vector3 side);

// The inner vertex indices that a sorted bucket's sides cover, as one chain:
// each side b (to c = b + 1 mod m) extends the chain at whichever end it
// meets, else appends what the chain lacks; runs of one index collapse.
std::vector<std::size_t> chain_ring_edge_indices(std::span<const std::size_t> bucket, std::size_t inner_count);

// For each outer side i in [begin, end): no candidate when its bucket's
// chain has fewer than 2 entries, else the face from the chain and the face
// from the reversed chain (only the first when both list the same corners).
std::vector<std::vector<Face>> ring_edge_face_candidates(std::span<const Vertex> outer,
                                                         std::span<const std::vector<std::size_t>> buckets,
                                                         std::span<const Vertex> inner, std::size_t begin,
                                                         std::size_t end);

}  // namespace rulka
