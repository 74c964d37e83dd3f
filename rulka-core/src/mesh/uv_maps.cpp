#include "rulka/core/mesh/uv_maps.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <map>
#include <set>
#include <type_traits>

#include "mesh/index_tables.hpp"
#include "rulka/base/float.hpp"
#include "rulka/base/helper_threads.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/base/prefetch.hpp"
#include "rulka/core/document/scene_object.hpp"
#include "rulka/core/geometry/polygon_plane.hpp"
#include "rulka/core/mesh/face_constructors.hpp"

namespace rulka {

namespace {

bool complete(const std::vector<Vector2>& coordinates, const Face& face) {
  return coordinates.size() == face.vertex_ids.size();
}

std::vector<Vector2> own_or_default(const Face& face) {
  if (complete(face.uvs, face)) return face.uvs;
  return map_default_uv_layout(face.vertex_ids.size());
}

// Faces per piece of a fresh map made on helper threads.
constexpr std::size_t kFacesPerMapPiece = std::size_t{1} << 16;

// Makes `coordinates` hold exactly one entry per face id: the face's own
// UVs when complete, else the default layout, from the last face with that
// id. Built in id order from a sorted list, reusing the old entries' nodes:
// inserting a big mesh's faces one by one searched the tree for each.
void set_face_coordinates(std::map<Uuid, std::vector<Vector2>>& coordinates, const Mesh& mesh) {
  // Ids as two words whose order is the ids' order, so the sort compares
  // integers.
  struct Keyed {
    std::uint64_t high;
    std::uint64_t low;
    std::uint32_t face;
  };
  std::vector<Keyed> keyed(mesh.faces.size());
  constexpr std::size_t kIdAhead = 8;
  for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
    if (f + kIdAhead < mesh.faces.size()) prefetch_for_read(&mesh.faces[f + kIdAhead].id);
    const auto& bytes = mesh.faces[f].id.bytes;
    std::uint64_t high = 0, low = 0;
    for (std::size_t b = 0; b < 8; ++b) {
      high = high << 8 | bytes[b];
      low = low << 8 | bytes[8 + b];
    }
    keyed[f] = {high, low, static_cast<std::uint32_t>(f)};
  }
  const auto before = [](const Keyed& a, const Keyed& b) {
    if (a.high != b.high) return a.high < b.high;
    if (a.low != b.low) return a.low < b.low;
    return a.face < b.face;
  };
  std::vector<Keyed> order;
  if (keyed.size() < 4096) {
    order = std::move(keyed);
    std::sort(order.begin(), order.end(), before);
  } else {
    // Fresh ids are random, so their leading bits spread the faces evenly:
    // counting on those bits places each face among a few others, and
    // sorting those few finishes the order (ids that share their leading
    // bits only make a bucket larger).
    const int bits = std::min(16, static_cast<int>(std::bit_width(keyed.size())));
    std::vector<std::uint32_t> bucket_end((std::size_t{1} << bits) + 1, 0);
    for (const Keyed& k : keyed) ++bucket_end[(k.high >> (64 - bits)) + 1];
    for (std::size_t b = 1; b < bucket_end.size(); ++b) bucket_end[b] += bucket_end[b - 1];
    order.resize(keyed.size());
    for (const Keyed& k : keyed) order[bucket_end[k.high >> (64 - bits)]++] = k;
    // Now bucket b ends at bucket_end[b] and starts where b - 1 ends.
    std::uint32_t begin = 0;
    for (std::size_t b = 0; b + 1 < bucket_end.size(); ++b) {
      const std::uint32_t end = bucket_end[b];
      if (end - begin > 1) std::sort(order.begin() + begin, order.begin() + end, before);
      begin = end;
    }
  }
  // The faces are read in id order, so in no order in memory: each face and
  // its UVs would be two cache misses in a row. Their loads are started
  // ahead, the face first and its UVs once the face has arrived.
  constexpr std::size_t kFaceAhead = 16;
  constexpr std::size_t kUvsAhead = 8;
  const auto start_face = [&](std::size_t i) {
    const Face& face = mesh.faces[order[i].face];
    prefetch_for_read(&face.vertex_ids);
    prefetch_for_read(&face.uvs);
  };
  const auto start_uvs = [&](std::size_t i) {
    const Face& face = mesh.faces[order[i].face];
    if (!face.uvs.empty()) prefetch_for_read(face.uvs.data());
  };
  // Calls take(face) for the faces of order[begin, end) that carry their
  // id last.
  const auto walk = [&](std::size_t begin, std::size_t end, auto&& take) {
    for (std::size_t i = begin; i < std::min(begin + kFaceAhead, end); ++i) start_face(i);
    for (std::size_t i = begin; i < std::min(begin + kUvsAhead, end); ++i) start_uvs(i);
    for (std::size_t i = begin; i < end; ++i) {
      if (i + kFaceAhead < end) start_face(i + kFaceAhead);
      if (i + kUvsAhead < end) start_uvs(i + kUvsAhead);
      // A later face of the same id wins.
      if (i + 1 < order.size() && order[i + 1].high == order[i].high && order[i + 1].low == order[i].low) continue;
      take(mesh.faces[order[i].face]);
    }
  };
  std::map<Uuid, std::vector<Vector2>> fresh;
  if (coordinates.empty()) {
    // A fresh map's nodes and coordinates are made in pieces of consecutive
    // ids on helper threads, then spliced in order (no node is copied).
    const std::size_t pieces = std::min<std::size_t>(8, order.size() / kFacesPerMapPiece + 1);
    std::vector<std::map<Uuid, std::vector<Vector2>>> built(pieces);
    run_indexed(pieces, helpers_for_pieces(pieces), [&](std::size_t p) {
      auto& piece = built[p];
      walk(order.size() * p / pieces, order.size() * (p + 1) / pieces,
           [&](const Face& face) { piece.emplace_hint(piece.end(), face.id, own_or_default(face)); });
    });
    for (auto& piece : built) {
      while (!piece.empty()) fresh.insert(fresh.end(), piece.extract(piece.begin()));
    }
  } else {
    // The old entries' nodes and coordinates' storage serve the new ones
    // while they last.
    walk(0, order.size(), [&](const Face& face) {
      if (coordinates.empty()) {
        fresh.emplace_hint(fresh.end(), face.id, own_or_default(face));
        return;
      }
      auto node = coordinates.extract(coordinates.begin());
      node.key() = face.id;
      if (complete(face.uvs, face)) {
        node.mapped().assign(face.uvs.begin(), face.uvs.end());
      } else {
        node.mapped() = map_default_uv_layout(face.vertex_ids.size());
      }
      fresh.insert(fresh.end(), std::move(node));
    });
    // Entries beyond the faces' ids are dropped with the old map.
  }
  coordinates = std::move(fresh);
}

UvMap new_map(const Mesh& mesh) {
  UvMap map;
  map.id = new_uuid();
  map.name = "UVMap";
  set_face_coordinates(map.face_coordinates, mesh);
  return map;
}

}  // namespace

