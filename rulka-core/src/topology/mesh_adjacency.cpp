/*
 * Turns a mesh's id-based lists into integer tables that topology walks can index directly.
 * Vertices get slots and vertex pairs get keys, both numbered as they are first met, with edges
 * handled before faces. Each face then lists its side keys, and two reverse tables give the faces
 * on each key and the keys at each vertex. Those come last because they need the final key and
 * vertex counts.
 */
#include "rulka/core/topology/mesh_adjacency.hpp"

#include <algorithm>

#include "mesh/slot_tables.hpp"

namespace rulka {
namespace {

// Fills `rows` from (row, item) pairs, keeping their order within a row.
IndexRows rows_from_pairs(std::size_t row_count, std::span<const std::pair<std::uint32_t, std::uint32_t>> pairs) {
  IndexRows rows;
  // Counts are stored one place to the right, so after the running sum row r spans offsets[r] to
  // offsets[r + 1]: two items in row 0 and one in row 1 give 0, 2, 3.
  rows.offsets.assign(row_count + 1, 0);
  for (const auto& [row, item] : pairs) ++rows.offsets[row + 1];
  for (std::size_t r = 0; r < row_count; ++r) rows.offsets[r + 1] += rows.offsets[r];
  rows.items.resize(pairs.size());
  // Filling advances this copy, which leaves the row starts in offsets intact.
  std::vector<std::uint32_t> cursor(rows.offsets.begin(), rows.offsets.end() - 1);
  for (const auto& [row, item] : pairs) rows.items[cursor[row]++] = item;
  return rows;
}

}  // namespace

MeshAdjacency build_mesh_adjacency(const Mesh& mesh) {
  MeshAdjacency a;
  std::size_t corner_total = 0;
  for (const Face& face : mesh.faces) corner_total += face.vertex_ids.size();
  // A well-formed mesh names no vertex its list lacks, and its sides are its
  // edges: the flat tables are sized for that.
  topology_detail::IdSlots vertex_table(mesh.vertices.size() + 16);
  std::uint32_t vertex_count = 0;
  const auto slot_of = [&](const Uuid& id) {
    const std::uint32_t slot = vertex_table.find_or_number(id, vertex_count);
    // A new slot equals the current list size, and the three arrays must grow together to stay
    // parallel. has_position remains 0 for an id named only by edges or faces.
    if (slot == a.vertex_ids.size()) {
      a.vertex_ids.push_back(id);
      a.positions.emplace_back();
      a.has_position.push_back(0);
    }
    return slot;
  };
  for (const Vertex& vertex : mesh.vertices) {
    const std::uint32_t slot = slot_of(vertex.id);
    a.positions[slot] = vertex.position;
    a.has_position[slot] = 1;
  }
  a.has_any_position = !mesh.vertices.empty();

  topology_detail::PairSlots key_table(std::max(mesh.edges.size(), corner_total / 2) + 16);
  std::uint32_t key_count = 0;
  const auto key_of = [&](std::uint32_t s, std::uint32_t t) {
    bool inserted = false;
    const std::uint32_t key = key_table.find_or_number(s, t, key_count, inserted);
    if (inserted) {
      // key_first holds the lesser id, whichever way round the pair was first met.
      const bool ordered = !(a.vertex_ids[t] < a.vertex_ids[s]);
      a.key_first.push_back(ordered ? s : t);
      a.key_second.push_back(ordered ? t : s);
      a.key_edge.push_back(MeshAdjacency::kNone);
    }
    return key;
  };

  const std::size_t edge_count = mesh.edges.size();
  a.edge_key.assign(edge_count, MeshAdjacency::kNone);
  a.edge_first.assign(edge_count, MeshAdjacency::kNone);
  a.edge_second.assign(edge_count, MeshAdjacency::kNone);
  a.edge_ids.reserve(edge_count);
  for (std::size_t e = 0; e < edge_count; ++e) {
    const Edge& edge = mesh.edges[e];
    a.edge_ids.push_back(edge.id);
    // A malformed edge keeps kNone in the per-edge tables but has already taken its place in
    // edge_ids, so indices still match mesh.edges.
    if (edge.vertex_ids.size() != 2) continue;
    const std::uint32_t s = slot_of(edge.vertex_ids[0]);
    const std::uint32_t t = slot_of(edge.vertex_ids[1]);
    const std::uint32_t key = key_of(s, t);
    // When several edges share a key, the last one is its representative, though each of them
    // still points to the key.
    a.key_edge[key] = static_cast<std::uint32_t>(e);
    a.edge_key[e] = key;
    a.edge_first[e] = s;
    a.edge_second[e] = t;
  }

  const std::size_t face_count = mesh.faces.size();
  a.face_ids.reserve(face_count);
  a.face_corner_count.reserve(face_count);
  a.face_sides.offsets.reserve(face_count + 1);
  a.face_sides.items.reserve(corner_total);
  std::vector<std::uint32_t> corner_slots;
  for (const Face& face : mesh.faces) {
    a.face_ids.push_back(face.id);
    a.face_corner_count.push_back(static_cast<std::uint32_t>(face.vertex_ids.size()));
    const std::size_t n = face.vertex_ids.size();
    // A face with fewer than two corners has no sides, yet its closing offset is still written
    // below so that later rows stay lined up with their faces.
    if (n >= 2) {
      corner_slots.clear();
      for (const Uuid& id : face.vertex_ids) corner_slots.push_back(slot_of(id));
      // Entry i is the side from corner i to the next, wrapping at the end; walks rely on this
      // order to find a quad's opposite side.
      for (std::size_t i = 0; i < n; ++i)
        a.face_sides.items.push_back(key_of(corner_slots[i], corner_slots[(i + 1) % n]));
    }
    a.face_sides.offsets.push_back(static_cast<std::uint32_t>(a.face_sides.items.size()));
  }

  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
  pairs.reserve(a.face_sides.items.size());
  std::vector<std::uint32_t> last_face(key_count, MeshAdjacency::kNone);
  for (std::uint32_t f = 0; f < face_count; ++f) {
    for (const std::uint32_t key : a.face_sides.row(f)) {
      // A face that repeats a key is listed under it once. Remembering just the last face is
      // enough because faces are visited in order.
      if (last_face[key] == f) continue;
      last_face[key] = f;
      pairs.emplace_back(key, f);
    }
  }
  a.key_faces = rows_from_pairs(key_count, pairs);

  pairs.clear();
  for (std::uint32_t key = 0; key < key_count; ++key) {
    // Sides known only from faces have no edge record and are left out of vertex_keys.
    if (a.key_edge[key] == MeshAdjacency::kNone) continue;
    pairs.emplace_back(a.key_first[key], key);
    // An edge whose two ends are the same vertex is entered once in that vertex's row.
    if (a.key_second[key] != a.key_first[key]) pairs.emplace_back(a.key_second[key], key);
  }
  a.vertex_keys = rows_from_pairs(a.vertex_ids.size(), pairs);
  return a;
}

}  // namespace rulka
