#pragma once
// Where two bands of one bevel pass meet at a vertex, each brings its own end
// profile: pair their points by position, keep one id per pair, and report
// the vertex as closed so that no cap is made there.
#include <optional>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"

namespace rulka {

struct ChainCornerMerge {
  IdSet merged_corners;
  bool rewritten = false;  // ids were replaced: faces rewritten, replaced vertices removed
};

// For every vertex on exactly two selected edges whose profile points form
// two or more groups of exactly two coincident points (within 1e-4), maps the
// second id of each pair to the first, rewrites both face lists (repeats
// collapsed, UVs from face_corner_uvs) and drops the replaced vertices from
// `new_vertices`. Nothing (failure) for a profile id without a vertex or a
// face left with fewer than three corners.
std::optional<ChainCornerMerge> merge_chain_corner_profiles(
    const EdgeKeySet& selected, const IdMap<std::vector<Uuid>>& profiles_by_vertex, const IdMap<Vertex>& vertex_lookup,
    std::vector<Face>& rebuilt_faces, std::vector<Face>& band_faces, std::vector<Vertex>& new_vertices);

}  // namespace rulka