std::vector<Vector2> map_default_uv_layout(std::size_t corner_count) {
  if (corner_count == 0) return {};
  if (corner_count == 1) return {{0, 0}};
  if (corner_count == 2) return {{0, 0}, {1, 0}};
  std::vector<Vector2> uvs;
  uvs.reserve(corner_count);
  const float n = static_cast<float>(corner_count);
  for (std::size_t i = 0; i < corner_count; ++i) {
    // Twice and minus half the stored pi; corner 0 at the bottom.
    const float q = static_cast<float>(i) / n;
    float a = q * 6.283185f;
    a = a + (-1.5707963f);
    uvs.push_back({0.5f * std::cos(a) + 0.5f, 0.5f * std::sin(a) + 0.5f});
  }
  return uvs;
}

UvWorkspace new_uv_workspace(const Mesh& mesh) {
  UvWorkspace workspace;
  workspace.maps.push_back(new_map(mesh));
  workspace.active_map_id = workspace.maps.front().id;
  return workspace;
}

namespace {

// On a big mesh every id look-up, and every face's entry, misses the cache:
// loops ask for them this many steps ahead. A small mesh's stay in the
// cache, where asking ahead only costs.
constexpr std::size_t kAhead = 8;
constexpr std::size_t kBigMeshFaces = std::size_t{1} << 15;

// The map's entries for the faces of a mesh. Faces that share an id share a
// number and so an entry. Found in one ordered walk of the map with hash
// lookups by id: on large meshes the map's own lookups (id comparisons down
// a tree) were most of the cost of a brush sample.
template <class Coordinates>
struct FaceEntries {
  std::vector<std::uint32_t> number_of_face;
  std::vector<Coordinates*> entry_of_number;  // null: no entry

