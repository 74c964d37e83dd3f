#include "rulka/render/scene/scene_records.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "mesh_source.hpp"
#include "object_fingerprint.hpp"
#include "rulka/base/float.hpp"
#include "rulka/base/helper_threads.hpp"
#include "rulka/base/prefetch.hpp"
#include "rulka/base/table_hash.hpp"
#include "rulka/core/document/selection.hpp"
#include "rulka/core/evaluation/evaluate_mesh.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/scene/world_placement.hpp"
#include "rulka/render/gl/frame_memory.hpp"
#include "rulka/render/scene/scene_geometry.hpp"
#include "scene_snapshot.hpp"

namespace rulka::render {
namespace {

// The fixed light of the viewport shading: the unit vector along
// (-0.45, 0.8, 0.55).
constexpr Vector3 kLight{-0.42054239f, 0.74763095f, 0.51399630f};
constexpr Vector3 kNoMaterialColour{0.72f, 0.76f, 0.81f};
constexpr Vector3 kPlainColour{0.78f, 0.82f, 0.88f};

// Objects of at least this many faces and edges together are read on helper
// threads.
constexpr std::size_t kLeastElementsOnHelpers = 20'000;

// The viewport draws what it can of a damaged face.
constexpr FlatMeshOptions kDrawnFaces{.keep_placeable_triangles = true};

// How one list's triangles are coloured and whether painted cells join.
struct RunStyle {
  bool material_colours = true;
  bool paint_cells = false;  // evaluated with material colours
  const IdMap<Vector3>* colours = nullptr;
  Vector3 default_colour{};
};

// Face id -> the active map's complete coordinates, built once per object so
// that faces need no ordered-map lookup.
class FaceUvs {
 public:
  FaceUvs(const SceneObject& object, const Mesh& mesh) : map_(active_uv_map(object.uv_workspace)) {
    if (map_ == nullptr) return;
    const auto& entries = map_->face_coordinates;
    table_.reset(mesh.faces.size());
    entries_.reserve(std::min(entries.size(), mesh.faces.size()));
    // The map may hold entries of faces the mesh no longer has: grow past.
    // The slots are random: a second iterator loads them a few ids ahead.
    auto ahead = entries.begin();
    for (std::size_t i = 0; i < kAhead && ahead != entries.end(); ++i) table_.prefetch((ahead++)->first);
    for (const auto& [face_id, coordinates] : entries) {
      if (ahead != entries.end()) table_.prefetch((ahead++)->first);
      entries_.push_back({coordinates.data(), static_cast<std::uint32_t>(coordinates.size())});
      table_.assign_growing(face_id, static_cast<std::uint32_t>(entries_.size() - 1));
    }
  }

  // The face's entry in the active map, or kNoIndex.
  std::uint32_t entry_of(const Face& face) const { return map_ == nullptr ? detail::kNoIndex : table_.find(face.id); }

  // face_uv_coordinates of the active map when there is one (its complete
  // entry, else the face's complete uvs, else the map's default layout),
  // else the face's own uvs; `entry` is entry_of(face). `scratch` holds a
  // default layout.
  std::span<const Vector2> of(const Face& face, std::uint32_t entry, std::vector<Vector2>& scratch) const {
    if (map_ == nullptr) return face.uvs;
    if (entry != detail::kNoIndex && entries_[entry].size == face.vertex_ids.size()) {
      return {entries_[entry].data, entries_[entry].size};
    }
    if (face.uvs.size() == face.vertex_ids.size()) return face.uvs;
    scratch = map_default_uv_layout(face.vertex_ids.size());
    return scratch;
  }

  // A look-up of each face misses the caches three times: its slot, its
  // entry, the entry's coordinates (scattered over the map's nodes). A loop
  // that knows its faces ahead loads them in three steps, each once the one
  // before has arrived, and keeps the entries it found for the later steps.
  static constexpr std::size_t kAhead = 8;
  void prefetch_slot(const Face& face) const {
    if (map_ != nullptr) table_.prefetch(face.id);
  }
  void prefetch_entry(std::uint32_t entry) const {
    if (entry != detail::kNoIndex) prefetch_for_read(&entries_[entry]);
  }
  void prefetch_coordinates(std::uint32_t entry) const {
    if (entry != detail::kNoIndex) prefetch_for_read(entries_[entry].data);
  }

