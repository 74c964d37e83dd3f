#pragma once
// Packing by the islands' shapes instead of their boxes: each island is
// drawn onto a grid of cells over the square, every cell it touches taken,
// and placed at the lowest, then leftmost, cell offset where its cells grown
// by the margin meet no cell taken before. Rings and bends then take smaller
// islands into their holes and hollows, where boxes would keep them out.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "rulka/core/uv/uv_packing.hpp"

namespace rulka::uv_detail {

// An island in its packing frame: (u - min u, v - min v) times its scale,
// so that it spans its scaled size from the origin. When all its faces turn
// the same way, its border is enough (its cells are those the border
// touches and those it winds around); otherwise its faces' triangles.
struct IslandShape {
  std::vector<std::array<Vector2, 2>> border;
  std::vector<std::array<Vector2, 3>> triangles;
};

// The shape of an island from its faces' corners in the packing frame, face
// f's from face_starts[f] to face_starts[f + 1].
IslandShape island_shape(std::span<const Vector2> corners, std::span<const std::uint32_t> face_starts);

// One attempt at scale s and margin m, islands in the given order, each
// turned a quarter (as the box placement turns it) where only that fits,
// none on a cell that an obstacle rectangle touches.
// The rectangles of the placements span each island's cells, the margin
// included on both sides, as a box placement's do.
std::optional<std::vector<UvPackPlacement>> place_pack_shapes(std::span<const UvPackIsland> islands,
                                                              std::span<const IslandShape> shapes, float s, float m,
                                                              bool allow_rotation, std::span<const UvRect> obstacles);

}  // namespace rulka::uv_detail
