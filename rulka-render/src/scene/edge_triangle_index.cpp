#include "rulka/render/scene/edge_triangle_index.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "rulka/base/prefetch.hpp"
#include "rulka/base/table_hash.hpp"

namespace rulka::render {
namespace {

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// The tables are local to one build and never iterated; ids go through the
// lookup tables' keyed id hash.
std::uint64_t id_key(const Uuid& id) {
  static const std::uint64_t seed = table_seed();
  return table_hash(seed, id);
}

// Order-free fingerprint of an object's vertex pair.
std::uint64_t pair_fingerprint(const Uuid& object, const Uuid& a, const Uuid& b) {
  const std::uint64_t x = id_key(a);
  const std::uint64_t y = id_key(b);
  const std::uint64_t h = (std::min(x, y) * 0xC2B2AE3D27D4EB4Full) ^ (std::max(x, y) * 0x165667B19E3779F9ull) ^
                          (id_key(object) * 0x27D4EB2F165667C5ull);
  return h ^ (h >> 29);
}

std::uint64_t face_slot_hash(const Uuid& face) {
  const std::uint64_t h = id_key(face) * 0xD6E8FEB86659FD93ull;
  return h ^ (h >> 32);
}

// A triangle that takes part in the index: its object and its corners' ids.
struct IndexedTriangle {
  std::uint32_t index = 0;  // in the list
  const Uuid* object = nullptr;
  std::array<const Uuid*, 3> vertices{};
};

bool takes_part(const DrawnMesh& mesh, std::size_t vertex_records) {
  return mesh.stored_faces && mesh.face_ids && mesh.vertex_base != kNoVertexBase && mesh.vertex_base <= vertex_records;
}

// The face runs (and, per run, its face when it takes part), and the
// triangles that take part.
void index_face_runs(const DrawList& list, std::span<const VertexRecord> vertices, EdgeTriangleIndex& index,
                     std::vector<IndexedTriangle>& indexed) {
  index.run_starts.clear();
  indexed.clear();
  std::vector<const Uuid*> run_face;  // nullptr: the run takes no part
  const Uuid* previous = nullptr;
  for (std::size_t m = 0; m < list.meshes.size(); ++m) {
    const DrawnMesh& mesh = list.meshes[m];
    const std::size_t count = mesh.triangle_count();
    if (count == 0) continue;
    const auto first = static_cast<std::uint32_t>(list.first_triangle[m]);
    if (!takes_part(mesh, vertices.size())) {
      index.run_starts.push_back(first);
      run_face.push_back(nullptr);
      previous = nullptr;
      continue;
    }
    const FlatMesh& flat = *mesh.placed->flat;
    for (std::size_t k = 0; k < count; ++k) {
      const std::uint32_t t = mesh.flat_triangle(k);
      const Uuid* face = &(*mesh.face_ids)[flat.triangle_source_faces[t]];
      if (previous == nullptr || *face != *previous) {
        index.run_starts.push_back(first + static_cast<std::uint32_t>(k));
        run_face.push_back(face);
      }
      previous = face;
      IndexedTriangle triangle{first + static_cast<std::uint32_t>(k), &mesh.object_id, {}};
      bool known = true;
      for (std::size_t c = 0; c < 3; ++c) {
        const std::size_t v = std::size_t{mesh.vertex_base} + flat.corner_vertices[flat.indices[3 * t + c]];
        known = known && v < vertices.size();
        triangle.vertices[c] = known ? &vertices[v].vertex_id : nullptr;
      }
      if (known) indexed.push_back(triangle);
    }
  }
  const std::size_t runs = index.run_starts.size();
  index.run_starts.push_back(static_cast<std::uint32_t>(list.triangle_count()));
  index.next_run.assign(runs, EdgeTriangleIndex::kNoRun);
  std::size_t size = 64;
  while (size < 2 * runs) size *= 2;
  index.face_slots.assign(size, EdgeTriangleIndex::FaceSlot{});
  std::vector<std::uint32_t> last_run(runs, EdgeTriangleIndex::kNoRun);  // by the face's first run
  for (std::uint32_t r = 0; r < runs; ++r) {
    if (run_face[r] == nullptr) continue;
    const Uuid& face = *run_face[r];
    std::size_t s = face_slot_hash(face) & (size - 1);
    while (true) {
      EdgeTriangleIndex::FaceSlot& slot = index.face_slots[s];
      if (slot.first_run == EdgeTriangleIndex::kNoRun) {
        slot = {face, r};
        last_run[r] = r;
        break;
      }
      if (slot.face == face) {
        index.next_run[last_run[slot.first_run]] = r;
        last_run[slot.first_run] = r;
        break;
      }
      s = (s + 1) & (size - 1);
    }
  }
}

bool same_pair(const EdgeRecord& e, const Uuid& object, const Uuid& a, const Uuid& b) {
  return e.object_id == object &&
         ((e.vertex_ids[0] == a && e.vertex_ids[1] == b) || (e.vertex_ids[0] == b && e.vertex_ids[1] == a));
}

// Open addressing from (object, unordered vertex pair) to the first edge of
// that pair; further edges of the same pair are chained through `next`.
class EdgePairs {
 public:
  explicit EdgePairs(std::span<const EdgeRecord> edges) : edges_(edges), next_(edges.size(), kNone) {
    std::size_t size = 64;
    while (size < 2 * edges.size()) size *= 2;
    slots_.assign(size, Slot{});
    for (std::size_t i = 0; i < edges.size(); ++i) {
      const EdgeRecord& e = edges[i];
      has_one_id_edges_ = has_one_id_edges_ || e.vertex_ids[0] == e.vertex_ids[1];
      const std::uint64_t fp = pair_fingerprint(e.object_id, e.vertex_ids[0], e.vertex_ids[1]);
      std::size_t s = fp & (slots_.size() - 1);
      while (true) {
        Slot& slot = slots_[s];
        if (slot.first == kNone) {
          slot = {fp, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i)};
          break;
        }
        if (slot.fingerprint == fp && same_pair(edges_[slot.first], e.object_id, e.vertex_ids[0], e.vertex_ids[1])) {
          next_[slot.last] = static_cast<std::uint32_t>(i);
          slot.last = static_cast<std::uint32_t>(i);
          break;
        }
        s = (s + 1) & (slots_.size() - 1);
      }
    }
  }
  // The first edge of the pair, or kNone; the rest through next().
  std::uint32_t first(const Uuid& object, const Uuid& a, const Uuid& b) const {
    const std::uint64_t fp = pair_fingerprint(object, a, b);
    std::size_t s = fp & (slots_.size() - 1);
    while (slots_[s].first != kNone) {
      if (slots_[s].fingerprint == fp && same_pair(edges_[slots_[s].first], object, a, b)) return slots_[s].first;
      s = (s + 1) & (slots_.size() - 1);
    }
    return kNone;
  }
  std::uint32_t next(std::uint32_t edge) const { return next_[edge]; }
  // Whether some edge has one id at both ends.
  bool has_one_id_edges() const { return has_one_id_edges_; }

