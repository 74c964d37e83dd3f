#include "rulka/core/modeling/weld.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "mesh/index_tables.hpp"
#include "modeling/vertex_slots.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/topology/element_copies.hpp"

namespace rulka {

using modeling_detail::kNoIndex;

namespace {

float squared_distance(Vector3 a, Vector3 b) {
  const float dx = a.x - b.x;
  const float dy = a.y - b.y;
  const float dz = a.z - b.z;
  return std::fma(dx, dx, std::fma(dy, dy, dz * dz));
}

struct CellKey {
  std::int64_t x = 0, y = 0, z = 0;
  friend bool operator==(const CellKey&, const CellKey&) = default;
};

// The cell of a coordinate along one axis, and the neighbouring cell on the
// side the coordinate is nearer to. With cells wider than twice the
// tolerance, a point within the tolerance lies in one of the two.
struct AxisCells {
  std::int64_t own = 0;
  std::int64_t near = 0;
};

AxisCells axis_cells(float coordinate, double inverse_width) {
  const double t = static_cast<double>(coordinate) * inverse_width;
  const double floor_t = std::floor(t);
  // Beyond the 64-bit range every coordinate is its own float step apart
  // from any other, far more than the tolerance: one saturated cell holds
  // only equal coordinates.
  std::int64_t own = 0;
  if (floor_t >= 9.0e18) {
    own = INT64_MAX;
  } else if (floor_t <= -9.0e18) {
    own = INT64_MIN;
  } else {
    own = static_cast<std::int64_t>(floor_t);
  }
  const auto step = static_cast<std::uint64_t>(t - floor_t < 0.5 ? -1 : 1);
  return {own, static_cast<std::int64_t>(static_cast<std::uint64_t>(own) + step)};
}

// Cell -> the survivors in it, oldest first, as a linked list through
// `next` (indices into the vertex list).
class SurvivorGrid {
 public:
  SurvivorGrid(std::size_t vertex_count, std::size_t expected_cells)
      : keys_(detail::table_capacity(expected_cells)),
        heads_(keys_.size(), kNoIndex),
        tails_(keys_.size(), kNoIndex),
        mask_(keys_.size() - 1),
        seed_(detail::table_seed()),
        next_(vertex_count, kNoIndex) {}

  void append(const CellKey& key, std::uint32_t vertex) {
    const std::size_t slot = slot_of(key);
    if (heads_[slot] == kNoIndex) {
      keys_[slot] = key;
      heads_[slot] = vertex;
    } else {
      next_[tails_[slot]] = vertex;
    }
    tails_[slot] = vertex;
  }

  std::uint32_t head(const CellKey& key) const { return heads_[slot_of(key)]; }
  std::uint32_t next(std::uint32_t vertex) const { return next_[vertex]; }

 private:
  std::size_t slot_of(const CellKey& key) const {
    std::uint64_t h = detail::mix64(seed_ ^ static_cast<std::uint64_t>(key.x));
    h = detail::mix64(h ^ static_cast<std::uint64_t>(key.y));
    h = detail::mix64(h ^ static_cast<std::uint64_t>(key.z));
    std::size_t i = static_cast<std::size_t>(h) & mask_;
    while (heads_[i] != kNoIndex && !(keys_[i] == key)) i = (i + 1) & mask_;
    return i;
  }

