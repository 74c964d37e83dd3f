#pragma once
// Per-object UV state: named UV maps (per-face corner coordinates and seam
// edges), the active map and the optional paint atlas. Ordered containers key
// by id bytes, so every order-dependent UV result is reproducible.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "rulka/base/uuid.hpp"
#include "rulka/base/vector.hpp"

namespace rulka {

// An edge named by its two vertex ids, smaller first when made by
// `make_uv_edge_key`. Ordered by first, then second id.
struct UvEdgeKey {
  Uuid first_vertex_id;
  Uuid second_vertex_id;
  friend constexpr bool operator==(const UvEdgeKey&, const UvEdgeKey&) = default;
  friend constexpr auto operator<=>(const UvEdgeKey&, const UvEdgeKey&) = default;
};

struct UvMap {
  Uuid id;
  std::string name;
  // Coordinate i belongs to corner i of the face.
  std::map<Uuid, std::vector<Vector2>> face_coordinates;
  std::set<UvEdgeKey> seam_edges;
  friend bool operator==(const UvMap&, const UvMap&) = default;
};

// Paint atlas: width x height texels, row 0 at the top (v = 1). A texel is an
// index into `material_ids`; 0xFFFF and out-of-range values are unpainted.
struct MaterialAtlas {
  std::vector<Uuid> material_ids;
  std::vector<std::uint16_t> texels;  // row by row
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  friend bool operator==(const MaterialAtlas&, const MaterialAtlas&) = default;
};

inline constexpr std::uint16_t kNoAtlasMaterial = 0xFFFF;

struct UvWorkspace {
  std::vector<UvMap> maps;  // creation order
  std::optional<Uuid> active_map_id;
  std::optional<MaterialAtlas> material_atlas;
  friend bool operator==(const UvWorkspace&, const UvWorkspace&) = default;
};

}  // namespace rulka
