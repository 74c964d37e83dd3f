#include "rulka/core/topology/regions.hpp"

#include <algorithm>
#include <cassert>
#include <numeric>

#include "mesh/pair_numbering.hpp"
#include "mesh/slot_tables.hpp"
#include "rulka/base/id_index_table.hpp"

namespace rulka {
namespace {

// Union-find over dense slots, with path halving.
struct DisjointSets {
  std::vector<std::uint32_t> parent;
  std::uint32_t add() {
    parent.push_back(static_cast<std::uint32_t>(parent.size()));
    return parent.back();
  }
  std::uint32_t root(std::uint32_t x) {
    while (parent[x] != x) {
      parent[x] = parent[parent[x]];
      x = parent[x];
    }
    return x;
  }
  void unite(std::uint32_t x, std::uint32_t y) {
    x = root(x);
    y = root(y);
    if (x != y) parent[std::max(x, y)] = std::min(x, y);
  }
};

// Face components: one slot per distinct face id (in first-listed order),
// joined when faces of two slots share a side.
struct FaceComponents {
  std::vector<Uuid> slot_ids;
  std::vector<std::uint32_t> face_slots;  // per listed face, its id's slot
  DisjointSets sets;
};

// `face_at(i)` is the i-th of `count` listed faces; `number_corners(i,
// face, slots)` fills `slots` with a number per corner of it, equal exactly
// where the corner ids are equal.
template <class FaceAt, class NumberCorners>
FaceComponents face_components(std::size_t count, FaceAt&& face_at, NumberCorners&& number_corners) {
  // Every corner numbered first (the numbers do not depend on the walk
  // below), so that the walk can fetch the table slots of faces and sides a
  // few steps ahead: on a large selection nearly every probe misses the
  // cache.
  std::vector<std::uint32_t> corner_start(count + 1, 0);
  std::vector<std::uint32_t> corner_slots;
  {
    std::size_t corners = 0;
    for (std::size_t f = 0; f < count; ++f) corners += face_at(f).vertex_ids.size();
    corner_slots.reserve(corners);
  }
  for (std::size_t f = 0; f < count; ++f) {
    const Face& face = face_at(f);
    if (face.vertex_ids.size() >= 2) number_corners(f, face, corner_slots);
    corner_start[f + 1] = static_cast<std::uint32_t>(corner_slots.size());
  }
  FaceComponents c;
  c.face_slots.reserve(count);
  // Faces numbered by id (faces of one id are one slot); sides filed by
  // their corners' numbers, sized for a quad mesh: a side per two corners.
  IdIndexTable<IdTableLayout::packed> face_table(count);
  std::uint32_t numbers = 0;
  for (const std::uint32_t k : corner_slots) numbers = std::max(numbers, k + 1);
  detail::PairNumbering side_table(numbers, corner_slots.size() / 2 + 1);
  std::vector<std::uint32_t> first_face_of_side;
  constexpr std::size_t kAhead = 4;
  for (std::size_t f = 0; f < kAhead && f < count; ++f) face_table.prefetch(face_at(f).id);
  for (std::size_t f = 0; f < count; ++f) {
    if (f + kAhead < count) face_table.prefetch(face_at(f + kAhead).id);
    const Face& face = face_at(f);
    const std::uint32_t slot = face_table.number(face.id);
    if (slot == c.slot_ids.size()) {
      c.sets.add();
      c.slot_ids.push_back(face.id);
    }
    c.face_slots.push_back(slot);
    const std::uint32_t begin = corner_start[f], end = corner_start[f + 1];
    for (std::uint32_t k = begin; k < end; ++k) {
      bool inserted = false;
      const std::uint32_t side =
          side_table.find_or_add(corner_slots[k], corner_slots[k + 1 == end ? begin : k + 1], inserted);
      if (inserted) {
        first_face_of_side.push_back(slot);
      } else if (first_face_of_side[side] != slot) {
        c.sets.unite(first_face_of_side[side], slot);
      }
    }
  }
  return c;
}

// Corners numbered by hashing their ids; sized for a quad mesh, a vertex per
// four corners.
template <class FaceAt>
FaceComponents face_components(std::size_t count, FaceAt&& face_at) {
  std::size_t corners = 0;
  for (std::size_t f = 0; f < count; ++f) corners += face_at(f).vertex_ids.size();
  topology_detail::IdSlots vertex_table(corners / 4);
  std::uint32_t vertex_count = 0;
  return face_components(count, face_at, [&](std::size_t, const Face& face, std::vector<std::uint32_t>& slots) {
    for (const Uuid& id : face.vertex_ids) slots.push_back(vertex_table.find_or_number(id, vertex_count));
  });
}

FaceComponents face_components(std::span<const Face> faces) {
  return face_components(faces.size(), [&](std::size_t f) -> const Face& { return faces[f]; });
}

// Region number per slot, regions numbered in order of their first slot.
std::vector<std::uint32_t> region_per_slot(FaceComponents& c, std::uint32_t& region_count) {
  const std::size_t count = c.slot_ids.size();
  std::vector<std::uint32_t> region_of_root(count, topology_detail::kNoSlot);
  std::vector<std::uint32_t> regions(count);
  region_count = 0;
  for (std::uint32_t slot = 0; slot < count; ++slot) {
    const std::uint32_t root = c.sets.root(slot);
    if (region_of_root[root] == topology_detail::kNoSlot) region_of_root[root] = region_count++;
    regions[slot] = region_of_root[root];
  }
  return regions;
}

// Edges as a graph: one slot per distinct edge id, and per vertex the slots
// of the edges that reach it.
struct EdgeGraph {
  std::vector<std::uint32_t> slot_edge;  // the first listed edge of each id
  // Per listed edge, the vertex slots of its ends, and per vertex slot the
  // edge slots that reach it.
  std::vector<std::uint32_t> end_offsets{0};
  std::vector<std::uint32_t> ends;
  std::vector<std::uint32_t> offsets;
  std::vector<std::uint32_t> incident;