  std::vector<CellKey> keys_;
  std::vector<std::uint32_t> heads_;  // kNoIndex marks an empty slot
  std::vector<std::uint32_t> tails_;
  std::size_t mask_;
  std::uint64_t seed_;
  std::vector<std::uint32_t> next_;
};

// No index appears twice. `mark` holds a stamp per vertex index; `stamp` is
// fresh for this call, so no clearing is needed between faces and nothing is
// allocated per face.
bool distinct(std::span<const std::uint32_t> indices, std::vector<std::uint32_t>& mark, std::uint32_t stamp) {
  for (const std::uint32_t i : indices) {
    if (mark[i] == stamp) return false;
    mark[i] = stamp;
  }
  return true;
}

// For every vertex, the list position of its survivor (itself when kept).
std::vector<std::uint32_t> find_survivors(std::span<const Vertex> vertices, std::span<const char> candidate,
                                          float tolerance) {
  const std::size_t n = vertices.size();
  std::vector<std::uint32_t> survivor(n);
  const float limit = tolerance * tolerance;

  if (!std::isfinite(limit)) {
    // A NaN limit merges nothing; an infinite one merges every pair at a
    // non-NaN distance, so the first candidate survivor almost always
    // matches and the plain scan is short.
    std::vector<std::uint32_t> survivors;
    for (std::uint32_t i = 0; i < n; ++i) {
      survivor[i] = i;
      if (!candidate[i]) continue;
      if (!std::isnan(limit)) {
        for (const std::uint32_t s : survivors) {
          if (squared_distance(vertices[i].position, vertices[s].position) <= limit) {
            survivor[i] = s;
            break;
          }
        }
      }
      if (survivor[i] == i) survivors.push_back(i);
    }
    return survivor;
  }

  // Cells a little over twice the reach of the test: with the float
  // rounding of the distance, a merging pair is at most a hair over the
  // tolerance apart per axis. A tiny floor keeps the width positive where the
  // squared tolerance underflows.
  const double reach = std::max(static_cast<double>(std::fabs(tolerance)), 1e-22) * 1.001;
  const double inverse_width = 1.0 / (2.0 * reach);
  std::size_t candidates = 0;
  for (std::size_t i = 0; i < n; ++i) candidates += candidate[i] ? 1 : 0;
  SurvivorGrid grid(n, candidates);

  for (std::uint32_t i = 0; i < n; ++i) {
    survivor[i] = i;
    if (!candidate[i]) continue;
    const Vector3 p = vertices[i].position;
    // A NaN or infinite coordinate gives a NaN or infinite distance to
    // everything, which never merges under a finite limit.
    if (!is_finite(p)) continue;
    const AxisCells cx = axis_cells(p.x, inverse_width);
    const AxisCells cy = axis_cells(p.y, inverse_width);
    const AxisCells cz = axis_cells(p.z, inverse_width);
    std::uint32_t best = kNoIndex;
    for (int corner = 0; corner < 8; ++corner) {
      const CellKey key{(corner & 1) ? cx.near : cx.own, (corner & 2) ? cy.near : cy.own,
                        (corner & 4) ? cz.near : cz.own};
      // Lists run oldest first: the first match in a cell is its earliest.
      for (std::uint32_t s = grid.head(key); s != kNoIndex && s < best; s = grid.next(s)) {
        if (squared_distance(p, vertices[s].position) <= limit) {
          best = s;
          break;
        }
      }
    }
    if (best != kNoIndex) {
      survivor[i] = best;
    } else {
      grid.append(CellKey{cx.own, cy.own, cz.own}, i);
    }
  }
  return survivor;
}

}  // namespace

std::optional<MeshEditResult> weld_coincident_vertices(const Mesh& mesh, const IdSet& candidates, float tolerance) {
  const std::size_t n = mesh.vertices.size();
  if (candidates.empty() ? n < 2 : candidates.size() < 2) return std::nullopt;
  std::vector<char> candidate(n, 1);
  if (!candidates.empty()) {
    for (std::size_t i = 0; i < n; ++i) candidate[i] = candidates.contains(mesh.vertices[i].id) ? 1 : 0;
  }
  const std::vector<std::uint32_t> survivor = find_survivors(mesh.vertices, candidate, tolerance);

  MeshEditResult result;
  std::vector<char> absorbed_another(n, 0);
  bool any = false;
  for (std::uint32_t i = 0; i < n; ++i) {
    if (survivor[i] != i) {
      absorbed_another[survivor[i]] = 1;
      any = true;
    }
  }
  if (!any) return std::nullopt;

  Mesh& out = result.mesh;
  out.id = mesh.id;
  out.vertices.reserve(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    if (survivor[i] != i) continue;
    out.vertices.push_back(mesh.vertices[i]);
    if (absorbed_another[i]) result.element_ids.insert(mesh.vertices[i].id);
  }

  // Vertex id -> survivor id goes through the list position of the id (the
  // later vertex of a repeated id, as a map filled in list order would).
  const modeling_detail::VertexSlots slots = modeling_detail::vertex_slots(mesh.vertices);
  const auto survivor_id = [&](std::uint32_t slot) -> const Uuid& { return mesh.vertices[survivor[slot]].id; };

  // Most faces only have their corners renamed: every corner placed, and
  // the survivors still pairwise distinct, so nothing collapses. Those are
  // rewritten here on list positions; a face where something collapses or a
  // corner names no vertex goes through the shared face rule, with a map of
  // just the corners it needs.
  IdMap<Uuid> weld_map;
  std::vector<std::uint32_t> corner_survivors;
  std::vector<std::uint32_t> seen_in_face(n, 0);
  std::uint32_t face_stamp = 0;
  out.faces.reserve(mesh.faces.size());
  for (const Face& face : mesh.faces) {
    const std::size_t corners = face.vertex_ids.size();
    bool renamed_only = corners >= 3;
    corner_survivors.clear();
    for (std::size_t i = 0; renamed_only && i < corners; ++i) {
      const std::uint32_t slot = slots.find(face.vertex_ids[i]);
      if (slot == kNoIndex) {
        renamed_only = false;
        break;
      }
      corner_survivors.push_back(survivor[slot]);
    }
    if (renamed_only && distinct(corner_survivors, seen_in_face, ++face_stamp)) {
      Face& renamed = out.faces.emplace_back();
      renamed.id = face.id;
      renamed.material_id = face.material_id;
      renamed.paint_grid = face.paint_grid;
      renamed.vertex_ids.reserve(corners);
      for (const std::uint32_t kept : corner_survivors) renamed.vertex_ids.push_back(mesh.vertices[kept].id);
      renamed.uvs = face_corner_uvs(face);
      continue;
    }
    weld_map.clear();
    for (const Uuid& id : face.vertex_ids) {
      const std::uint32_t slot = slots.find(id);
      if (slot != kNoIndex) weld_map.try_emplace(id, survivor_id(slot));
    }
    if (auto welded = weld_face_through_map(face, weld_map)) out.faces.push_back(std::move(*welded));
  }

  out.edges.reserve(mesh.edges.size());
  for (const Edge& edge : mesh.edges) {
    Edge moved{edge.id, {}, edge.crease};
    moved.vertex_ids.reserve(edge.vertex_ids.size());
    for (const Uuid& id : edge.vertex_ids) {
      const std::uint32_t slot = slots.find(id);
      if (slot != kNoIndex) moved.vertex_ids.push_back(survivor_id(slot));
    }
    if (moved.vertex_ids.size() == 2 && moved.vertex_ids[0] != moved.vertex_ids[1])
      out.edges.push_back(std::move(moved));
  }
  sync_mesh_edges(out);
  return result;
}

}  // namespace rulka
