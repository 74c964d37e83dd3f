#include "rulka/core/uv/uv_boundary_corners.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "rulka/base/prefetch.hpp"
#include "rulka/base/table_hash.hpp"

namespace rulka {

// Notation: f a face, i a corner of it (edge i -> i + 1, cyclic), c a corner
// in the flat list of all corners, v a vertex number, e an edge number.

namespace {

using UvCornerWork = UvFaceCornerBoundaries::Work;
constexpr std::uint32_t kNoEdge = kNoIdIndex;
// How far ahead a look-up loop hashes and prefetches: on a large mesh every
// table probe misses the cache, and a few in flight at once hide most of it.
constexpr std::size_t kUvLookAhead = 16;

// Fills the corner offsets and copies the face and corner ids into `work`;
// true when any id differs from what the last call saw (then the numbering
// must be redone). Each face's corner list is a heap block of its own, so
// the blocks a few faces on are loaded ahead. The map's entries are copied
// out in the same loop: walking its nodes waits on one load after another,
// and the face loop's loads overlap those waits.
bool copy_uv_corner_ids(const Mesh& mesh, const UvMap& map, UvFaceCornerBoundaries& out) {
  UvCornerWork& work = out.work;
  const std::size_t face_count = mesh.faces.size();
  out.face_start.resize(face_count + 1);
  bool changed = !work.numbered || work.face_ids.size() != face_count;
  work.face_ids.resize(face_count);
  work.corner_ids.reserve(4 * face_count);  // quads, mostly; grows past
  constexpr std::size_t kFacesAhead = 16;
  work.map_nodes.clear();
  work.map_nodes.reserve(map.face_coordinates.size());
  auto node = map.face_coordinates.begin();
  const auto take_node = [&] {
    work.map_nodes.push_back({node->first, {&node->second, node->second.data(), node->second.size()}});
    ++node;
  };
  std::size_t c = 0;
  for (std::size_t f = 0; f < face_count; ++f) {
    if (node != map.face_coordinates.end()) take_node();
    if (f + kFacesAhead < face_count) {
      // A quad's 64 bytes of ids may straddle two cache lines.
      const std::vector<Uuid>& ahead = mesh.faces[f + kFacesAhead].vertex_ids;
      if (!ahead.empty()) {
        prefetch_for_read(ahead.data());
        prefetch_for_read(ahead.data() + ahead.size() - 1);
      }
    }
    const Face& face = mesh.faces[f];
    out.face_start[f] = static_cast<std::uint32_t>(c);
    if (!(work.face_ids[f] == face.id)) {
      work.face_ids[f] = face.id;
      changed = true;
    }
    if (work.corner_ids.size() < c + face.vertex_ids.size()) {
      work.corner_ids.resize(c + face.vertex_ids.size());
      changed = true;
    }
    for (const Uuid& id : face.vertex_ids) {
      if (!(work.corner_ids[c] == id)) {
        work.corner_ids[c] = id;
        changed = true;
      }
      ++c;
    }
  }
  while (node != map.face_coordinates.end()) take_node();
  out.face_start[face_count] = static_cast<std::uint32_t>(c);
  if (work.corner_ids.size() != c) {
    work.corner_ids.resize(c);
    changed = true;
  }
  return changed;
}

// Numbers `ids` in first-seen order through `table`, hashing ahead.
void number_uv_ids(const std::vector<Uuid>& ids, UvIdNumbering& table, std::vector<std::size_t>& homes,
                   std::vector<std::uint32_t>& numbers) {
  const std::size_t n = ids.size();
  homes.resize(n);
  numbers.resize(n);
  for (std::size_t k = 0; k < n; ++k) homes[k] = table.home(ids[k]);
  for (std::size_t k = 0; k < n; ++k) {
    if (k + kUvLookAhead < n) table.prefetch_home(homes[k + kUvLookAhead]);
    numbers[k] = table.number(ids[k], homes[k]);
  }
}

// The edge number of (a, b) in row min(a, b), or kNoEdge.
std::uint32_t find_uv_corner_edge(const UvCornerWork& work, std::uint32_t a, std::uint32_t b) {
  if (a > b) std::swap(a, b);
  for (std::uint32_t at = work.row_start[a]; at < work.row_end[a]; ++at) {
    if (work.row_high[at] == b) return work.row_edge[at];
  }
  return kNoEdge;
}

// Vertex, face and edge numbers: depend only on the ids.
void number_uv_corner_topology(const UvFaceCornerBoundaries& out, std::size_t vertex_hint, UvCornerWork& work) {
  const std::size_t face_count = work.face_ids.size();
  const std::size_t corners = work.corner_ids.size();
  work.vertices.reset(std::max(vertex_hint, corners / 4) + 1);
  number_uv_ids(work.corner_ids, work.vertices, work.homes, work.corner_vertex);
  work.faces.reset(face_count + 1);
  number_uv_ids(work.face_ids, work.faces, work.homes, work.face_number);

  // Distinct undirected edges in compressed rows by their smaller vertex:
  // finding an edge scans a few neighbours instead of probing a table.
  const std::uint32_t vertex_count = static_cast<std::uint32_t>(work.vertices.size());
  work.row_start.assign(vertex_count + 1, 0);
  for (std::size_t f = 0; f < face_count; ++f) {
    const std::uint32_t start = out.face_start[f];
    const std::uint32_t n = out.face_start[f + 1] - start;
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint32_t a = work.corner_vertex[start + i];
      const std::uint32_t b = work.corner_vertex[start + (i + 1 == n ? 0 : i + 1)];
      ++work.row_start[std::min(a, b) + 1];
    }
  }
  for (std::uint32_t v = 0; v < vertex_count; ++v) work.row_start[v + 1] += work.row_start[v];
  work.row_end.assign(work.row_start.begin(), work.row_start.end() - 1);
  work.row_high.resize(work.row_start.back());
  work.row_edge.resize(work.row_start.back());
  work.corner_edge.resize(corners);
  std::uint32_t edges = 0;
  for (std::size_t f = 0; f < face_count; ++f) {
    const std::uint32_t start = out.face_start[f];
    const std::uint32_t n = out.face_start[f + 1] - start;
    for (std::uint32_t i = 0; i < n; ++i) {
      std::uint32_t a = work.corner_vertex[start + i];
      std::uint32_t b = work.corner_vertex[start + (i + 1 == n ? 0 : i + 1)];
      std::uint32_t e = find_uv_corner_edge(work, a, b);
      if (e == kNoEdge) {
        if (a > b) std::swap(a, b);
        work.row_high[work.row_end[a]] = b;
        work.row_edge[work.row_end[a]++] = e = edges++;
      }
      work.corner_edge[start + i] = e;
    }
  }
  work.edge_count = edges;
  work.numbered = true;
  ++work.numberings;
}

// The discontinuity test of the edge sides: squared distance above 1e-8.
bool uv_differ(Vector2 a, Vector2 b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return std::fma(dx, dx, dy * dy) > 1e-8f;
}

// Each face's complete map entry: each copied entry's key looked up among
// the face numbers a few entries after it was hashed.
void find_uv_map_entries(const Mesh& mesh, UvFaceCornerBoundaries& out) {
  UvCornerWork& work = out.work;
  work.number_entry.assign(work.faces.size(), UvCornerWork::Entry{});
  const std::vector<UvCornerWork::MapNode>& nodes = work.map_nodes;
  std::vector<std::size_t>& homes = work.homes;
  homes.resize(nodes.size());
  for (std::size_t k = 0; k < nodes.size(); ++k) homes[k] = work.faces.home(nodes[k].face_id);
  for (std::size_t k = 0; k < nodes.size(); ++k) {
    if (k + kUvLookAhead < nodes.size()) work.faces.prefetch_home(homes[k + kUvLookAhead]);
    const std::uint32_t number = work.faces.find(nodes[k].face_id, homes[k]);
    if (number != kNoIdIndex) work.number_entry[number] = nodes[k].entry;
  }

  out.map_entries.resize(mesh.faces.size());
  out.entry_points.resize(mesh.faces.size());
  for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
    const UvCornerWork::Entry& entry = work.number_entry[work.face_number[f]];
    const bool complete = entry.coordinates && entry.size == out.face_start[f + 1] - out.face_start[f];
    out.map_entries[f] = complete ? entry.coordinates : nullptr;
    out.entry_points[f] = complete ? entry.points : nullptr;
  }
}

}  // namespace