  Coordinates* entry(std::size_t f) const { return entry_of_number[number_of_face[f]]; }
  bool big() const { return number_of_face.size() >= kBigMeshFaces; }
  // Starts loading the entry of face f, where there is one.
  void prefetch_entry(std::size_t f) const {
    if (big() && f < number_of_face.size()) {
      if (const Coordinates* e = entry(f)) prefetch_for_read(e);
    }
  }
  // Starts loading the coordinates of face f (its entry loaded by now).
  void prefetch_coordinates(std::size_t f) const {
    if (big() && f < number_of_face.size()) {
      if (const Coordinates* e = entry(f); e && !e->empty()) prefetch_for_read(e->data());
    }
  }
};

// With `erase_others` (a mutable map only), entries of ids that no face
// bears are dropped on the way.
template <class Map>
auto face_entries(Map& map, const Mesh& mesh, bool erase_others) {
  using Coordinates = std::conditional_t<std::is_const_v<Map>, const std::vector<Vector2>, std::vector<Vector2>>;
  FaceEntries<Coordinates> entries;
  detail::IdIndexTable id_number(mesh.faces.size() + 1);
  entries.number_of_face.resize(mesh.faces.size());
  std::uint32_t numbers = 0;
  const std::size_t faces = mesh.faces.size();
  for (std::size_t f = 0; f < faces; ++f) {
    if (entries.big() && f + kAhead < faces) id_number.prefetch(mesh.faces[f + kAhead].id);
    // One probe: a new id takes the next number, a repeated one keeps its own.
    std::uint32_t number = id_number.assign_if_absent(mesh.faces[f].id, numbers);
    if (number == detail::kNoIndex) number = numbers++;
    entries.number_of_face[f] = number;
  }
  entries.entry_of_number.assign(numbers, nullptr);
  auto ahead = entries.big() ? map.face_coordinates.begin() : map.face_coordinates.end();
  for (std::size_t k = 0; k < kAhead && ahead != map.face_coordinates.end(); ++k) id_number.prefetch((ahead++)->first);
  for (auto it = map.face_coordinates.begin(); it != map.face_coordinates.end();) {
    if (ahead != map.face_coordinates.end()) id_number.prefetch((ahead++)->first);
    const std::uint32_t number = id_number.find(it->first);
    if (number != detail::kNoIndex) {
      entries.entry_of_number[number] = &it->second;
      ++it;
    } else if constexpr (!std::is_const_v<Map>) {
      it = erase_others ? map.face_coordinates.erase(it) : std::next(it);
    } else {
      ++it;
    }
  }
  return entries;
}

}  // namespace

namespace {

// sync_uv_map, giving back the entries it found: afterwards every face has
// one, complete.
// Drops the seams of vertices the mesh no longer has.
void drop_stale_seams(UvMap& map, const Mesh& mesh) {
  if (map.seam_edges.empty()) return;
  detail::IdIndexTable vertex_ids(mesh.vertices.size() + 1);
  for (const Vertex& vertex : mesh.vertices) vertex_ids.assign(vertex.id, 0);
  std::erase_if(map.seam_edges, [&](const UvEdgeKey& key) {
    return vertex_ids.find(key.first_vertex_id) == detail::kNoIndex ||
           vertex_ids.find(key.second_vertex_id) == detail::kNoIndex;
  });
}

FaceEntries<std::vector<Vector2>> sync_map_entries(UvMap& map, const Mesh& mesh) {
  auto entries = face_entries(map, mesh, true);
  drop_stale_seams(map, mesh);
  for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
    entries.prefetch_entry(f + kAhead);
    const Face& face = mesh.faces[f];
    auto*& entry = entries.entry_of_number[entries.number_of_face[f]];
    if (!entry) entry = &map.face_coordinates[face.id];
    auto& coordinates = *entry;
    if (!complete(coordinates, face)) coordinates = own_or_default(face);
  }
  return entries;
}

