#include "rulka/core/mesh/edges.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "mesh/edge_key_table.hpp"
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

void sync_mesh_edges(Mesh& mesh) {
  // One table for both passes. Per key: 1 + the list position of the kept
  // old edge (0 for none), and the top bit once the key has been emitted.
  constexpr std::uint32_t kEmitted = 0x8000'0000u;
  const std::size_t corners = corner_count(mesh.faces);
  // Kept per thread: edge regeneration runs after every edit, and a fresh
  // table of a large mesh would cost more in page faults than in lookups.
  thread_local detail::EdgeKeyTable<std::uint32_t> table(0);
  table.reset(std::max(mesh.edges.size(), corners / 2) + 1);

  for (std::size_t i = 0; i < mesh.edges.size(); ++i) {
    const Edge& edge = mesh.edges[i];
    if (edge.vertex_ids.size() != 2) continue;
    bool inserted = false;
    std::uint32_t& entry = table.find_or_insert(make_edge_key(edge.vertex_ids[0], edge.vertex_ids[1]), inserted);
    // A NaN on either side compares false, so it neither replaces nor is
    // replaced.
    if (inserted || edge.crease > mesh.edges[entry - 1].crease) entry = static_cast<std::uint32_t>(i + 1);
  }

  std::vector<Edge> edges;
  edges.reserve(corners / 2 + 4);
  for (const Face& face : mesh.faces) {
    const std::size_t n = face.vertex_ids.size();
    if (n < 2) continue;
    for (std::size_t i = 0; i < n; ++i) {
      const Uuid& a = face.vertex_ids[i];
      const Uuid& b = face.vertex_ids[i + 1 == n ? 0 : i + 1];
      bool inserted = false;
      std::uint32_t& entry = table.find_or_insert(make_edge_key(a, b), inserted);
      if (entry & kEmitted) continue;
      const std::uint32_t old_edge = entry;
      entry |= kEmitted;
      if (old_edge != 0) {
        // Each old edge lends itself to one new edge at most: reuse its
        // storage.
        Edge& old = mesh.edges[old_edge - 1];
        old.vertex_ids[0] = a;
        old.vertex_ids[1] = b;
        edges.push_back(std::move(old));
      } else {
        edges.push_back(make_edge(new_uuid(), a, b, 0.0f));
      }
    }
  }
  mesh.edges = std::move(edges);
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
