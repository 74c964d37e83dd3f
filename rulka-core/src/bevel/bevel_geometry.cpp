/*
 * Provides what bevel code builds with: a growing list of vertices and faces, positions by vertex
 * id, a lookup from a side to its first face, and the checks on a finished candidate. Work starts
 * with new_bevel_geometry; vertices must have positions before add_outward_face looks them up by
 * id. The side lookup takes in appended faces by itself, but a face edited in place needs
 * reindex_bevel_face. finish_bevel_candidate turns a result that fails the checks into nullopt.
 */
#include "rulka/core/bevel/bevel_geometry.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "mesh/edge_key_table.hpp"
#include "mesh/index_tables.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/base/table_hash.hpp"
#include "rulka/core/geometry/polygon_normal.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/face_constructors.hpp"
#include "rulka/core/mesh/mesh_validity.hpp"

namespace rulka {

BevelPositions::BevelPositions() = default;
// The index table is owned through a pointer, so a copy has to clone it; a missing table stays
// missing.
BevelPositions::BevelPositions(const BevelPositions& other)
    : index_(other.index_ ? std::make_unique<detail::IdIndexTable>(*other.index_) : nullptr), points_(other.points_) {}
BevelPositions::BevelPositions(BevelPositions&& other) noexcept = default;
BevelPositions& BevelPositions::operator=(const BevelPositions& other) {
  // The copy is made in full before it is moved in, so this object stays unchanged if copying
  // throws.
  if (this != &other) *this = BevelPositions(other);
  return *this;
}
BevelPositions& BevelPositions::operator=(BevelPositions&& other) noexcept = default;
BevelPositions::~BevelPositions() = default;

void BevelPositions::reserve(std::size_t count) {
  points_.reserve(count);
  if (!index_) index_ = std::make_unique<detail::IdIndexTable>(count);
  index_->reserve(count);
}

// Finds or inserts. index_ maps an id to its place in points_, and an unknown id gets the next
// place. A later insertion may move points_, so don't hold the reference across one.
Vector3& BevelPositions::operator[](const Uuid& id) {
  if (!index_) index_ = std::make_unique<detail::IdIndexTable>(0);
  const std::uint32_t known = index_->find(id);
  if (known != detail::kNoIndex) return points_[known];
  index_->assign_growing(id, static_cast<std::uint32_t>(points_.size()));
  points_.emplace_back();
  return points_.back();
}

// Unlike operator[], this does not insert: an unknown id throws, also when no table exists yet.
const Vector3& BevelPositions::at(const Uuid& id) const {
  const std::uint32_t k = index_ ? index_->find(id) : detail::kNoIndex;
  if (k == detail::kNoIndex) throw std::out_of_range("no position for this vertex id");
  return points_[k];
}

Vector3 mesh_vertex_centroid(const Mesh& mesh) {
  Vector3 sum{};
  for (const auto& vertex : mesh.vertices) sum += vertex.position;
  // Without vertices the result is the zero vector, which avoids dividing by zero.
  if (mesh.vertices.empty()) return sum;
  return sum / static_cast<float>(mesh.vertices.size());
}

BevelGeometry new_bevel_geometry(const Mesh& mesh, bool with_positions) {
  BevelGeometry geometry;
  geometry.centroid = mesh_vertex_centroid(mesh);
  if (with_positions) {
    geometry.positions.reserve(mesh.vertices.size());
    for (const auto& vertex : mesh.vertices) geometry.positions[vertex.id] = vertex.position;
  }
  return geometry;
}

void add_vertex(BevelGeometry& geometry, const Vertex& vertex) {
  // With tracking off, a new id gets no position, and the add_outward_face that looks positions up
  // would throw for it.
  if (geometry.track_positions) geometry.positions[vertex.id] = vertex.position;
  geometry.vertices.push_back(vertex);
}

Vertex add_vertex_at(BevelGeometry& geometry, Vector3 position) {
  Vertex vertex{new_uuid(), position};
  add_vertex(geometry, vertex);
  return vertex;
}

void add_face(BevelGeometry& geometry, std::vector<Uuid> ids, const std::optional<Uuid>& material) {
  Face face = new_face(std::move(ids));
  face.material_id = material;
  geometry.faces.push_back(std::move(face));
}

void add_outward_face(BevelGeometry& geometry, std::vector<Uuid> ids, const std::optional<Uuid>& material) {
  // Scratch kept per thread: corner patches add a face per few vertices.
  thread_local std::vector<Vector3> points;
  points.clear();
  for (const auto& id : ids) points.push_back(geometry.positions.at(id));
  add_outward_face(geometry, std::move(ids), points, material);
}

// Expects points to match ids one for one. Without a unit normal no face is added, and the caller
// gets no sign of it.
void add_outward_face(BevelGeometry& geometry, std::vector<Uuid> ids, std::span<const Vector3> points,
                      const std::optional<Uuid>& material) {
  const auto normal = polygon_unit_normal(points);
  if (!normal) return;
  Vector3 mean{};
  for (const auto& point : points) mean += point;
  mean = mean / static_cast<float>(points.size());
  // mean - centroid points outwards from the middle of the mesh. A negative dot product means that
  // the normal faces inwards, and reversing the ids turns the face round.
  if (dot(*normal, mean - geometry.centroid) < 0.0f) std::reverse(ids.begin(), ids.end());
  // new_face_polygon_uvs, with the circle layout (a cos and a sin per
  // corner) computed once per corner count.
  Face face;
  face.id = new_uuid();
  face.uvs = bevel_circle_uvs(ids.size());
  face.vertex_ids = std::move(ids);
  face.material_id = material;
  geometry.faces.push_back(std::move(face));
}

// The reference points into a per-thread cache that may move when a larger corner count is asked
// for, so copy the layout before such a call.
const std::vector<Vector2>& bevel_circle_uvs(std::size_t corners) {
  thread_local std::vector<std::vector<Vector2>> layouts;
  if (layouts.size() <= corners) layouts.resize(corners + 1);
  // A size that differs from the corner count marks a layout not filled in yet.
  if (layouts[corners].size() != corners) layouts[corners] = polygon_uv_layout(corners);
  return layouts[corners];
}

namespace {

// A side's hash, the same for both directions. Entries are verified on
// lookup, so a cheap keyed mix serves instead of the id containers' SipHash.
std::size_t bevel_side_hash(const Uuid& a, const Uuid& b) {
  static const std::uint64_t seed = table_seed();
  return static_cast<std::size_t>(table_hash(seed, a) + table_hash(seed, b));
}

// The slot of `hash`: its own, or the free one where it would go.
std::size_t side_slot(const BevelSideIndex& index, std::size_t hash) {
  // The mask works because slot counts are powers of two: 64, then doubled. The probe ends because
  // the callers keep at least half the slots free; an empty table must not get here.
  const std::size_t mask = index.slot_hash.size() - 1;
  std::size_t i = hash & mask;
  while (index.slot_first[i] != 0 && index.slot_hash[i] != hash) i = (i + 1) & mask;
  return i;
}

void grow_side_slots(BevelSideIndex& index) {
  std::vector<std::size_t> hashes = std::move(index.slot_hash);
  std::vector<std::size_t> firsts = std::move(index.slot_first);
  const std::size_t size = std::max<std::size_t>(64, hashes.size() * 2);
  index.slot_hash.assign(size, 0);
  index.slot_first.assign(size, 0);
  for (std::size_t i = 0; i < hashes.size(); ++i) {
    // Zero marks a free slot, since entries are numbered from 1. Growing moves just the list
    // heads; the entries and their links stay as they are.
    if (firsts[i] == 0) continue;
    const std::size_t slot = side_slot(index, hashes[i]);
    index.slot_hash[slot] = hashes[i];
    index.slot_first[slot] = firsts[i];
  }
}

void index_face_sides(BevelSideIndex& index, const Face& face, std::size_t face_index) {
  const std::size_t n = face.vertex_ids.size();
  if (n < 3) return;
  for (std::size_t i = 0; i < n; ++i) {
    // Growing comes before the slot is looked up, because it moves the slots.
    if ((index.used_slots + 1) * 2 > index.slot_hash.size()) grow_side_slots(index);
    const std::size_t hash = bevel_side_hash(face.vertex_ids[i], face.vertex_ids[(i + 1) % n]);
    const std::size_t slot = side_slot(index, hash);
    if (index.slot_first[slot] == 0) {
      index.slot_hash[slot] = hash;
      ++index.used_slots;
    }
    // The new entry links to the former head and becomes the head itself. The first entry is
    // stored as 1 and read back as entries[0]. Sides with equal hashes share a list.
    index.entries.push_back({face_index, index.slot_first[slot]});
    index.slot_first[slot] = index.entries.size();
  }
}

bool has_consecutive(const Face& face, const Uuid& a, const Uuid& b) {
  const std::size_t n = face.vertex_ids.size();
  if (n < 3) return false;
  for (std::size_t i = 0; i < n; ++i) {
    const auto& x = face.vertex_ids[i];
    const auto& y = face.vertex_ids[(i + 1) % n];
    if ((x == a && y == b) || (x == b && y == a)) return true;
  }
  return false;
}

}  // namespace

// Returns the lowest index of a face that has the side a-b in either direction, after indexing the
// faces appended since the last call.
std::optional<std::size_t> first_face_with_side(BevelGeometry& geometry, const Uuid& a, const Uuid& b) {
  auto& index = geometry.side_index;
  // Room for every side still to enter, taken at once rather than by
  // doubling (a corner patch's first look-up enters every face so far).
  std::size_t sides = 0;
  for (std::size_t f = index.indexed_faces; f < geometry.faces.size(); ++f) {
    sides += geometry.faces[f].vertex_ids.size();
  }
  if (index.entries.size() + sides > index.entries.capacity()) {
    index.entries.reserve(std::max(index.entries.size() + sides, 2 * index.entries.capacity()));
  }
  while ((index.used_slots + sides) * 2 > index.slot_hash.size()) grow_side_slots(index);
  for (; index.indexed_faces < geometry.faces.size(); ++index.indexed_faces) {
    index_face_sides(index, geometry.faces[index.indexed_faces], index.indexed_faces);
  }
  // The table is empty if no side has been indexed yet, and side_slot cannot probe zero slots.
  if (index.slot_hash.empty()) return std::nullopt;
  const std::size_t slot = side_slot(index, bevel_side_hash(a, b));
  std::optional<std::size_t> best;
  for (std::size_t at = index.slot_first[slot]; at != 0; at = index.entries[at - 1].next) {
    const std::size_t face_index = index.entries[at - 1].face_index;
    // Entries are not removed when faces change, so an index past the end is skipped and a
    // remaining one is checked against the face's present corners.
    if (face_index >= geometry.faces.size() || (best && face_index >= *best)) continue;
    if (has_consecutive(geometry.faces[face_index], a, b)) best = face_index;
  }
  return best;
}

void reindex_bevel_face(BevelGeometry& geometry, std::size_t index) {
  // A face not indexed yet is left to the next lookup. For an indexed one the present sides are
  // added, and its outdated entries fail the check there.
  if (index < geometry.side_index.indexed_faces) index_face_sides(geometry.side_index, geometry.faces[index], index);
}

namespace {

// Each side key's uses: 1 or 2 once (walked from the key's first id or
// from its second), 3 twice. With `one_way` the second use must walk the
// other way.
bool sides_used_twice(std::span<const Face> faces, bool one_way) {
  std::size_t corners = 0;
  for (const Face& face : faces) corners += face.vertex_ids.size();
  // Kept per thread: every bevel checks its input and its result, and a
  // fresh table of a large mesh would cost more in page faults than in
  // lookups.
  thread_local detail::EdgeKeyTable<std::uint32_t> uses(0);
  uses.reset(corners / 2 + 1);
  std::size_t keys = 0;
  std::size_t used_twice = 0;
  for (const Face& face : faces) {
    const std::size_t n = face.vertex_ids.size();
    if (n < 2) continue;
    for (std::size_t i = 0; i < n; ++i) {
      const Uuid& from = face.vertex_ids[i];
      const EdgeKey key = make_edge_key(from, face.vertex_ids[(i + 1) % n]);
      const std::uint32_t walk = key.first == from ? 1 : 2;
      bool inserted = false;
      std::uint32_t& use = uses.find_or_insert(key, inserted);
      if (inserted) ++keys;
      // A side seen for the first time reads 0.
      if (use == 0) {
        use = walk;
        continue;
      }
      // A third use fails at once. With one_way, two faces both walking A to B give the same value
      // twice and fail, while A to B and B to A give 1 and 2 and pass.
      if (use == 3 || (one_way && use == walk)) return false;
      use = 3;
      ++used_twice;
    }
  }
  // The counts agree when no side was left with a single use. An empty face list gives 0 == 0 and
  // counts as closed.
  return used_twice == keys;
}

}  // namespace

bool faces_are_closed(std::span<const Face> faces) { return sides_used_twice(faces, false); }

bool check_bevel_candidate(const Mesh& candidate, bool require_closed) {
  if (!validate_mesh(candidate)) return false;
  // The closed check also demands opposite directions on shared sides, which faces_are_closed does
  // not.
  return !require_closed || sides_used_twice(candidate.faces, true);
}

std::optional<BevelResult> finish_bevel_candidate(std::optional<BevelResult> result, bool require_closed) {
  // A result without new faces counts as a failure, even if its mesh is valid.
  if (!result || result->result_faces.empty() || !check_bevel_candidate(result->mesh, require_closed)) {
    return std::nullopt;
  }
  return result;
}

// Old vertices come before new ones, both in their given order. A used vertex present in both
// spans would appear twice.
std::vector<Vertex> collect_used_vertices(const IdSet& used, std::span<const Vertex> old_vertices,
                                          std::span<const Vertex> new_vertices) {
  std::vector<Vertex> kept;
  kept.reserve(used.size());
  for (const auto& vertex : old_vertices) {
    if (used.contains(vertex.id)) kept.push_back(vertex);
  }
  for (const auto& vertex : new_vertices) {
    if (used.contains(vertex.id)) kept.push_back(vertex);
  }
  return kept;
}

}  // namespace rulka