 private:
  struct Entry {
    const Vector2* data;
    std::uint32_t size;
  };
  const UvMap* map_ = nullptr;
  detail::IdIndexTable table_;
  std::vector<Entry> entries_;
};

bool same_bits(Vector2 a, Vector2 b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The coordinates a stored-face flat form is drawn with (PlacedMesh::uvs),
// or nothing when they are its own; `order` is its face order. A face's flat
// vertices are its corners that name a vertex, in order: they begin at the
// apex of its fans and run up to the next face's.
std::vector<Vector2> drawn_uvs(const FlatMesh& flat, std::span<const std::uint32_t> order, const SceneObject& object,
                               const detail::IdIndexTable& vertices) {
  const Mesh& mesh = object.mesh;
  if (active_uv_map(object.uv_workspace) == nullptr) {
    // Only a face whose own list does not fit can differ (0 for the default).
    const bool all_fit = std::all_of(mesh.faces.begin(), mesh.faces.end(),
                                     [](const Face& f) { return f.uvs.size() == f.vertex_ids.size(); });
    if (all_fit) return {};
  }
  // The drawn faces in order, each with its first flat vertex.
  struct DrawnFace {
    std::uint32_t stored;
    std::uint32_t begin;
  };
  std::vector<DrawnFace> faces;
  for (std::size_t k = 0; k < flat.triangle_count(); ++k) {
    const std::uint32_t t = order.empty() ? static_cast<std::uint32_t>(k) : order[k];
    const std::uint32_t face = flat.triangle_source_faces[t];
    if (faces.empty() || faces.back().stored != face) faces.push_back({face, flat.indices[3 * t]});
  }
  const FaceUvs face_uvs(object, mesh);
  // The faces in pieces, on helper threads for a large mesh: each piece
  // notes where the drawn coordinates differ from the flat form's, and the
  // list is made only when some do.
  constexpr std::size_t kFacesPerPiece = 16384;
  const std::size_t pieces = (faces.size() + kFacesPerPiece - 1) / kFacesPerPiece;
  std::vector<std::vector<std::pair<std::uint32_t, Vector2>>> differences(pieces);
  run_indexed(pieces, helpers_for_pieces(pieces), [&](std::size_t piece) {
    std::vector<std::pair<std::uint32_t, Vector2>>& found = differences[piece];
    std::vector<Vector2> scratch;
    const auto put = [&](std::size_t c, Vector2 value) {
      if (!same_bits(flat.uvs[c], value)) found.emplace_back(static_cast<std::uint32_t>(c), value);
    };
    const std::size_t first = piece * kFacesPerPiece;
    const std::size_t last = std::min(faces.size(), first + kFacesPerPiece);
    constexpr std::size_t kStep = FaceUvs::kAhead;
    // The entries of the faces from 2 * kStep ahead on, by i modulo kRing.
    constexpr std::size_t kRing = 4 * kStep;
    std::array<std::uint32_t, kRing> entries{};
    const auto find = [&](std::size_t i) {
      entries[i % kRing] = face_uvs.entry_of(mesh.faces[faces[i].stored]);
      face_uvs.prefetch_entry(entries[i % kRing]);
    };
    for (std::size_t i = first; i < std::min(last, first + 2 * kStep); ++i) find(i);
    for (std::size_t i = first; i < last; ++i) {
      if (i + 3 * kStep < last) face_uvs.prefetch_slot(mesh.faces[faces[i + 3 * kStep].stored]);
      if (i + 2 * kStep < last) find(i + 2 * kStep);
      if (i + kStep < last) face_uvs.prefetch_coordinates(entries[(i + kStep) % kRing]);
      const Face& face = mesh.faces[faces[i].stored];
      const std::size_t begin = faces[i].begin;
      const std::size_t end = i + 1 < faces.size() ? faces[i + 1].begin : flat.positions.size();
      const std::size_t n = face.vertex_ids.size();
      const std::span<const Vector2> uvs = face_uvs.of(face, entries[i % kRing], scratch);
      const bool fits = uvs.size() == n;
      if (end - begin == n) {
        for (std::size_t k = 0; k < n; ++k) put(begin + k, fits ? uvs[k] : Vector2{});
        continue;
      }
      std::size_t at = begin;
      for (std::size_t k = 0; k < n && at < end; ++k) {
        if (vertices.find(face.vertex_ids[k]) != detail::kNoIndex) put(at++, fits ? uvs[k] : Vector2{});
      }
    }
  });
  std::vector<Vector2> out;
  for (const auto& found : differences) {
    if (found.empty()) continue;
    if (out.empty()) out = flat.uvs;
    for (const auto& [c, value] : found) out[c] = value;
  }
  return out;
}

std::vector<Vector3> range_colours_of(const FlatMesh& flat, const RunStyle& style) {
  std::vector<Vector3> out;
  out.reserve(flat.material_ranges.size());
  for (const FlatMaterialRange& range : flat.material_ranges) {
    Vector3 base = kPlainColour;
    if (style.material_colours) {
      base = style.default_colour;
      if (range.material_id) {
        if (const auto found = style.colours->find(*range.material_id); found != style.colours->end()) {
          base = found->second;
        }
      }
    }
    out.push_back(base);
  }
  return out;
}

bool has_paint_grids(const Mesh& mesh) {
  return std::any_of(mesh.faces.begin(), mesh.faces.end(),
                     [](const Face& face) { return face.paint_grid.has_value(); });
}

// The placed form of a flat mesh of the object's own mesh: its world
// positions are those of the own mesh's vertices.
std::shared_ptr<const PlacedMesh> place_stored(std::shared_ptr<const FlatMesh> flat, std::vector<Vector3> world,
                                               const SceneObject& object, const detail::IdIndexTable& vertices) {
  auto placed = std::make_shared<PlacedMesh>();
  placed->order = face_order_of(*flat);
  placed->uvs = drawn_uvs(*flat, placed->order, object, vertices);
  placed->world = std::move(world);
  placed->flat = std::move(flat);
  return placed;
}

// The world position of each evaluated vertex of a subdivided flat mesh,
// placed once, at its first corner.
std::vector<Vector3> evaluated_world(const FlatMesh& flat, const ObjectPlacement& placement) {
  std::uint32_t vertex_count = 0;
  for (const std::uint32_t v : flat.corner_vertices) vertex_count = std::max(vertex_count, v + 1);
  std::vector<Vector3> world(vertex_count);
  std::vector<std::uint8_t> done(vertex_count, 0);
  const PointPlacer place(placement);
  for (std::size_t c = 0; c < flat.corner_vertices.size(); ++c) {
    const std::uint32_t v = flat.corner_vertices[c];
    if (done[v] != 0) continue;
    done[v] = 1;
    world[v] = place(flat.positions[c]);
  }
  return world;
}

// The placed form of a subdivided flat mesh at those positions.
std::shared_ptr<const PlacedMesh> place_evaluated(std::shared_ptr<const FlatMesh> flat, std::vector<Vector3> world) {
  auto placed = std::make_shared<PlacedMesh>();
  placed->world = std::move(world);
  placed->order = face_order_of(*flat);
  placed->flat = std::move(flat);
  return placed;
}

Vector3 default_colour_of(std::span<const Material> materials) {
  if (materials.empty()) return kNoMaterialColour;
  const ColorRgba& c = materials.front().color;
  return {c.r, c.g, c.b};
}

// Material id -> red, green, blue (the first material of an id).
IdMap<Vector3> index_material_colours(std::span<const Material> materials) {
  IdMap<Vector3> colours;
  colours.reserve(materials.size());
  for (const Material& material : materials) {
    colours.try_emplace(material.id, Vector3{material.color.r, material.color.g, material.color.b});
  }
  return colours;
}

std::shared_ptr<const std::vector<Uuid>> face_ids_of(const Mesh& mesh) {
  auto ids = std::make_shared<std::vector<Uuid>>();
  ids->reserve(mesh.faces.size());
  for (const Face& face : mesh.faces) ids->push_back(face.id);
  return ids;
}

// The object's flat form of `form`: the kept one when the cache holds one
// for the revision or for inputs of the same fingerprint, else made now (and
// kept, unless the object's id is another's in this pass).
std::shared_ptr<const FlatMesh> flat_from(FlatMeshCache* cache, PlacedMeshCache* placed,
                                          const std::optional<std::uint64_t>& revision, const SceneObject& object,
                                          bool cacheable, FlatMeshForm form) {
  if (cache == nullptr || !revision || !cacheable || cache->form != form) {
    return std::make_shared<const FlatMesh>(object_flat_mesh(object, form, kDrawnFaces));
  }
  const auto found = cache->entries.find(object.id);
  if (found != cache->entries.end() && found->second.mesh && found->second.revision == *revision) {
    return found->second.mesh;
  }
  const std::uint64_t fingerprint = detail::flat_input_fingerprint(object, form);
  // A flat form made anew is made in the kept one's memory: the placed form
  // that holds it goes first.
  const bool kept = found != cache->entries.end() && found->second.mesh && found->second.fingerprint == fingerprint;
  if (!kept && placed != nullptr) {
    if (const auto held = placed->entries.find(object.id); held != placed->entries.end()) {
      held->second.placed.reset();
      held->second.face_ids.reset();
    }
  }
  return cached_flat_mesh(*cache, object, *revision, fingerprint);
}

// The kept placed form of the object when it places `flat` at `world`.
PlacedMeshCache::Entry* kept_placed(PlacedMeshCache* cache, const SceneObject& object,
                                    const std::shared_ptr<const FlatMesh>& flat, std::span<const Vector3> world) {
  if (cache == nullptr) return nullptr;
  const auto found = cache->entries.find(object.id);
  if (found == cache->entries.end() || !found->second.placed) return nullptr;
  const PlacedMesh& placed = *found->second.placed;
  if (placed.flat != flat || !std::equal(world.begin(), world.end(), placed.world.begin(), placed.world.end())) {
    return nullptr;
  }
  return &found->second;
}

// Keeps what was made for the next synchronisation.
void keep_placed(PlacedMeshCache* cache, const SceneObject& object, std::uint64_t revision,
                 std::shared_ptr<const PlacedMesh> placed, std::shared_ptr<const std::vector<Uuid>> face_ids) {
  if (cache == nullptr) return;
  cache->entries.insert_or_assign(object.id, PlacedMeshCache::Entry{revision, std::move(placed), std::move(face_ids)});
}

// The cage and display runs of one object, sharing what they can: the whole
// placed form when the object is not subdivided.
struct ObjectRuns {
  DrawnMesh cage;
  DrawnMesh display;
};

struct RunInputs {
  const detail::FlatMeshSource* flats = nullptr;
  bool cacheable = true;
  bool want_cage = true;
  bool want_display = true;
  bool previews = true;  // subdivided objects show their previews
  RunStyle cage_style;
  RunStyle display_style;
};

ObjectRuns build_object_runs(detail::ObjectSource& source, const RunInputs& in) {
  const SceneObject& object = *source.object;
  static const detail::FlatMeshSource kNoCache;
  const detail::FlatMeshSource& flats = in.flats != nullptr ? *in.flats : kNoCache;
  const bool subdivided = in.previews && preview_subdivision_level(object) > 0;
  // The kept forms are taken only with the caches, for an object whose id
  // is its own.
  const bool keeping = flats.revision && in.cacheable;
  ObjectRuns runs;
  std::shared_ptr<const std::vector<Uuid>> face_ids;
  std::shared_ptr<const PlacedMesh> stored;
  if (in.want_cage || (in.want_display && !subdivided)) {
    PlacedMeshCache* cache = keeping ? flats.placed_cage : nullptr;
    auto flat = flat_from(flats.cage, cache, flats.revision, object, in.cacheable, FlatMeshForm::cage);
    if (PlacedMeshCache::Entry* kept = kept_placed(cache, object, flat, source.world)) {
      stored = kept->placed;
      face_ids = kept->face_ids;
      kept->revision = *flats.revision;
    } else {
      face_ids = face_ids_of(object.mesh);
      // The vertex and edge records are made from the same world positions
      // (on another thread, for a large mesh): the placed form takes a copy.
      stored = place_stored(std::move(flat), source.world, object, source.vertex_index);
      if (keeping) keep_placed(cache, object, *flats.revision, stored, face_ids);
    }
  }
  if (!face_ids) face_ids = face_ids_of(object.mesh);
  const auto fill = [&](DrawnMesh& run, std::shared_ptr<const PlacedMesh> placed, const RunStyle& style,
                        bool stored_faces) {
    run.object_id = object.id;
    run.placed = std::move(placed);
    run.face_ids = face_ids;
    run.range_colours = range_colours_of(*run.placed->flat, style);
    run.stored_faces = stored_faces;
  };
  if (in.want_cage) fill(runs.cage, stored, in.cage_style, true);
  if (in.want_display) {
    if (subdivided) {
      PlacedMeshCache* cache = keeping ? flats.placed_display : nullptr;
      auto flat = flat_from(flats.display, cache, flats.revision, object, in.cacheable, FlatMeshForm::preview);
      const std::vector<Vector3> world = evaluated_world(*flat, source.placement);
      std::shared_ptr<const PlacedMesh> placed;
      if (PlacedMeshCache::Entry* kept = kept_placed(cache, object, flat, world)) {
        placed = kept->placed;
        kept->revision = *flats.revision;
      } else {
        placed = place_evaluated(std::move(flat), world);
        if (keeping) keep_placed(cache, object, *flats.revision, placed, nullptr);
      }
      fill(runs.display, std::move(placed), in.display_style, false);
    } else {
      fill(runs.display, stored, in.display_style, true);
      runs.display.paint_grids =
          in.display_style.paint_cells && !object.uv_workspace.material_atlas && has_paint_grids(object.mesh);
    }
  }
  return runs;
}

void append_vertex_records(std::vector<VertexRecord>& out, const SceneObject& object, std::span<const Vector3> world) {
  const std::vector<Vertex>& vertices = object.mesh.vertices;
  for (std::size_t i = 0; i < vertices.size(); ++i) out.push_back({object.id, vertices[i].id, world[i]});
}

// `end_links`, when given, receives per record its ends' vertex indices
// plus `link_base`.
void append_edge_records(std::vector<EdgeRecord>& out, const detail::ObjectSource& source,
                         std::span<const Vector3> world, std::vector<std::array<std::uint32_t, 2>>* end_links = nullptr,
                         std::uint32_t link_base = 0) {
  const std::vector<Edge>& edges = source.object->mesh.edges;
  const auto prefetch = [&](std::size_t i) {
    if (i < edges.size() && edges[i].vertex_ids.size() == 2) {
      source.vertex_index.prefetch(edges[i].vertex_ids[0]);
      source.vertex_index.prefetch(edges[i].vertex_ids[1]);
    }
  };
  for (std::size_t i = 0; i < detail::kPrefetchDistance / 2; ++i) prefetch(i);
  for (std::size_t i = 0; i < edges.size(); ++i) {
    prefetch(i + detail::kPrefetchDistance / 2);
    const Edge& edge = edges[i];
    if (edge.vertex_ids.size() != 2) continue;
    const std::uint32_t a = source.vertex_index.find(edge.vertex_ids[0]);
    const std::uint32_t b = source.vertex_index.find(edge.vertex_ids[1]);
    if (a == detail::kNoIndex || b == detail::kNoIndex) continue;
    out.push_back({{edge.vertex_ids[0], edge.vertex_ids[1]}, source.object->id, edge.id, {world[a], world[b]}});
    if (end_links != nullptr) end_links->push_back({link_base + a, link_base + b});
  }
}

// The pick links of a cage run whose vertices are vertex records from
// `base` on; `mesh` is its place in the cage.
void append_cage_links(SnapshotPickIndex& pick, const DrawnMesh& run, std::uint32_t mesh, std::uint32_t base) {
  const FlatMesh& flat = *run.placed->flat;
  std::uint32_t listed = detail::kNoIndex;
  for (std::size_t k = 0; k < run.triangle_count(); ++k) {
    const std::uint32_t t = run.flat_triangle(k);
    const std::uint32_t face = flat.triangle_source_faces[t];
    if (face != listed || pick.faces.empty()) {
      listed = face;
      pick.faces.push_back({mesh, face});
    }
    const auto corner = [&](std::size_t c) { return base + flat.corner_vertices[flat.indices[3 * t + c]]; };
    pick.cage_links.push_back({{corner(0), corner(1), corner(2)}, static_cast<std::uint32_t>(pick.faces.size() - 1)});
  }
}

// Whether no two of the elements share an id, by the ids themselves.
template <class Element>
bool ids_distinct_by_ids(const std::vector<Element>& elements) {
  detail::IdIndexTable table(elements.size());
  // Slots are random: loaded a few ids ahead of their writes.
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (i + detail::kPrefetchDistance < elements.size()) table.prefetch(elements[i + detail::kPrefetchDistance].id);
    table.assign(elements[i].id, static_cast<std::uint32_t>(i));
  }
  return table.size() == elements.size();
}

// Whether no two of the elements share an id. A set of the ids' keyed
// 64-bit hashes, under half the memory of a table of the ids, answers for
// all but a mesh with repeats; two equal hashes (a repeat, or rarely two
// ids of one hash) leave the answer to the ids.
//
// A large list's hashes are first grouped by their leading bits (equal
// hashes fall in one group), so that each group's set stays in the caches:
// one set of them all missed the caches at every insert.
template <class Element>
bool ids_distinct(const std::vector<Element>& elements) {
  const std::size_t n = elements.size();
  const std::uint64_t seed = table_seed();
  const auto hash_of = [&](std::size_t i) {
    const std::uint64_t h = table_hash(seed, elements[i].id);
    return h == 0 ? 1 : h;  // 0 marks an empty slot
  };
  constexpr std::size_t kPerGroup = 4096;
  const int bits = n <= kPerGroup ? 0 : std::min(12, static_cast<int>(std::bit_width((n - 1) / kPerGroup)));
  const auto group_of = [&](std::uint64_t h) { return bits == 0 ? std::size_t{0} : std::size_t(h >> (64 - bits)); };
  const std::size_t groups = std::size_t{1} << bits;
  std::vector<std::uint32_t> group_end(groups + 1, 0);
  std::vector<std::uint64_t> grouped;
  if (bits == 0) {
    grouped.resize(n);
    for (std::size_t i = 0; i < n; ++i) grouped[i] = hash_of(i);
    group_end[1] = static_cast<std::uint32_t>(n);
  } else {
    for (std::size_t i = 0; i < n; ++i) ++group_end[group_of(hash_of(i)) + 1];
    for (std::size_t g = 1; g <= groups; ++g) group_end[g] += group_end[g - 1];
    grouped.resize(n);
    std::vector<std::uint32_t> at(group_end.begin(), group_end.end() - 1);
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint64_t h = hash_of(i);
      grouped[at[group_of(h)]++] = h;
    }
  }
  std::vector<std::uint64_t> slots;
  for (std::size_t g = 0; g < groups; ++g) {
    const std::uint32_t begin = group_end[g];
    const std::uint32_t end = group_end[g + 1];
    std::size_t capacity = 16;
    while (capacity < 2 * std::size_t{end - begin}) capacity *= 2;
    const std::size_t mask = capacity - 1;
    slots.assign(capacity, 0);
    for (std::uint32_t i = begin; i < end; ++i) {
      const std::uint64_t h = grouped[i];
      std::size_t slot = h & mask;
      while (slots[slot] != 0) {
        if (slots[slot] == h) return ids_distinct_by_ids(elements);
        slot = (slot + 1) & mask;
      }
      slots[slot] = h;
    }
  }
  return true;
}

PivotFrame pivot_frame(const SceneObject& object, const ObjectPlacement& chain) {
  const Vector3 p = object.pivot;
  return {placement_point_to_world(chain, p), placement_point_to_world(chain, p + Vector3{1, 0, 0}),
          placement_point_to_world(chain, p + Vector3{0, 1, 0}), placement_point_to_world(chain, p + Vector3{0, 0, 1})};
}

}  // namespace