template <class Coordinates>
void apply_entries_to_faces(const FaceEntries<Coordinates>& entries, Mesh& mesh) {
  for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
    entries.prefetch_entry(f + 2 * kAhead);
    entries.prefetch_coordinates(f + kAhead);
    Face& face = mesh.faces[f];
    const std::vector<Vector2>* entry = entries.entry(f);
    if (entry && complete(*entry, face)) {
      face.uvs = *entry;
    } else if (!complete(face.uvs, face)) {
      face.uvs = map_default_uv_layout(face.vertex_ids.size());
    }
  }
}

// A map for a workspace without one, and an active id that names a map.
void settle_active_map(UvWorkspace& workspace, const Mesh& mesh) {
  if (workspace.maps.empty()) workspace.maps.push_back(new_map(mesh));
  bool active_found = false;
  if (workspace.active_map_id) {
    for (const UvMap& map : workspace.maps) active_found = active_found || map.id == *workspace.active_map_id;
  }
  if (!active_found) workspace.active_map_id = workspace.maps.front().id;
}

// The sync of a workspace; the active map's entries when `keep_active`.
std::optional<FaceEntries<std::vector<Vector2>>> sync_workspace_entries(UvWorkspace& workspace, const Mesh& mesh,
                                                                        bool keep_active) {
  settle_active_map(workspace, mesh);
  std::optional<FaceEntries<std::vector<Vector2>>> active;
  for (UvMap& map : workspace.maps) {
    auto entries = sync_map_entries(map, mesh);
    if (keep_active && !active && map.id == *workspace.active_map_id) active = std::move(entries);
  }
  return active;
}

}  // namespace

void sync_uv_map(UvMap& map, const Mesh& mesh) { sync_map_entries(map, mesh); }

bool uv_workspace_in_sync(const UvWorkspace& workspace, const Mesh& mesh) {
  if (workspace.maps.empty() || !workspace.active_map_id) return false;
  const UvMap* active = nullptr;
  for (const UvMap& map : workspace.maps) {
    if (map.id == *workspace.active_map_id) {
      active = &map;
      break;
    }
  }
  if (active == nullptr) return false;
  const std::size_t faces = mesh.faces.size();
  std::optional<detail::IdIndexTable> vertex_ids;
  for (const UvMap& map : workspace.maps) {
    // As many entries as faces, the faces' ids distinct and each face with
    // an entry: then every entry is a face's.
    if (map.face_coordinates.size() != faces) return false;
    const auto entries = face_entries(map, mesh, false);
    if (entries.entry_of_number.size() != faces) return false;
    const bool into_faces = &map == active;
    for (std::size_t f = 0; f < faces; ++f) {
      entries.prefetch_entry(f + 2 * kAhead);
      entries.prefetch_coordinates(f + kAhead);
      if (into_faces && entries.big() && f + kAhead < faces && !mesh.faces[f + kAhead].uvs.empty()) {
        prefetch_for_read(mesh.faces[f + kAhead].uvs.data());
      }
      const Face& face = mesh.faces[f];
      const std::vector<Vector2>* entry = entries.entry(f);
      if (entry == nullptr || !complete(*entry, face)) return false;
      if (into_faces && face.uvs != *entry) return false;
    }
    if (map.seam_edges.empty()) continue;
    if (!vertex_ids) {
      vertex_ids.emplace(mesh.vertices.size() + 1);
      for (const Vertex& vertex : mesh.vertices) vertex_ids->assign(vertex.id, 0);
    }
    for (const UvEdgeKey& seam : map.seam_edges) {
      if (vertex_ids->find(seam.first_vertex_id) == detail::kNoIndex ||
          vertex_ids->find(seam.second_vertex_id) == detail::kNoIndex) {
        return false;
      }
    }
  }
  return true;
}