void uv_face_corner_boundaries(const Mesh& mesh, const UvMap& map, UvFaceCornerBoundaries& out) {
  const std::size_t face_count = mesh.faces.size();
  UvCornerWork& work = out.work;
  if (copy_uv_corner_ids(mesh, map, out)) number_uv_corner_topology(out, mesh.vertices.size(), work);
  const std::size_t corners = out.face_start[face_count];
  find_uv_map_entries(mesh, out);

  // Discontinuities: every later side of an edge (faces with two or more
  // corners and a complete entry, mesh then corner order) against the first,
  // both oriented from the smaller vertex number.
  work.edge_boundary.assign(work.edge_count, 0);
  work.first_side.assign(work.edge_count, UvCornerWork::FirstSide{});
  for (std::size_t f = 0; f < face_count; ++f) {
    const Vector2* uvs = out.entry_points[f];
    const std::uint32_t start = out.face_start[f];
    const std::uint32_t n = out.face_start[f + 1] - start;
    if (f + 16 < face_count && out.entry_points[f + 16]) prefetch_for_read(out.entry_points[f + 16]);
    if (n < 2 || !uvs) continue;
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint32_t next = i + 1 == n ? 0 : i + 1;
      const std::uint32_t e = work.corner_edge[start + i];
      const bool forward = work.corner_vertex[start + i] <= work.corner_vertex[start + next];
      const Vector2 low = forward ? uvs[i] : uvs[next];
      const Vector2 high = forward ? uvs[next] : uvs[i];
      UvCornerWork::FirstSide& side = work.first_side[e];
      if (!side.seen) {
        side = {low, high, true};
      } else if (uv_differ(low, side.low) || uv_differ(high, side.high)) {
        work.edge_boundary[e] = 1;
      }
    }
  }

  // Marked seams whose vertices both appear on some face.
  for (const UvEdgeKey& seam : map.seam_edges) {
    const std::uint32_t a = work.vertices.find(seam.first_vertex_id, work.vertices.home(seam.first_vertex_id));
    const std::uint32_t b = work.vertices.find(seam.second_vertex_id, work.vertices.home(seam.second_vertex_id));
    if (a == kNoIdIndex || b == kNoIdIndex) continue;
    if (const std::uint32_t e = find_uv_corner_edge(work, a, b); e != kNoEdge) work.edge_boundary[e] = 1;
  }

  out.boundary.resize(corners);
  for (std::size_t c = 0; c < corners; ++c) out.boundary[c] = work.edge_boundary[work.corner_edge[c]];
}

UvFaceCornerBoundaries uv_face_corner_boundaries(const Mesh& mesh, const UvMap& map) {
  UvFaceCornerBoundaries out;
  uv_face_corner_boundaries(mesh, map, out);
  return out;
}

}  // namespace rulka
