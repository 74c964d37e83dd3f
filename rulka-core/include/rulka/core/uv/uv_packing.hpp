#pragma once
// Island packing: lays the islands of one UV map side by side in the unit
// square with a margin of atlas texels, scaling uniformly and optionally
// turning islands a quarter turn. Shapes never change.
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "rulka/core/document/mesh.hpp"
#include "rulka/core/document/uv_workspace.hpp"
#include "rulka/core/uv/uv_topology.hpp"

namespace rulka {

struct UvPackOptions {
  std::uint32_t resolution = 1024;  // clamped to 16..8192 for the margin
  std::uint32_t margin_pixels = 4;
  bool normalize = true;        // size islands by their 3-D area
  bool allow_rotation = true;   // quarter turns allowed
  bool pack_to_others = false;  // unpacked faces' islands stay and are avoided
  friend bool operator==(const UvPackOptions&, const UvPackOptions&) = default;
};

// (min x, min y, max x, max y) in UV units.
struct UvRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  friend bool operator==(const UvRect&, const UvRect&) = default;
};

struct UvPackIsland {
  UvRect bounds;  // over the island's finite corners
  UvIsland island;
  Vector2 scaled_size{};  // max(extent, 1e-6) x scale
  float scale = 1;        // normalising factor, 1 without `normalize`
};

struct UvPackPlacement {
  std::uint64_t index = 0;  // into the sorted island list
  UvRect rect;              // margin on both sides included
  bool rotated = false;
  friend bool operator==(const UvPackPlacement&, const UvPackPlacement&) = default;
};

enum class UvPackStatus : std::uint8_t {
  nothing_to_pack,  // no target face, or no island with a finite corner
  packed,           // placed at one of the regular shrinking scales
  // Not even the smallest regular scale fitted: placed smaller still, with
  // the margin reduced as far as needed so that no islands overlap.
  packed_denser,
  did_not_fit,  // nothing fitted at all; coordinates unchanged
};

constexpr bool pack_succeeded(UvPackStatus status) {
  return status == UvPackStatus::packed || status == UvPackStatus::packed_denser;
}

// The margin in UV units: margin_pixels / clamp(resolution, 16, 8192).
float pack_margin(const UvPackOptions& options);

// Packs the islands of the faces in `face_ids` (all faces when absent).
// Coordinates change only when every island with bounds was placed.
UvPackStatus pack_uv_islands(UvMap& map, const Mesh& mesh, const std::set<Uuid>* face_ids,
                             const UvPackOptions& options);

std::optional<UvPackIsland> build_pack_island(const UvMap& map, const Mesh& mesh, bool normalize,
                                              const UvIsland& island);

// One attempt at scale `scale`: every island at the first corner candidate
// (lowest, then leftmost) where it fits; none when one does not fit.
std::optional<std::vector<UvPackPlacement>> place_pack_islands(std::span<const UvPackIsland> islands, float scale,
                                                               float margin, bool allow_rotation,
                                                               std::span<const UvRect> obstacles);

}  // namespace rulka