  template <class Visit>
  void for_each_neighbour(std::uint32_t slot, Visit&& visit) const {
    const std::uint32_t e = slot_edge[slot];
    for (std::uint32_t k = end_offsets[e]; k < end_offsets[e + 1]; ++k) {
      const std::uint32_t v = ends[k];
      for (std::uint32_t i = offsets[v]; i < offsets[v + 1]; ++i) visit(incident[i]);
    }
  }
};

// `edge_slots` receives each listed edge's slot. With `two_id_incidence`
// only edges of exactly two vertex ids are reachable through a vertex.
EdgeGraph edge_graph(std::span<const Edge> edges, bool two_id_incidence, std::vector<std::uint32_t>& edge_slots) {
  EdgeGraph g;
  std::size_t end_total = 0;
  for (const Edge& edge : edges) end_total += edge.vertex_ids.size();
  topology_detail::IdSlots edge_table(edges.size());
  // About a vertex per two edges in a surface mesh: a quarter of the ends.
  topology_detail::IdSlots vertex_table(end_total / 4);
  std::uint32_t edge_count = 0, vertex_count = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;  // (vertex, edge slot)
  edge_slots.clear();
  edge_slots.reserve(edges.size());
  for (std::uint32_t e = 0; e < edges.size(); ++e) {
    const Edge& edge = edges[e];
    const std::uint32_t slot = edge_table.find_or_number(edge.id, edge_count);
    if (slot == g.slot_edge.size()) g.slot_edge.push_back(e);
    edge_slots.push_back(slot);
    const bool reachable = !two_id_incidence || edge.vertex_ids.size() == 2;
    for (const Uuid& id : edge.vertex_ids) {
      const std::uint32_t v = vertex_table.find_or_number(id, vertex_count);
      g.ends.push_back(v);
      if (reachable) pairs.emplace_back(v, slot);
    }
    g.end_offsets.push_back(static_cast<std::uint32_t>(g.ends.size()));
  }
  g.offsets.assign(vertex_count + 1, 0);
  for (const auto& [v, slot] : pairs) ++g.offsets[v + 1];
  for (std::uint32_t v = 0; v < vertex_count; ++v) g.offsets[v + 1] += g.offsets[v];
  g.incident.resize(pairs.size());
  std::vector<std::uint32_t> cursor(g.offsets.begin(), g.offsets.end() - 1);
  for (const auto& [v, slot] : pairs) g.incident[cursor[v]++] = slot;
  return g;
}

}  // namespace

std::vector<IdSet> group_faces_into_regions(std::span<const Face> faces) {
  FaceComponents c = face_components(faces);
  std::uint32_t region_count = 0;
  const std::vector<std::uint32_t> region_of_slot = region_per_slot(c, region_count);
  std::vector<IdSet> regions(region_count);
  for (std::uint32_t slot = 0; slot < c.slot_ids.size(); ++slot) regions[region_of_slot[slot]].insert(c.slot_ids[slot]);
  return regions;
}

std::vector<std::uint32_t> number_face_regions(std::span<const Face* const> faces, std::uint32_t& region_count) {
  FaceComponents c = face_components(faces.size(), [&](std::size_t f) -> const Face& { return *faces[f]; });
  const std::vector<std::uint32_t> region_of_slot = region_per_slot(c, region_count);
  std::vector<std::uint32_t> numbers(faces.size());
  for (std::size_t f = 0; f < faces.size(); ++f) numbers[f] = region_of_slot[c.face_slots[f]];
  return numbers;
}

std::vector<std::uint32_t> number_face_regions(std::span<const Face* const> faces,
                                               std::span<const std::uint32_t> corner_vertex,
                                               std::uint32_t& region_count) {
  std::vector<std::size_t> corner_start(faces.size() + 1, 0);
  for (std::size_t f = 0; f < faces.size(); ++f) corner_start[f + 1] = corner_start[f] + faces[f]->vertex_ids.size();
  assert(corner_vertex.size() == corner_start.back());
  FaceComponents c = face_components(
      faces.size(), [&](std::size_t f) -> const Face& { return *faces[f]; },
      [&](std::size_t f, const Face&, std::vector<std::uint32_t>& slots) {
        slots.insert(slots.end(), corner_vertex.begin() + static_cast<std::ptrdiff_t>(corner_start[f]),
                     corner_vertex.begin() + static_cast<std::ptrdiff_t>(corner_start[f + 1]));
      });
  const std::vector<std::uint32_t> region_of_slot = region_per_slot(c, region_count);
  std::vector<std::uint32_t> numbers(faces.size());
  for (std::size_t f = 0; f < faces.size(); ++f) numbers[f] = region_of_slot[c.face_slots[f]];
  return numbers;
}

std::vector<std::vector<Uuid>> group_connected_edges(std::span<const Edge> edges) {
  std::vector<std::uint32_t> edge_slots;
  const EdgeGraph g = edge_graph(edges, true, edge_slots);
  std::vector<std::uint8_t> visited(g.slot_edge.size(), 0);
  std::vector<std::vector<Uuid>> groups;
  std::vector<std::uint32_t> queue;
  for (const std::uint32_t start : edge_slots) {
    if (visited[start]) continue;
    visited[start] = 1;
    queue.assign(1, start);
    std::vector<Uuid> group;
    for (std::size_t head = 0; head < queue.size(); ++head) {
      const std::uint32_t slot = queue[head];
      group.push_back(edges[g.slot_edge[slot]].id);
      g.for_each_neighbour(slot, [&](std::uint32_t other) {
        if (visited[other]) return;
        visited[other] = 1;
        queue.push_back(other);
      });
    }
    groups.push_back(std::move(group));
  }
  return groups;
}

IdSet collect_connected_edges(const Uuid& start_edge_id, std::span<const Edge> edges) {
  IdSet result;
  const auto start = std::ranges::find(edges, start_edge_id, &Edge::id);
  if (start == edges.end()) return result;
  std::vector<std::uint32_t> edge_slots;
  const EdgeGraph g = edge_graph(edges, false, edge_slots);
  std::vector<std::uint8_t> reached(g.slot_edge.size(), 0);
  const std::uint32_t first = edge_slots[static_cast<std::size_t>(start - edges.begin())];
  reached[first] = 1;
  std::vector<std::uint32_t> queue{first};
  for (std::size_t head = 0; head < queue.size(); ++head) {
    result.insert(edges[g.slot_edge[queue[head]]].id);
    g.for_each_neighbour(queue[head], [&](std::uint32_t other) {
      if (reached[other]) return;
      reached[other] = 1;
      queue.push_back(other);
    });
  }
  return result;
}

IdSet collect_connected_faces(const Mesh& mesh, const IdSet& face_ids) {
  IdSet result;
  if (face_ids.empty()) return result;
  const auto seed_face = std::ranges::find_if(mesh.faces, [&](const Face& f) { return face_ids.contains(f.id); });
  if (seed_face == mesh.faces.end()) {
    // No member is a face: the seed stands alone.
    result.insert(*std::ranges::min_element(face_ids));
    return result;
  }
  FaceComponents c = face_components(mesh.faces);
  std::uint32_t seed_slot = 0;
  while (c.slot_ids[seed_slot] != seed_face->id) ++seed_slot;
  const std::uint32_t root = c.sets.root(seed_slot);
  for (std::uint32_t slot = 0; slot < c.slot_ids.size(); ++slot) {
    if (c.sets.root(slot) == root) result.insert(c.slot_ids[slot]);
  }
  return result;
}

}  // namespace rulka
