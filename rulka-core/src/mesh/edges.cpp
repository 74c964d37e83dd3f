#include "rulka/core/mesh/edges.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "mesh/edge_key_table.hpp"
#include "mesh/edge_sync.hpp"
#include "rulka/base/id_source.hpp"

namespace rulka {

namespace {

std::size_t corner_count(std::span<const Face> faces) {
  std::size_t total = 0;
  for (const auto& face : faces) {
    if (face.vertex_ids.size() >= 2) total += face.vertex_ids.size();
  }
  return total;
}

Edge make_edge(const Uuid& id, const Uuid& a, const Uuid& b, float crease) {
  Edge edge;
  edge.id = id;
  edge.vertex_ids = {a, b};
  edge.crease = crease;
  return edge;
}

}  // namespace

namespace {

// Per distinct side: 1 + the list position of the kept old edge (0 for
// none), and kSideFlipped when the first face to use the side lists its
// larger id first.
constexpr std::uint32_t kSideFlipped = 0x8000'0000u;
using SideTable = detail::EdgeKeyTable<std::uint32_t>;

// Feeds keys to `consume` a few steps after hashing them, so that the table
// fetches each slot while the keys before it are handled. `produce(key,
// item)` gives the next key and a number passed along with it, false at the
// end; `consume(located, item)` sees them in the same order.
template <class Produce, class Consume>
void run_keys_ahead(SideTable& table, Produce&& produce, Consume&& consume) {
  constexpr std::size_t kAhead = 8;
  struct Pending {
    SideTable::Located at;
    std::size_t item;
  };
  std::array<Pending, kAhead> ring;
  EdgeKey key;
  std::size_t item = 0;
  std::size_t count = 0;
  while (count < kAhead && produce(key, item)) ring[count++] = {table.locate(key), item};
  for (std::size_t head = 0; count > 0; head = (head + 1) % kAhead) {
    const Pending here = ring[head];
    if (produce(key, item)) {
      ring[head] = {table.locate(key), item};
    } else {
      --count;
    }
    consume(here.at, here.item);
  }
}

// Numbers the distinct sides of the faces (of two or more corners) in order
// of first use: face order, then corner order.
void number_face_sides(std::span<const Face> faces, SideTable& table) {
  std::size_t f = 0, c = 0;
  const auto produce = [&](EdgeKey& key, std::size_t& flipped) {
    while (f < faces.size() && faces[f].vertex_ids.size() < 2) ++f;
    if (f == faces.size()) return false;
    const std::vector<Uuid>& corners = faces[f].vertex_ids;
    const Uuid& a = corners[c];
    const Uuid& b = corners[c + 1 == corners.size() ? 0 : c + 1];
    flipped = b < a ? 1 : 0;
    key = flipped ? EdgeKey{b, a} : EdgeKey{a, b};
    if (++c == corners.size()) c = 0, ++f;
    return true;
  };
  run_keys_ahead(table, produce, [&](const SideTable::Located& at, std::size_t flipped) {
    bool inserted = false;
    std::uint32_t& value = table.find_or_insert(at, inserted);
    if (inserted && flipped) value = kSideFlipped;
  });
}

// Lends each side the old edge of its key: the first one listed, replaced
// by a later one only with a strictly larger crease (a NaN on either side
// compares false, so it neither replaces nor is replaced). `ends_of(i, a, b)`
// gives old edge i's two ends, false for an edge that lends nothing.
template <class Ends>
void match_old_edges(std::span<const Edge> old_edges, SideTable& table, Ends&& ends_of) {
  std::size_t next = 0;
  const auto produce = [&](EdgeKey& key, std::size_t& index) {
    const Uuid* a = nullptr;
    const Uuid* b = nullptr;
    while (next < old_edges.size() && !ends_of(next, a, b)) ++next;
    if (next == old_edges.size()) return false;
    index = next++;
    key = make_edge_key(*a, *b);
    return true;
  };
  run_keys_ahead(table, produce, [&](const SideTable::Located& at, std::size_t index) {
    std::uint32_t* value = table.find(at);
    if (value == nullptr) return;
    const std::uint32_t kept = *value & ~kSideFlipped;
    if (kept == 0 || old_edges[index].crease > old_edges[kept - 1].crease) {
      *value = (*value & kSideFlipped) | static_cast<std::uint32_t>(index + 1);
    }
  });
}

void match_old_edges(std::span<const Edge> old_edges, SideTable& table) {
  match_old_edges(old_edges, table, [&](std::size_t i, const Uuid*& a, const Uuid*& b) {
    const std::vector<Uuid>& ends = old_edges[i].vertex_ids;
    if (ends.size() != 2) return false;
    a = &ends[0];
    b = &ends[1];
    return true;
  });
}

// The edges of the numbered sides, in their order; `take(i, a, b)` makes the
// edge of side (a, b) out of old edge i.
template <class Take>
std::vector<Edge> emit_side_edges(SideTable& table, Take&& take) {
  std::vector<Edge> edges;
  edges.reserve(table.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    const std::uint32_t value = table.value_at(i);
    const EdgeKey key = table.key_at(i);
    const Uuid& a = value & kSideFlipped ? key.second : key.first;
    const Uuid& b = value & kSideFlipped ? key.first : key.second;
    const std::uint32_t kept = value & ~kSideFlipped;
    edges.push_back(kept != 0 ? take(kept - 1, a, b) : make_edge(new_uuid(), a, b, 0.0f));
  }
  return edges;
}

// A fresh table per call: the program keeps freed memory warm (see
// keep_heap_warm), and a table kept per thread measured no faster.
SideTable side_table_for(std::span<const Face> faces) { return SideTable(corner_count(faces) / 2 + 1); }

}  // namespace

// The new list is built from the faces alone; old edges are only looked up
// for the sides that exist, so keys no face uses never enter the table.
void sync_mesh_edges(Mesh& mesh) {
  SideTable table = side_table_for(mesh.faces);
  number_face_sides(mesh.faces, table);
  match_old_edges(mesh.edges, table);
  mesh.edges = emit_side_edges(table, [&](std::size_t i, const Uuid& a, const Uuid& b) {
    // Each old edge lends itself to one side at most: reuse its storage.
    Edge& old = mesh.edges[i];
    old.vertex_ids[0] = a;
    old.vertex_ids[1] = b;
    return std::move(old);
  });
}

void sync_mesh_edges_from(Mesh& mesh, std::span<const Edge> old_edges) {
  SideTable table = side_table_for(mesh.faces);
  number_face_sides(mesh.faces, table);
  match_old_edges(old_edges, table);
  mesh.edges = emit_side_edges(table, [&](std::size_t i, const Uuid& a, const Uuid& b) {
    return make_edge(old_edges[i].id, a, b, old_edges[i].crease);
  });
}

void sync_mesh_edges_from_renamed(Mesh& mesh, std::span<const Edge> old_edges,
                                  std::span<const std::array<const Uuid*, 2>> ends) {
  SideTable table = side_table_for(mesh.faces);
  number_face_sides(mesh.faces, table);
  match_old_edges(old_edges, table, [&](std::size_t i, const Uuid*& a, const Uuid*& b) {
    a = ends[i][0];
    b = ends[i][1];
    return a != nullptr && b != nullptr;
  });
  mesh.edges = emit_side_edges(table, [&](std::size_t i, const Uuid& a, const Uuid& b) {
    return make_edge(old_edges[i].id, a, b, old_edges[i].crease);
  });
}

Mesh rebuild_mesh_edges(std::vector<Vertex> vertices, std::vector<Face> faces) {
  Mesh mesh;
  mesh.vertices = std::move(vertices);
  mesh.faces = std::move(faces);
  const std::size_t corners = [&] {
    std::size_t total = 0;
    for (const auto& face : mesh.faces) total += face.vertex_ids.size();
    return total;
  }();
  thread_local detail::EdgeKeyTable<bool> seen(0);
  seen.reset(corners / 2 + 1);
  mesh.edges.reserve(corners / 2 + 4);
  for (const Face& face : mesh.faces) {
    const std::size_t n = face.vertex_ids.size();
    for (std::size_t i = 0; i < n; ++i) {
      const Uuid& a = face.vertex_ids[i];
      const Uuid& b = face.vertex_ids[i + 1 == n ? 0 : i + 1];
      bool inserted = false;
      seen.find_or_insert(make_edge_key(a, b), inserted);
      if (inserted) mesh.edges.push_back(make_edge(new_uuid(), a, b, 0.0f));
    }
  }
  mesh.id = new_uuid();
  return mesh;
}

std::vector<EdgeKey> next_face_edge_key(std::span<const Uuid> corners) {
  std::vector<EdgeKey> keys;
  const std::size_t n = corners.size();
  keys.reserve(n);
  for (std::size_t i = 0; i < n; ++i) keys.push_back(make_edge_key(corners[i], corners[(i + 1) % n]));
  return keys;
}

std::vector<EdgeKey> edge_keys_of_edges(std::span<const Edge> edges) {
  std::vector<EdgeKey> keys;
  keys.reserve(edges.size());
  for (const Edge& edge : edges) {
    if (edge.vertex_ids.size() == 2) keys.push_back(make_edge_key(edge.vertex_ids[0], edge.vertex_ids[1]));
  }
  return keys;
}

EdgeKeyMap<std::uint64_t> count_edge_face_uses(std::span<const Face> faces) {
  EdgeKeyMap<std::uint64_t> counts;
  for (const Face& face : faces) {
    const std::size_t n = face.vertex_ids.size();
    if (n < 2) continue;
    for (std::size_t i = 0; i < n; ++i) {
      ++counts[make_edge_key(face.vertex_ids[i], face.vertex_ids[(i + 1) % n])];
    }
  }
  return counts;
}

EdgeKeyMap<Uuid> edge_ids_by_key(std::span<const Edge> edges) {
  EdgeKeyMap<Uuid> ids;
  for (const Edge& edge : edges) {
    if (edge.vertex_ids.size() == 2) ids.try_emplace(make_edge_key(edge.vertex_ids[0], edge.vertex_ids[1]), edge.id);
  }
  return ids;
}

void collect_open_edge_ids(EdgeKeyMap<std::uint64_t> counts, const EdgeKeyMap<Uuid>& edge_ids, IdSet& out) {
  for (const auto& [key, count] : counts) {
    if (count != 1) continue;
    if (const auto it = edge_ids.find(key); it != edge_ids.end()) out.insert(it->second);
  }
}

std::size_t PositionKeyHash::operator()(const PositionKey& key) const noexcept {
  const HashKey& k = process_hash_key();
  std::uint64_t h = k.k0;
  for (const std::int64_t c : {key.x, key.y, key.z}) {
    h ^= static_cast<std::uint64_t>(c) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    h *= 0xBF58476D1CE4E5B9ull ^ k.k1;
  }
  h ^= h >> 31;
  return static_cast<std::size_t>(h);
}

std::int64_t position_key_component(float coordinate, float scale) {
  const float scaled = std::round(coordinate * scale);  // halves away from zero
  if (std::isnan(scaled)) return 0;
  // 2^63 is exact in float; anything at or beyond it saturates.
  constexpr float kLimit = 9223372036854775808.0f;
  if (scaled >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (scaled < -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(scaled);
}

PositionKey position_key(Vector3 position, float scale) {
  return {position_key_component(position.x, scale), position_key_component(position.y, scale),
          position_key_component(position.z, scale)};
}

std::vector<Uuid> vertex_ids_for_positions(std::span<const Vector3> positions, PositionKeyMap& map,
                                           std::vector<Vertex>& vertices) {
  std::vector<Uuid> ids;
  ids.reserve(positions.size());
  for (std::size_t i = positions.size(); i-- > 0;) {
    const Vector3 p = positions[i];
    const auto [it, inserted] = map.try_emplace(position_key(p), Uuid{});
    if (inserted) {
      it->second = new_uuid();
      vertices.push_back({it->second, p});
    }
    ids.push_back(it->second);
  }
  return ids;
}

}  // namespace rulka
