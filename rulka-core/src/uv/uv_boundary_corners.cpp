#include "rulka/core/uv/uv_boundary_corners.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "mesh/slot_tables.hpp"
#include "rulka/base/id_hash.hpp"

namespace rulka {
namespace {

using topology_detail::IdSlots;
constexpr std::uint32_t kEmpty = topology_detail::kNoSlot;

// Distinct undirected edges in compressed rows by their smaller vertex
// index: row v lists the larger ends of v's edges and their edge indices, so
// finding an edge scans a few neighbours instead of probing a hash table.
class EdgeRows {
 public:
  // `low_counts[v]`: how many corner edges have v as their smaller end.
  explicit EdgeRows(const std::vector<std::uint32_t>& low_counts) : start_(low_counts.size() + 1, 0) {
    for (std::size_t v = 0; v < low_counts.size(); ++v) start_[v + 1] = start_[v] + low_counts[v];
    end_.assign(start_.begin(), start_.end() - 1);
    high_.resize(start_.back());
    edge_.resize(start_.back());
  }
  // The index of edge (a, b), adding it when new; indices in first-seen order.
  std::uint32_t index_of(std::uint32_t a, std::uint32_t b) {
    if (a > b) std::swap(a, b);
    for (std::uint32_t at = start_[a]; at < end_[a]; ++at) {
      if (high_[at] == b) return edge_[at];
    }
    high_[end_[a]] = b;
    edge_[end_[a]++] = count_;
    return count_++;
  }
  // The index of edge (a, b), or kEmpty.
  std::uint32_t find(std::uint32_t a, std::uint32_t b) const {
    if (a > b) std::swap(a, b);
    for (std::uint32_t at = start_[a]; at < end_[a]; ++at) {
      if (high_[at] == b) return edge_[at];
    }
    return kEmpty;
  }
  std::size_t size() const { return count_; }

 private:
  std::vector<std::uint32_t> start_;  // vertices + 1 row offsets
  std::vector<std::uint32_t> end_;    // per row: one past its last filled slot
  std::vector<std::uint32_t> high_;   // larger end of each slot's edge
  std::vector<std::uint32_t> edge_;   // edge index of each slot
  std::uint32_t count_ = 0;
};

// The discontinuity test of the edge sides: squared distance above 1e-8.
bool uv_differ(Vector2 a, Vector2 b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return std::fma(dx, dx, dy * dy) > 1e-8f;
}

// The first side seen of an edge, oriented from its smaller vertex index.
struct FirstSide {
  Vector2 low{};
  Vector2 high{};
  bool seen = false;
};

}  // namespace

UvFaceCornerBoundaries uv_face_corner_boundaries(const Mesh& mesh, const UvMap& map) {
  const std::size_t face_count = mesh.faces.size();
  UvFaceCornerBoundaries result;
  result.map_entries.assign(face_count, nullptr);
  result.face_start.resize(face_count + 1);
  std::size_t corners = 0;
  for (std::size_t f = 0; f < face_count; ++f) {
    result.face_start[f] = static_cast<std::uint32_t>(corners);
    corners += mesh.faces[f].vertex_ids.size();
  }
  result.face_start[face_count] = static_cast<std::uint32_t>(corners);
  result.boundary.assign(corners, 0);

  // Each face's entry: one pass over the map, then one table lookup per face.
  IdSlots face_ids(face_count);
  std::uint32_t face_id_count = 0;
  std::vector<std::uint32_t> face_slot(face_count);
  for (std::size_t f = 0; f < face_count; ++f) face_slot[f] = face_ids.find_or_number(mesh.faces[f].id, face_id_count);
  std::vector<const std::vector<Vector2>*> slot_entry(face_id_count, nullptr);
  for (const auto& [id, coordinates] : map.face_coordinates) {
    if (const std::uint32_t slot = face_ids.find(id); slot != kEmpty) slot_entry[slot] = &coordinates;
  }
  for (std::size_t f = 0; f < face_count; ++f) {
    const auto* entry = slot_entry[face_slot[f]];
    if (entry && entry->size() == mesh.faces[f].vertex_ids.size()) result.map_entries[f] = entry;
  }

  // Corner i's edge index (edge i -> i + 1), on dense vertex indices.
  IdSlots vertex_ids(std::max(mesh.vertices.size(), corners / 4 + 1));
  std::uint32_t vertex_id_count = 0;
  std::vector<std::uint32_t> corner_vertex(corners);
  for (std::size_t f = 0; f < face_count; ++f) {
    const auto& ids = mesh.faces[f].vertex_ids;
    const std::uint32_t start = result.face_start[f];
    for (std::size_t i = 0; i < ids.size(); ++i)
      corner_vertex[start + i] = vertex_ids.find_or_number(ids[i], vertex_id_count);
  }
  std::vector<std::uint32_t> low_counts(vertex_id_count, 0);
  for (std::size_t f = 0; f < face_count; ++f) {
    const std::uint32_t start = result.face_start[f];
    const std::size_t n = result.face_start[f + 1] - start;
    for (std::size_t i = 0; i < n; ++i) {
      ++low_counts[std::min(corner_vertex[start + i], corner_vertex[start + (i + 1) % n])];
    }
  }
  EdgeRows edges(low_counts);
  std::vector<std::uint32_t> corner_edge(corners);
  for (std::size_t f = 0; f < face_count; ++f) {
    const std::uint32_t start = result.face_start[f];
    const std::size_t n = result.face_start[f + 1] - start;
    for (std::size_t i = 0; i < n; ++i) {
      corner_edge[start + i] = edges.index_of(corner_vertex[start + i], corner_vertex[start + (i + 1) % n]);
    }
  }

  // Discontinuities: every later side of an edge (faces with two or more
  // corners and a complete entry, mesh then corner order) against the first.
  std::vector<char> edge_boundary(edges.size(), 0);
  std::vector<FirstSide> first(edges.size());
  for (std::size_t f = 0; f < face_count; ++f) {
    const std::size_t n = mesh.faces[f].vertex_ids.size();
    const auto* uvs = result.map_entries[f];
    if (n < 2 || !uvs) continue;
    const std::uint32_t start = result.face_start[f];
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t next = (i + 1) % n;
      const std::uint32_t e = corner_edge[start + i];
      const bool forward = corner_vertex[start + i] <= corner_vertex[start + next];
      const Vector2 low = forward ? (*uvs)[i] : (*uvs)[next];
      const Vector2 high = forward ? (*uvs)[next] : (*uvs)[i];
      FirstSide& side = first[e];
      if (!side.seen) {
        side = {low, high, true};
      } else if (uv_differ(low, side.low) || uv_differ(high, side.high)) {
        edge_boundary[e] = 1;
      }
    }
  }

  // Marked seams whose vertices both appear on some face.
  for (const UvEdgeKey& seam : map.seam_edges) {
    const std::uint32_t a = vertex_ids.find(seam.first_vertex_id);
    const std::uint32_t b = vertex_ids.find(seam.second_vertex_id);
    if (a == kEmpty || b == kEmpty) continue;
    if (const std::uint32_t e = edges.find(a, b); e != kEmpty) edge_boundary[e] = 1;
  }

  for (std::size_t c = 0; c < corners; ++c) result.boundary[c] = edge_boundary[corner_edge[c]];
  return result;
}

}  // namespace rulka
