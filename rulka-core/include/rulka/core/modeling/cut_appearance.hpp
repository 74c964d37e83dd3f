#pragma once
// The paint of faces cut out of another face.
#include <cstdint>
#include <optional>
#include <span>

#include "rulka/core/document/mesh.hpp"

namespace rulka {

// The largest grid a resampled face gets (4096 x 4096 cells).
inline constexpr std::uint64_t kMaxResampledPaintCells = 16'777'216;

// The paint grid of a new face cut from a face painted with `source`: a grid
// laid over the new face's flattened outline (columns along b = t x n, rows
// along t, t the world axis, Y then X then Z, with the longest projection
// into the face plane), the longer side getting the source's subdivisions
// (0 counting as 1) and the shorter side its share, rounded, at least 1.
// Each cell takes the source cell under the UV that the new face's corner
// UVs interpolate at its centre (fan triangles, barycentric slack 0.001);
// centres outside the outline and non-finite UVs stay empty. Nothing without
// a source, for fewer than 3 corners, a UV count other than the corner count,
// no normal, no usable tangent, a grid over kMaxResampledPaintCells, or when
// no cell gets paint.
std::optional<StoredGrid> resample_cut_face_paint(const std::optional<StoredGrid>& source,
                                                  std::span<const Vector3> corners, std::span<const Vector2> uvs);

}  // namespace rulka