void sync_uv_workspace(UvWorkspace& workspace, const Mesh& mesh) { sync_workspace_entries(workspace, mesh, false); }

void sync_uv_workspace_and_faces(UvWorkspace& workspace, Mesh& mesh) {
  const auto active = sync_workspace_entries(workspace, mesh, true);
  if (active) apply_entries_to_faces(*active, mesh);
}

const UvMap* active_uv_map(const UvWorkspace& workspace) {
  if (workspace.active_map_id) {
    for (const UvMap& map : workspace.maps) {
      if (map.id == *workspace.active_map_id) return &map;
    }
  }
  return workspace.maps.empty() ? nullptr : &workspace.maps.front();
}

UvMap* active_uv_map(UvWorkspace& workspace) {
  return const_cast<UvMap*>(active_uv_map(static_cast<const UvWorkspace&>(workspace)));
}

std::vector<Vector2> face_uv_coordinates(const UvMap& map, const Face& face) {
  if (const auto it = map.face_coordinates.find(face.id);
      it != map.face_coordinates.end() && complete(it->second, face)) {
    return it->second;
  }
  return own_or_default(face);
}

std::vector<Vector2> face_corner_uvs(const Face& face) {
  if (complete(face.uvs, face)) return face.uvs;
  return polygon_uv_layout(face.vertex_ids.size());
}

void apply_active_uv_map_to_faces(const UvWorkspace& workspace, Mesh& mesh) {
  const UvMap* map = active_uv_map(workspace);
  if (!map) return;
  apply_entries_to_faces(face_entries(*map, mesh, false), mesh);
}

// The sync, except that the active map, whose every entry is then set from
// its face, is built from the faces alone (the sync's entries would all be
// overwritten).
void reset_active_map_face_uvs(UvWorkspace& workspace, const Mesh& mesh) {
  settle_active_map(workspace, mesh);
  const UvMap* active = active_uv_map(workspace);
  for (UvMap& map : workspace.maps) {
    if (&map == active) {
      set_face_coordinates(map.face_coordinates, mesh);
      drop_stale_seams(map, mesh);
    } else {
      sync_map_entries(map, mesh);
    }
  }
}

UvWorkspace reset_active_map_face_uvs_of_copy(const UvWorkspace& workspace, const Mesh& mesh) {
  const UvMap* active = active_uv_map(workspace);
  UvWorkspace copy;
  copy.maps.reserve(workspace.maps.size());
  for (const UvMap& map : workspace.maps) {
    if (&map != active) {
      copy.maps.push_back(map);
      continue;
    }
    UvMap& rebuilt = copy.maps.emplace_back();
    rebuilt.id = map.id;
    rebuilt.name = map.name;
    rebuilt.seam_edges = map.seam_edges;
  }
  copy.active_map_id = workspace.active_map_id;
  copy.material_atlas = workspace.material_atlas;
  reset_active_map_face_uvs(copy, mesh);
  return copy;
}

