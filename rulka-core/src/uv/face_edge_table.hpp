#pragma once
// Flat edge table of a face list for the UV algorithms: every distinct edge
// key gets an index (keys sorted ascending), every face corner edge points at
// its key, and each key lists its faces in mesh order (compressed rows). The
// id-keyed records stay as they are; the walks run on these indices.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "rulka/core/document/mesh.hpp"
#include "rulka/core/document/uv_workspace.hpp"

namespace rulka::uv_detail {

struct FaceEdgeTable {
  std::vector<UvEdgeKey> keys;              // ascending, unique
  std::vector<std::uint32_t> face_start;    // faces + 1 offsets into corner_edge
  std::vector<std::uint32_t> corner_edge;   // key index of the edge from corner i to i + 1
  std::vector<std::uint32_t> edge_start;    // keys + 1 offsets into edge_faces
  std::vector<std::uint32_t> edge_faces;    // face indices, mesh order, once per use
  std::vector<std::uint32_t> edge_corners;  // per use: the corner i whose edge i -> i + 1 it is

  std::span<const std::uint32_t> edges_of_face(std::size_t face) const {
    return {corner_edge.data() + face_start[face], corner_edge.data() + face_start[face + 1]};
  }
  std::span<const std::uint32_t> faces_of_edge(std::size_t edge) const {
    return {edge_faces.data() + edge_start[edge], edge_faces.data() + edge_start[edge + 1]};
  }
  std::optional<std::uint32_t> find(const UvEdgeKey& key) const;
};

// Corner i's edge runs i -> i + 1; returns (corner of the key's first vertex,
// corner of its second).
std::pair<std::size_t, std::size_t> oriented_corners(const Face& face, std::size_t corner, const UvEdgeKey& key);

FaceEdgeTable build_face_edge_table(std::span<const Face> faces);

// Face indices by id: the first face holding each id, ascending by id.
struct FaceIdIndex {
  std::vector<std::pair<Uuid, std::uint32_t>> sorted;  // (id, first face index)
  std::vector<std::uint32_t> canonical;                // face index -> index of the first face with its id
  std::vector<std::uint32_t> rank;                     // face index -> position of its id in `sorted`
  std::optional<std::uint32_t> find(const Uuid& id) const;
};

FaceIdIndex build_face_id_index(std::span<const Face> faces);

}  // namespace rulka::uv_detail