std::uint64_t next_placed_serial() {
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

void DrawList::append(DrawnMesh mesh) {
  first_triangle.push_back(first_triangle.back() + mesh.triangle_count());
  meshes.push_back(std::move(mesh));
}

void DrawList::clear() {
  meshes.clear();
  first_triangle.assign(1, 0);
}

std::pair<std::size_t, std::size_t> DrawList::locate(std::size_t i) const {
  const auto it = std::upper_bound(first_triangle.begin(), first_triangle.end(), i);
  const auto mesh = static_cast<std::size_t>(it - first_triangle.begin()) - 1;
  return {mesh, i - first_triangle[mesh]};
}

DrawTriangle draw_triangle(const DrawnMesh& mesh, std::size_t k) {
  const PlacedMesh& placed = *mesh.placed;
  const FlatMesh& flat = *placed.flat;
  const std::uint32_t t = mesh.flat_triangle(k);
  const std::vector<Vector2>& uvs = placed.uvs.empty() ? flat.uvs : placed.uvs;
  DrawTriangle out;
  for (std::size_t c = 0; c < 3; ++c) {
    const std::uint32_t corner = flat.indices[3 * t + c];
    const std::uint32_t vertex = flat.corner_vertices[corner];
    out.uvs[c] = uvs[corner];
    out.positions[c] = placed.world[vertex];
    out.local_positions[c] = flat.positions[corner];
    out.vertices[c] = vertex;
  }
  out.face = flat.triangle_faces[t];
  out.source_face = flat.triangle_source_faces[t];
  out.range = flat_material_range_of(flat, t);
  return out;
}

std::array<Vector3, 3> triangle_world_corners(const DrawnMesh& mesh, std::size_t k) {
  const PlacedMesh& placed = *mesh.placed;
  const FlatMesh& flat = *placed.flat;
  const std::uint32_t t = mesh.flat_triangle(k);
  return {placed.world[flat.corner_vertices[flat.indices[3 * t]]],
          placed.world[flat.corner_vertices[flat.indices[3 * t + 1]]],
          placed.world[flat.corner_vertices[flat.indices[3 * t + 2]]]};
}

std::optional<Uuid> triangle_face_id(const DrawnMesh& mesh, const DrawTriangle& triangle) {
  if (!mesh.stored_faces) return std::nullopt;
  return source_face_id(mesh, triangle.source_face);
}

std::optional<Uuid> source_face_id(const DrawnMesh& mesh, std::uint32_t source_face) {
  if (!mesh.face_ids || source_face >= mesh.face_ids->size()) return std::nullopt;
  return (*mesh.face_ids)[source_face];
}

const std::optional<Uuid>& triangle_material(const DrawnMesh& mesh, const DrawTriangle& triangle) {
  return mesh.placed->flat->material_ranges[triangle.range].material_id;
}

Vector3 triangle_color(const DrawnMesh& mesh, const DrawTriangle& triangle) {
  const Vector3 base = triangle.range < mesh.range_colours.size() ? mesh.range_colours[triangle.range] : kPlainColour;
  return base * triangle_shade(triangle.positions[0], triangle.positions[1], triangle.positions[2]);
}

std::vector<std::uint32_t> face_order_of(const FlatMesh& flat) {
  if (flat.material_ranges.size() <= 1) return {};
  // Each face's triangles lie together in its range, in fan order: a
  // counting sort by face keeps them so.
  std::uint32_t faces = 0;
  for (const std::uint32_t f : flat.triangle_faces) faces = std::max(faces, f + 1);
  std::vector<std::uint32_t> start(static_cast<std::size_t>(faces) + 1, 0);
  for (const std::uint32_t f : flat.triangle_faces) ++start[f + 1];
  for (std::size_t f = 0; f < faces; ++f) start[f + 1] += start[f];
  std::vector<std::uint32_t> order(flat.triangle_count());
  bool identity = true;
  for (std::uint32_t t = 0; t < order.size(); ++t) {
    const std::uint32_t k = start[flat.triangle_faces[t]]++;
    order[k] = t;
    identity = identity && k == t;
  }
  if (identity) return {};
  return order;
}

float triangle_shade(Vector3 p0, Vector3 p1, Vector3 p2) {
  const Vector3 n = cross(p1 - p0, p2 - p0);
  const float length = std::sqrt(dot(n, n));
  if (!(length > kFloatEpsilon)) return 0.34f;
  return 0.34f + 0.55f * std::abs(dot(n / length, kLight));
}

TriangleIds triangle_ids(const DrawList& list, std::size_t triangle) {
  const auto [m, k] = list.locate(triangle);
  const DrawnMesh& mesh = list.meshes[m];
  DrawTriangle face;
  face.source_face = mesh.placed->flat->triangle_source_faces[mesh.flat_triangle(k)];
  return {mesh.object_id, triangle_face_id(mesh, face)};
}

DrawList build_draw_list(const ProjectModel& model, bool evaluated, bool material_colours) {
  const ObjectIndex index = index_objects_by_id(model.objects);
  const IdMap<Vector3> colours = index_material_colours(model.materials);
  RunInputs in;
  in.want_cage = !evaluated;
  in.want_display = evaluated;
  in.cage_style.colours = &colours;
  in.cage_style.default_colour = default_colour_of(model.materials);
  in.cage_style.material_colours = material_colours;
  in.display_style = in.cage_style;
  in.display_style.paint_cells = material_colours;
  DrawList list;
  ScenePlacer placer(model.objects, index);
  for (const SceneObject& object : model.objects) {
    if (!placer.is_drawn(object)) continue;
    auto source = detail::load_object_source(object, placer);
    if (!source) continue;
    ObjectRuns runs = build_object_runs(*source, in);
    DrawnMesh& run = evaluated ? runs.display : runs.cage;
    if (run.triangle_count() != 0) list.append(std::move(run));
  }
  return list;
}

std::vector<VertexRecord> collect_vertex_records(std::span<const SceneObject> objects, const ObjectIndex& index) {
  std::vector<VertexRecord> records;
  ScenePlacer placer(objects, index);
  for (const SceneObject& object : objects) {
    if (!placer.is_drawn(object)) continue;
    auto placement = placer.place(object);
    if (!placement) continue;
    for (const Vertex& vertex : object.mesh.vertices) {
      records.push_back({object.id, vertex.id, placement_point_to_world(*placement, vertex.position)});
    }
  }
  return records;
}

std::vector<EdgeRecord> collect_edge_records(std::span<const SceneObject> objects, const ObjectIndex& index) {
  std::vector<EdgeRecord> records;
  ScenePlacer placer(objects, index);
  for (const SceneObject& object : objects) {
    if (!placer.is_drawn(object)) continue;
    const auto source = detail::load_object_source(object, placer);
    if (source) append_edge_records(records, *source, source->world);
  }
  return records;
}

std::vector<SceneNodeRecord> collect_scene_node_records(const ProjectModel& model) {
  std::vector<SceneNodeRecord> records;
  const std::optional<Uuid>& scene_camera = model.render_settings.scene_camera_id;
  // One placer for all: asked of each object apart, visibility and placement
  // walk its chain, quadratic in the depth.
  const ObjectIndex index = index_objects_by_id(model.objects);
  ScenePlacer placer(model.objects, index);
  for (const SceneObject& object : model.objects) {
    if (!object.components) continue;
    if (scene_camera && object.id == *scene_camera) continue;
    if (!placer.is_drawn(object)) continue;
    const std::optional<ObjectWorldTransform> world = compute_object_world_transform(placer, object);
    if (!world) continue;
    records.push_back({object.id, *world, *object.components});
  }
  return records;
}

IdMap<Vector3> index_world_pivots(std::span<const SceneObject> objects, const ObjectIndex& index) {
  IdMap<Vector3> pivots;
  ScenePlacer placer(objects, index);
  for (const SceneObject& object : objects) {
    if (!placer.is_drawn(object)) continue;
    if (auto placement = placer.place(object)) {
      pivots.try_emplace(object.id, placement_point_to_world(*placement, object.pivot));
    }
  }
  return pivots;
}

IdMap<PivotFrame> index_pivot_frames(std::span<const SceneObject> objects, const ObjectIndex& index) {
  IdMap<PivotFrame> frames;
  ScenePlacer placer(objects, index);
  for (const SceneObject& object : objects) {
    if (!placer.is_drawn(object)) continue;
    if (auto placement = placer.place(object)) frames.try_emplace(object.id, pivot_frame(object, *placement));
  }
  return frames;
}

namespace detail {

void build_scene_lists(const ProjectModel& model, bool material_colours, const FlatMeshSource& flats, SceneLists& lists,
                       bool previews) {
  allocation_checkpoint(FrameStage::scene_sync);
  lists.cage.clear();
  lists.display.clear();
  lists.vertex_records.clear();
  lists.edge_records.clear();
  lists.pivot_positions.clear();
  lists.pivot_frames.clear();
  lists.grid_extent = GridExtent{};
  SnapshotPickIndex& pick = lists.pick_index;
  pick.cage_links.clear();
  pick.faces.clear();
  pick.edge_ends.clear();
  const ObjectIndex index = index_objects_by_id(model.objects);
  const IdMap<Vector3> colours = index_material_colours(model.materials);
  RunInputs in;
  in.flats = &flats;
  in.cage_style.colours = &colours;
  in.cage_style.default_colour = default_colour_of(model.materials);
  in.display_style = in.cage_style;
  in.display_style.material_colours = material_colours;
  in.display_style.paint_cells = material_colours;
  in.previews = previews;

  std::size_t triangles = 0;
  std::size_t vertices = 0;
  std::size_t edges = 0;
  const auto left_out = [&](const SceneObject& object) {
    return flats.left_out != nullptr && flats.left_out->contains(object.id);
  };
  for (const SceneObject& object : model.objects) {
    if (left_out(object)) continue;
    for (const Face& face : object.mesh.faces) triangles += face.vertex_ids.size() > 2 ? face.vertex_ids.size() - 2 : 0;
    vertices += object.mesh.vertices.size();
    edges += object.mesh.edges.size();
  }
  lists.vertex_records.reserve(vertices);
  lists.edge_records.reserve(edges);
  pick.cage_links.reserve(triangles);
  pick.edge_ends.reserve(edges);
  // Repeats are looked for only until one is found.
  detail::IdIndexTable drawn_ids(model.objects.size());
  std::size_t drawn = 0;
  bool vertices_once = true;
  bool edges_once = true;
  bool faces_once = true;

  ScenePlacer placer(model.objects, index);
  for (const SceneObject& object : model.objects) {
    if (!placer.is_drawn(object) || left_out(object)) continue;
    auto source = load_object_source(object, placer);
    if (!source) continue;
    // A second object of one id is made afresh: the caches hold the first.
    in.cacheable = drawn_ids.find(object.id) == detail::kNoIndex;
    // This object's vertex records start here; its own mesh's vertex i is
    // record base + i.
    const auto base = static_cast<std::uint32_t>(lists.vertex_records.size());
    append_vertex_records(lists.vertex_records, object, source->world);
    // What the object gives apart, at once on a large mesh: its edge records,
    // its drawn runs (the flat forms, the longest part) and whether its ids
    // repeat. Each part writes only its own.
    ObjectRuns runs;
    bool edges_distinct = true;
    bool faces_distinct = true;
    const bool large = object.mesh.faces.size() + object.mesh.edges.size() >= kLeastElementsOnHelpers;
    run_indexed(3, large ? 2 : 0, [&](std::size_t part) {
      if (part == 0) append_edge_records(lists.edge_records, *source, source->world, &pick.edge_ends, base);
      if (part == 1) runs = build_object_runs(*source, in);
      if (part == 2 && edges_once) edges_distinct = ids_distinct(object.mesh.edges);
      if (part == 2 && faces_once) faces_distinct = ids_distinct(object.mesh.faces);
    });
    runs.cage.vertex_base = base;
    if (runs.display.stored_faces) runs.display.vertex_base = base;
    // The face ids were looked at while no object before had repeats.
    runs.cage.face_ids_distinct = faces_once && faces_distinct;
    runs.display.face_ids_distinct = runs.display.stored_faces && faces_once && faces_distinct;
    if (runs.cage.triangle_count() != 0) {
      append_cage_links(pick, runs.cage, static_cast<std::uint32_t>(lists.cage.meshes.size()), base);
      lists.cage.append(std::move(runs.cage));
    }
    if (runs.display.triangle_count() != 0) lists.display.append(std::move(runs.display));
    drawn_ids.assign(object.id, static_cast<std::uint32_t>(drawn++));
    vertices_once = vertices_once && source->vertex_index.size() == object.mesh.vertices.size();
    edges_once = edges_once && edges_distinct;
    faces_once = faces_once && faces_distinct;
    lists.pivot_positions.try_emplace(object.id, placement_point_to_world(source->placement, object.pivot));
    lists.pivot_frames.try_emplace(object.id, pivot_frame(object, source->placement));
  }
  if (flats.revision) {
    if (flats.cage != nullptr) drop_stale_flat_meshes(*flats.cage, *flats.revision);
    if (flats.display != nullptr) drop_stale_flat_meshes(*flats.display, *flats.revision);
    for (PlacedMeshCache* cache : {flats.placed_cage, flats.placed_display}) {
      if (cache == nullptr) continue;
      std::erase_if(cache->entries, [&](const auto& item) { return item.second.revision != *flats.revision; });
    }
  }
  for (const VertexRecord& vertex : lists.vertex_records) {
    lists.grid_extent.min_x = std::min(lists.grid_extent.min_x, vertex.position.x);
    lists.grid_extent.max_x = std::max(lists.grid_extent.max_x, vertex.position.x);
    lists.grid_extent.min_z = std::min(lists.grid_extent.min_z, vertex.position.z);
    lists.grid_extent.max_z = std::max(lists.grid_extent.max_z, vertex.position.z);
  }
  const bool objects_once = drawn_ids.size() == drawn;
  pick.vertex_count = lists.vertex_records.size();
  pick.built = lists.vertex_records.size() < detail::kNoIndex;  // links are 32-bit
  pick.object_runs_once = objects_once;
  pick.vertex_ids_once = objects_once && vertices_once;
  pick.edge_ids_once = objects_once && edges_once;
  pick.face_runs_once = objects_once && faces_once;
}

}  // namespace detail
}  // namespace rulka::render