UvWorkspace remap_uv_workspace(const UvWorkspace& source, const Mesh& source_mesh, const Mesh& copy_mesh,
                               const IdSet* source_faces) {
  std::vector<const Face*> sources;
  for (const Face& face : source_mesh.faces) {
    if (!source_faces || source_faces->contains(face.id)) sources.push_back(&face);
  }
  const std::size_t pairs = std::min(sources.size(), copy_mesh.faces.size());

  std::map<Uuid, Uuid> vertex_map;
  for (std::size_t i = 0; i < pairs; ++i) {
    const auto& from = sources[i]->vertex_ids;
    const auto& to = copy_mesh.faces[i].vertex_ids;
    for (std::size_t k = 0; k < std::min(from.size(), to.size()); ++k) vertex_map[from[k]] = to[k];
  }

  UvWorkspace result;
  result.maps.reserve(source.maps.size());
  for (const UvMap& map : source.maps) {
    UvMap copy;
    copy.id = map.id;
    copy.name = map.name;
    for (std::size_t i = 0; i < pairs; ++i) {
      copy.face_coordinates[copy_mesh.faces[i].id] = face_uv_coordinates(map, *sources[i]);
    }
    for (const UvEdgeKey& key : map.seam_edges) {
      if (auto remapped = remap_seam_edge_key(vertex_map, key)) copy.seam_edges.insert(*remapped);
    }
    result.maps.push_back(std::move(copy));
  }
  result.active_map_id = source.active_map_id;
  result.material_atlas = source.material_atlas;
  sync_uv_workspace(result, copy_mesh);
  return result;
}

namespace {

// The z product first, then the y term, then the x term, each fused.

Vector3 normalise_or_zero(Vector3 v) {
  const float length = std::sqrt(dot(v, v));
  if (!(length > kFloatEpsilon)) return {};
  return v / length;
}

}  // namespace

std::optional<PolygonFrame> compute_polygon_frame(std::span<const Vector3> corners) {
  if (corners.size() < 3) return std::nullopt;
  for (const Vector3& c : corners) {
    if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z)) return std::nullopt;
  }
  Vector3 sum{};
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const Vector3 p = corners[i];
    const Vector3 q = corners[(i + 1) % corners.size()];
    sum.x += (p.y - q.y) * (p.z + q.z);
    sum.y += (p.z - q.z) * (p.x + q.x);
    sum.z += (p.x - q.x) * (p.y + q.y);
  }
  const float length_squared = dot(sum, sum);
  const Vector3 n = length_squared <= 1e-8f ? Vector3{0, 1, 0} : sum / std::sqrt(length_squared);

  const Vector3 t = normalise_or_zero(world_axis_most_in_plane(n));

  PolygonFrame frame;
  frame.u_axis = normalise_or_zero(cross(t, n));
  frame.v_axis = t;
  float min_s = INFINITY, max_s = -INFINITY, min_r = INFINITY, max_r = -INFINITY;
  for (const Vector3& c : corners) {
    const float s = fused_dot(c, frame.u_axis);
    const float r = fused_dot(c, frame.v_axis);
    min_s = std::min(min_s, s);
    max_s = std::max(max_s, s);
    min_r = std::min(min_r, r);
    max_r = std::max(max_r, r);
  }
  frame.origin = {min_s, min_r};
  frame.extent = {std::max(max_s - min_s, 1e-4f), std::max(max_r - min_r, 1e-4f)};
  return frame;
}

UvEdgeKey make_uv_edge_key(const Uuid& a, const Uuid& b) { return b < a ? UvEdgeKey{b, a} : UvEdgeKey{a, b}; }

void insert_seam_edge(UvMap& map, const UvEdgeKey& key) { map.seam_edges.insert(key); }

std::optional<UvEdgeKey> remap_seam_edge_key(const std::map<Uuid, Uuid>& vertex_map, const UvEdgeKey& key) {
  const auto first = vertex_map.find(key.first_vertex_id);
  const auto second = vertex_map.find(key.second_vertex_id);
  if (first == vertex_map.end() || second == vertex_map.end()) return std::nullopt;
  return make_uv_edge_key(first->second, second->second);
}

std::vector<Uuid> collect_object_ids_in_set(std::span<const SceneObject> objects, const IdSet& ids) {
  std::vector<Uuid> out;
  for (const SceneObject& object : objects) {
    if (ids.contains(object.id)) out.push_back(object.id);
  }
  return out;
}

std::vector<Uuid> collect_face_ids_in_set(std::span<const Face> faces, const IdSet& ids) {
  std::vector<Uuid> out;
  for (const Face& face : faces) {
    if (ids.contains(face.id)) out.push_back(face.id);
  }
  return out;
}

}  // namespace rulka