 private:
  struct Slot {
    std::uint64_t fingerprint = 0;
    std::uint32_t first = kNone;
    std::uint32_t last = kNone;
  };
  std::span<const EdgeRecord> edges_;
  bool has_one_id_edges_ = false;
  std::vector<std::uint32_t> next_;
  std::vector<Slot> slots_;
};

// Calls visit(edge) for each edge held by triangle t, each edge once.
template <class Visit>
void edges_of_triangle(const EdgePairs& pairs, const IndexedTriangle& t, Visit&& visit) {
  const std::array<Uuid, 3> v{*t.vertices[0], *t.vertices[1], *t.vertices[2]};
  // The corner pairs, then each corner with itself (edges whose ends are
  // one id); a pair that repeats an earlier one is skipped.
  const std::array<std::array<std::size_t, 2>, 6> pairs_of_corners{{{0, 1}, {1, 2}, {2, 0}, {0, 0}, {1, 1}, {2, 2}}};
  const std::size_t pair_count = pairs.has_one_id_edges() ? 6 : 3;
  for (std::size_t k = 0; k < pair_count; ++k) {
    const Uuid& a = v[pairs_of_corners[k][0]];
    const Uuid& b = v[pairs_of_corners[k][1]];
    bool repeated = false;
    for (std::size_t j = 0; j < k && !repeated; ++j) {
      const Uuid& c = v[pairs_of_corners[j][0]];
      const Uuid& d = v[pairs_of_corners[j][1]];
      repeated = (a == c && b == d) || (a == d && b == c);
    }
    if (repeated) continue;
    for (std::uint32_t e = pairs.first(*t.object, a, b); e != kNone; e = pairs.next(e)) visit(e);
  }
}

}  // namespace

void build_edge_triangle_index(const DrawList& triangles, std::span<const VertexRecord> vertices,
                               std::span<const EdgeRecord> edges, EdgeTriangleIndex& index) {
  index.offsets.assign(edges.size() + 1, 0);
  index.triangles.clear();
  index.built_triangles = triangles.meshes.data();
  index.triangle_count = triangles.triangle_count();
  index.built_edges = edges.data();
  index.edge_count = edges.size();
  std::vector<IndexedTriangle> indexed;
  index_face_runs(triangles, vertices, index, indexed);
  if (edges.empty()) return;
  const EdgePairs pairs(edges);
  // One pass collects (edge, triangle) hits, a counting sort groups them by
  // edge; triangles are visited in order, so each edge's list is ascending.
  std::vector<std::array<std::uint32_t, 2>> hits;
  hits.reserve(3 * indexed.size());
  for (const IndexedTriangle& t : indexed) {
    edges_of_triangle(pairs, t, [&](std::uint32_t e) {
      hits.push_back({e, t.index});
      ++index.offsets[e + 1];
    });
  }
  for (std::size_t e = 0; e < edges.size(); ++e) index.offsets[e + 1] += index.offsets[e];
  index.triangles.resize(hits.size());
  std::vector<std::uint32_t> fill(index.offsets.begin(), index.offsets.end() - 1);
  for (const auto& [e, t] : hits) index.triangles[fill[e]++] = t;
}

std::uint32_t first_run_of_face(const EdgeTriangleIndex& index, const Uuid& face) {
  if (index.face_slots.empty()) return EdgeTriangleIndex::kNoRun;
  const std::size_t mask = index.face_slots.size() - 1;
  for (std::size_t s = face_slot_hash(face) & mask;; s = (s + 1) & mask) {
    const EdgeTriangleIndex::FaceSlot& slot = index.face_slots[s];
    if (slot.first_run == EdgeTriangleIndex::kNoRun || slot.face == face) return slot.first_run;
  }
}

void prefetch_face_slot(const EdgeTriangleIndex& index, const Uuid& face) {
  if (index.face_slots.empty()) return;
  prefetch_for_read(&index.face_slots[face_slot_hash(face) & (index.face_slots.size() - 1)]);
}

bool edge_triangle_index_matches(const EdgeTriangleIndex& index, const DrawList& triangles,
                                 std::span<const EdgeRecord> edges) {
  return index.offsets.size() == edges.size() + 1 && index.built_triangles == triangles.meshes.data() &&
         index.triangle_count == triangles.triangle_count() && index.built_edges == edges.data() &&
         index.edge_count == edges.size();
}

}  // namespace rulka::render
