#pragma once
// Per-element steps of larger operations: face copies with fresh ids, moved
// vertex reports, the in-plane axis of a face, the material-atlas palette
// remap of a library import, the Arc tool's cap coordinates, the loop cut's
// new vertices, a column of a square id grid and two result-shaping helpers
// of the modelling commands. (The coplanar-face steps are in
// rulka/core/topology/coplanar_faces.hpp.)
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"
#include "rulka/core/modeling/mesh_edit_result.hpp"

namespace rulka {

// Each face with a fresh id and its corners mapped through `vertex_map`
// (corners the map lacks dropped); material, UVs and paint unchanged.
std::vector<Face> copy_faces_with_new_ids(std::span<const Face> faces, const IdMap<Uuid>& vertex_map);

// The ids of `moved` whose position lies more than 1e-4 (squared distance
// above 1e-8) from the same id's position in `original`; ids `original`
// lacks are left out.
IdSet collect_moved_vertex_ids(IdMap<Vector3> moved, const IdMap<Vector3>& original);

// The longest of `start` and the sides p_(i+1 mod n) - p_i for i in [first,
// last), squared lengths compared in the float total order, a later side of
// equal length winning. Indices outside the polygon are skipped.
Vector3 fold_longest_edge_vector(std::span<const Vector3> corners, std::size_t first, std::size_t last, Vector3 start);

// Per old palette entry: its index in `new_palette` after mapping its
// material through `material_map` (appending it when absent and there is
// room for an index below 65535), or none.
std::vector<std::optional<std::uint16_t>> remap_atlas_palette_entries(std::span<const Uuid> old_palette,
                                                                      const IdMap<Uuid>& material_map,
                                                                      std::vector<Uuid>& new_palette);

// For k in [first, last]: t = min(k, 65535) / max(min(n, 65535), 1) pi and
// the point ((cos t + 1) / 2, sin t), y being 0 when `height` <= 1e-4.
std::vector<Vector2> arc_profile_points(std::uint64_t first, std::uint64_t last, std::uint64_t segments, float height);

// The four rail ends of a loop cut across one face and their coordinates.
struct LoopCutRails {
  Vector3 a0{}, a1{}, b0{}, b1{};
  Vector2 uv_a0{}, uv_a1{}, uv_b0{}, uv_b1{};
};

// Per factor (clamped to [0.05, 0.95], NaN as 0.05): new vertices A on a0-a1
// and B on b0-b1, appended to `vertices` in that order, with their
// interpolated coordinates entered in `uv_of_vertex`.
std::vector<std::pair<Vertex, Vertex>> loop_cut_split_vertices(std::span<const float> factors,
                                                               const LoopCutRails& rails, IdMap<Vector2>& uv_of_vertex,
                                                               std::vector<Vertex>& vertices);

// Appends rows[r][column] for r in [first_row, last_row), skipping rows too
// short for the column or past the grid.
void collect_grid_column_ids(const std::vector<std::vector<Uuid>>& rows, std::size_t column, std::size_t first_row,
                             std::size_t last_row, std::vector<Uuid>& out);

// A result naming one new element, in the id-set form the commits take.
MeshEditResult wrap_single_selected_id(Mesh mesh, const Uuid& element_id);

// {a, b} (one id when they are equal).
IdSet id_pair_set(const Uuid& a, const Uuid& b);

}  // namespace rulka
