#include "rulka/core/mesh/edges.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "mesh/edge_sync.hpp"
#include "mesh/index_tables.hpp"
#include "mesh/pair_numbering.hpp"
#include "rulka/base/id_index_table.hpp"
#include "rulka/base/id_source.hpp"

namespace rulka {

namespace {

Edge make_edge(const Uuid& id, const Uuid& a, const Uuid& b, float crease) {
  Edge edge;
  edge.id = id;
  edge.vertex_ids = {a, b};
  edge.crease = crease;
  return edge;
}

}  // namespace

namespace {

// Notation: the corners counted are those of the faces with two or more
// corners; side c joins corner c and the next corner of its face. Every
// distinct corner id gets a number in order of first use, and an edge is a
// distinct unordered pair of numbers, numbered in order of first use (face
// order, then corner order), that remembers its first side's ends as walked
// there.
class SideNumbering {
 public:
  static constexpr std::uint32_t kNone = detail::PairNumbering::kNone;

  // Numbers the sides of the faces of two or more corners.
  explicit SideNumbering(std::span<const Face> faces) : SideNumbering(faces, 2) {}

  // Numbers the sides of the faces of at least `fewest` corners (1: a face
  // of one corner walks the side from it to itself), in one pass: each
  // face's corner ids are numbered, then its sides filed.
  SideNumbering(std::span<const Face> faces, std::size_t fewest) : ids_(faces.size() + 16), pairs_(0, 0) {
    // Sizes guessed for quads (a closed quad mesh has as many vertices as
    // faces and twice as many edges): every list grows past its guess.
    pairs_ = detail::PairNumbering(faces.size() + 16, 2 * faces.size() + 16);
    ends_.reserve(2 * faces.size() + 16);
    file_faces(faces, fewest);
  }

  std::uint32_t edge_count() const { return pairs_.size(); }
  const Uuid& from(std::uint32_t e) const { return *ends_[e][0]; }
  const Uuid& to(std::uint32_t e) const { return *ends_[e][1]; }

  // Starts loading what a look-up of the ids reads first.
  void prefetch(const Uuid& a, const Uuid& b) const {
    ids_.prefetch(a);
    ids_.prefetch(b);
  }

  // The edge joining the ids, or kNone.
  std::uint32_t find(const Uuid& a, const Uuid& b) const {
    const std::uint32_t x = ids_.find(a);
    if (x == kNoIdIndex) return kNone;
    const std::uint32_t y = ids_.find(b);
    if (y == kNoIdIndex) return kNone;
    return pairs_.find(x, y);
  }

 private:
  // The ids of a face two ahead are hashed and their slots fetched, so that
  // the memory latency overlaps the work on this one; the hashes wait in a
  // ring until their face comes, so no id is hashed twice. A face of many
  // corners is hashed when it comes, and so is every face of a small mesh,
  // whose table stays in the nearest caches, where fetching ahead only costs.
  // Flattened: the table's and the numbering's steps are only cheap inlined.
  [[gnu::flatten]] void file_faces(std::span<const Face> faces, std::size_t fewest) {
    std::vector<std::uint32_t> numbers;
    constexpr std::size_t kFacesAhead = 2;
    constexpr std::size_t kMostAhead = 16;
    constexpr std::size_t kRing = 64;
    static_assert((kFacesAhead + 1) * kMostAhead <= kRing);
    constexpr std::size_t kNotAhead = ~std::size_t{0};
    constexpr std::size_t kCachedFaces = std::size_t{1} << 12;
    const bool ahead = faces.size() > kCachedFaces;
    std::array<std::size_t, kRing> homes;
    std::array<std::size_t, kFacesAhead + 1> first_home;
    std::size_t next_home = 0;
    const auto hash_face = [&](std::size_t f) {
      std::size_t& first = first_home[f % first_home.size()];
      first = kNotAhead;
      if (!ahead || f >= faces.size()) return;
      const std::vector<Uuid>& ids = faces[f].vertex_ids;
      if (ids.size() < fewest || ids.size() > kMostAhead) return;
      first = next_home;
      for (const Uuid& id : ids) {
        const std::size_t home = ids_.home(id);
        ids_.prefetch_home(home);
        homes[next_home++ % kRing] = home;
      }
    };
    for (std::size_t f = 0; f < kFacesAhead; ++f) hash_face(f);
    for (std::size_t f = 0; f < faces.size(); ++f) {
      hash_face(f + kFacesAhead);
      const std::vector<Uuid>& ids = faces[f].vertex_ids;
      const std::size_t n = ids.size();
      if (n < fewest) continue;
      numbers.resize(n);
      if (const std::size_t first = first_home[f % first_home.size()]; first != kNotAhead) {
        for (std::size_t i = 0; i < n; ++i) numbers[i] = ids_.number(ids[i], homes[(first + i) % kRing]);
      } else {
        for (std::size_t i = 0; i < n; ++i) numbers[i] = ids_.number(ids[i]);
      }
      pairs_.extend(ids_.size());
      for (std::size_t i = 0; i < n; ++i) {
        const std::size_t j = i + 1 == n ? 0 : i + 1;
        bool added = false;
        pairs_.find_or_add(numbers[i], numbers[j], added);
        if (added) ends_.push_back({&ids[i], &ids[j]});
      }
    }
  }

