#pragma once
// The corefined difference as polygons: its triangles welded where they
// meet, joined back into one polygon per source face and cleaned of
// slivers and straight corners.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "csg/corefine_difference.hpp"
#include "rulka/core/csg/subtract_mesh.hpp"

namespace rulka::csg_detail {

// Why a stage gave up: a refusal with its cause, or none when the cause is
// in an input (explain_subtraction_refusal finds it).
using StageRefusal = std::optional<SubtractionRefusal>;

// A vertex of the difference: points of the target still where they were
// keep the target vertex; every other one is new.
struct DifferenceVertex {
  Vector3 position{};
  std::int64_t target_slot = -1;
};

// The difference as polygons, each a piece of one source face.
struct DifferencePolygons {
  std::vector<DifferenceVertex> vertices;
  std::vector<Vector3> rounded;  // the vertices' positions, welded
  std::vector<std::vector<std::uint32_t>> polygons;
  std::vector<std::int64_t> sources;  // per polygon
};

// The difference's triangles, near points welded, joined into polygons of
// one source face each, slivers merged and straight corners dissolved.
// `target_point_vertex` maps the difference's target points to vertex slots;
// `reach` is the rounding of the inputs.
std::expected<DifferencePolygons, StageRefusal> difference_polygons(const CorefinedDifference& difference,
                                                                    std::span<const std::uint32_t> target_point_vertex,
                                                                    float reach);

}  // namespace rulka::csg_detail
