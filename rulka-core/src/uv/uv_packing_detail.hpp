#pragma once
// Packing of islands the caller has found itself (a projection knows its
// face groups, which need not split at coordinate discontinuities).
#include <set>
#include <span>

#include "face_edge_table.hpp"
#include "rulka/core/uv/uv_packing.hpp"

namespace rulka::uv_detail {

// pack_uv_islands from its step of building the island records on: the map
// is already synchronised and `islands` partition (part of) `targets`.
// `face_area3`, when given, holds each face's fan area in 3-D by face index,
// as the packer would find it.
// `index`, when given, is the mesh's face id index.
UvPackStatus pack_given_islands(UvMap& map, const Mesh& mesh, const std::set<Uuid>& targets,
                                std::span<const UvIsland> islands, const UvPackOptions& options,
                                std::span<const float> face_area3 = {}, const FaceIdIndex* index = nullptr);

// pack_uv_islands from its step of finding the islands on: the map is
// already synchronised, `targets` are faces of the mesh, and the tables are
// the mesh's.
UvPackStatus pack_on_tables(UvMap& map, const Mesh& mesh, const FaceEdgeTable& table, const FaceIdIndex& index,
                            const std::set<Uuid>& targets, const UvPackOptions& options);

// Below this share of the square covered, a layout of at most this many
// islands is cut further and packed again, at most this many times, each
// cut only into islands of at least this many faces. Many islands fill the
// square well enough by themselves.
constexpr double kEnoughCover = 0.5;
constexpr std::size_t kMostHalvedLayoutIslands = 16;
constexpr int kMostHalvings = 8;
constexpr std::size_t kFewestHalvedFaces = 32;

// The share of the square the faces' coordinates cover.
double covered_share(const UvMap& map, const std::set<Uuid>& face_ids);

}  // namespace rulka::uv_detail