  IdIndexTable<IdTableLayout::packed> ids_;
  detail::PairNumbering pairs_;
  std::vector<std::array<const Uuid*, 2>> ends_;
};

// Per edge: 1 + the list position of the old edge it keeps, 0 for none. Each
// edge takes the first old edge listed on its pair, replaced by a later one
// only with a strictly larger crease (a NaN on either side compares false,
// so it neither replaces nor is replaced). `ends_of(i, a, b)` gives old edge
// i's two ends, false for an edge that lends nothing.
template <class Ends>
std::vector<std::uint32_t> match_old_edges(std::span<const Edge> old_edges, const SideNumbering& sides,
                                           Ends&& ends_of) {
  std::vector<std::uint32_t> kept(sides.edge_count(), 0);
  constexpr std::size_t kAhead = 8;
  const Uuid* a = nullptr;
  const Uuid* b = nullptr;
  for (std::size_t i = 0; i < old_edges.size(); ++i) {
    if (i + kAhead < old_edges.size() && ends_of(i + kAhead, a, b)) sides.prefetch(*a, *b);
    if (!ends_of(i, a, b)) continue;
    const std::uint32_t e = sides.find(*a, *b);
    if (e == SideNumbering::kNone) continue;
    if (kept[e] == 0 || old_edges[i].crease > old_edges[kept[e] - 1].crease) {
      kept[e] = static_cast<std::uint32_t>(i + 1);
    }
  }
  return kept;
}

std::vector<std::uint32_t> match_old_edges(std::span<const Edge> old_edges, const SideNumbering& sides) {
  return match_old_edges(old_edges, sides, [&](std::size_t i, const Uuid*& a, const Uuid*& b) {
    const std::vector<Uuid>& ends = old_edges[i].vertex_ids;
    if (ends.size() != 2) return false;
    a = &ends[0];
    b = &ends[1];
    return true;
  });
}

// The edges in their order; `take(i, a, b)` makes the edge of (a, b) out of
// old edge i, the others are fresh with crease 0.
template <class Take>
std::vector<Edge> emit_edges(const SideNumbering& sides, std::span<const std::uint32_t> kept, Take&& take) {
  std::vector<Edge> edges;
  edges.reserve(sides.edge_count());
  for (std::uint32_t e = 0; e < sides.edge_count(); ++e) {
    const Uuid& a = sides.from(e);
    const Uuid& b = sides.to(e);
    if (kept[e] != 0) {
      edges.push_back(take(kept[e] - 1, a, b));
    } else {
      edges.push_back(make_edge(new_uuid(), a, b, 0.0f));
    }
  }
  return edges;
}

}  // namespace

// The new list is built from the faces alone; old edges are only looked up
// for the sides that exist.
void sync_mesh_edges(Mesh& mesh) {
  const SideNumbering sides(mesh.faces);
  const std::vector<std::uint32_t> kept = match_old_edges(mesh.edges, sides);
  mesh.edges = emit_edges(sides, kept, [&](std::size_t i, const Uuid& a, const Uuid& b) {
    // Each old edge lends itself to one edge at most: reuse its storage.
    Edge& old = mesh.edges[i];
    old.vertex_ids[0] = a;
    old.vertex_ids[1] = b;
    return std::move(old);
  });
}

void sync_mesh_edges_from(Mesh& mesh, std::span<const Edge> old_edges) {
  const SideNumbering sides(mesh.faces);
  const std::vector<std::uint32_t> kept = match_old_edges(old_edges, sides);
  mesh.edges = emit_edges(sides, kept, [&](std::size_t i, const Uuid& a, const Uuid& b) {
    return make_edge(old_edges[i].id, a, b, old_edges[i].crease);
  });
}

void sync_mesh_edges_from_renamed(Mesh& mesh, std::span<const Edge> old_edges,
                                  std::span<const std::array<const Uuid*, 2>> ends) {
  const SideNumbering sides(mesh.faces);
  const std::vector<std::uint32_t> kept =
      match_old_edges(old_edges, sides, [&](std::size_t i, const Uuid*& a, const Uuid*& b) {
        a = ends[i][0];
        b = ends[i][1];
        return a != nullptr && b != nullptr;
      });
  mesh.edges = emit_edges(sides, kept, [&](std::size_t i, const Uuid& a, const Uuid& b) {
    return make_edge(old_edges[i].id, a, b, old_edges[i].crease);
  });
}

namespace {

// sync_mesh_edges_numbered with old edge i's id and crease read through
// `old_edge(i)` (a pair of the id and the crease).
template <class OldEdge>
void sync_numbered(Mesh& mesh, std::span<const std::uint32_t> first, std::span<const std::uint32_t> corners,
                   std::size_t old_count, OldEdge&& old_edge, std::span<const std::array<std::uint32_t, 2>> old_ends,
                   std::vector<std::uint32_t>* kept_old, std::vector<std::uint32_t>* side_edges) {
  // Edges as pairs of vertex positions, in order of first use; each
  // remembers the corner that first walks it.
  detail::PairNumbering pairs(mesh.vertices.size(), corners.size() / 2 + 1);
  std::vector<std::uint32_t> first_corner;
  first_corner.reserve(corners.size() / 2 + 1);
  if (side_edges) side_edges->assign(corners.size(), detail::PairNumbering::kNone);
  for (std::size_t f = 0; f + 1 < first.size(); ++f) {
    const std::uint32_t begin = first[f], end = first[f + 1];
    if (end - begin < 2) continue;
    for (std::uint32_t c = begin; c < end; ++c) {
      bool added = false;
      const std::uint32_t e = pairs.find_or_add(corners[c], corners[c + 1 == end ? begin : c + 1], added);
      if (added) first_corner.push_back(c);
      if (side_edges) (*side_edges)[c] = e;
    }
  }
  std::vector<std::uint32_t> kept(pairs.size(), 0);
  for (std::size_t i = 0; i < old_count; ++i) {
    if (old_ends[i][0] == detail::PairNumbering::kNone || old_ends[i][1] == detail::PairNumbering::kNone) continue;
    const std::uint32_t e = pairs.find(old_ends[i][0], old_ends[i][1]);
    if (e == detail::PairNumbering::kNone) continue;
    if (kept[e] == 0 || old_edge(i).second > old_edge(kept[e] - 1).second) kept[e] = static_cast<std::uint32_t>(i + 1);
  }
  // The side from corner c: its face is the one whose corners hold c.
  std::vector<Edge> edges;
  edges.reserve(pairs.size());
  std::size_t f = 0;
  for (std::uint32_t e = 0; e < pairs.size(); ++e) {
    const std::uint32_t c = first_corner[e];
    while (first[f + 1] <= c) ++f;
    const std::uint32_t next = c + 1 == first[f + 1] ? first[f] : c + 1;
    const Uuid& a = mesh.vertices[corners[c]].id;
    const Uuid& b = mesh.vertices[corners[next]].id;
    if (kept[e] != 0) {
      const auto [id, crease] = old_edge(kept[e] - 1);
      edges.push_back(make_edge(id, a, b, crease));
    } else {
      edges.push_back(make_edge(new_uuid(), a, b, 0.0f));
    }
  }
  mesh.edges = std::move(edges);
  if (kept_old) {
    kept_old->resize(kept.size());
    for (std::size_t e = 0; e < kept.size(); ++e) (*kept_old)[e] = kept[e] == 0 ? detail::kNoIndex : kept[e] - 1;
  }
}

}  // namespace

void sync_mesh_edges_numbered(Mesh& mesh, std::span<const std::uint32_t> first, std::span<const std::uint32_t> corners,
                              std::span<const Edge> old_edges, std::span<const std::array<std::uint32_t, 2>> old_ends,
                              std::vector<std::uint32_t>* kept_old, std::vector<std::uint32_t>* side_edges) {
  sync_numbered(
      mesh, first, corners, old_edges.size(),
      [&](std::size_t i) { return std::pair<const Uuid&, float>(old_edges[i].id, old_edges[i].crease); }, old_ends,
      kept_old, side_edges);
}

void sync_mesh_edges_numbered_ids(Mesh& mesh, std::span<const std::uint32_t> first,
                                  std::span<const std::uint32_t> corners, std::span<const Uuid> old_ids,
                                  std::span<const std::array<std::uint32_t, 2>> old_ends,
                                  std::vector<std::uint32_t>* kept_old, std::vector<std::uint32_t>* side_edges) {
  sync_numbered(
      mesh, first, corners, old_ids.size(),
      [&](std::size_t i) { return std::pair<const Uuid&, float>(old_ids[i], 0.0f); }, old_ends, kept_old, side_edges);
}

Mesh rebuild_mesh_edges(std::vector<Vertex> vertices, std::vector<Face> faces) {
  Mesh mesh;
  mesh.vertices = std::move(vertices);
  mesh.faces = std::move(faces);
  {
    const SideNumbering sides(mesh.faces, 1);
    mesh.edges.reserve(sides.edge_count());
    for (std::uint32_t e = 0; e < sides.edge_count(); ++e) {
      mesh.edges.push_back(make_edge(new_uuid(), sides.from(e), sides.to(e), 0.0f));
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
