#include "rulka/core/modeling/inset_faces.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "mesh/edge_sync.hpp"
#include "mesh/face_flags.hpp"
#include "mesh/index_tables.hpp"
#include "mesh/work_steps.hpp"
#include "modeling/inset_corners.hpp"
#include "modeling/region_inset_flat.hpp"
#include "modeling/selected_faces.hpp"
#include "rulka/base/id_set_insert.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/geometry/polygon_normal.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/face_constructors.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/mesh/vertex_lookup.hpp"
#include "rulka/core/mesh/winding.hpp"
#include "rulka/core/modeling/polygon_inset.hpp"
#include "rulka/core/modeling/region_inset.hpp"
#include "rulka/core/topology/regions.hpp"

namespace rulka {
namespace {

bool faces_along(Vector3 reference, std::span<const Vector3> corners) {
  const auto normal = polygon_unit_normal(corners);
  return normal && dot(*normal, reference) > 0;
}

// Whether insetting a polygon with the given moved corners keeps every new
// face sound: every corner moved (a corner left in place gives its ring quads
// a zero-length side), the inner polygon and each ring quad face the way the
// outer polygon does, and no side of the inner polygon runs backwards (which
// is how an over-deep inset crosses itself).
bool inset_keeps_faces_sound(std::span<const Vector3> outer, Vector3 reference, std::span<const Vector3> inner) {
  if (!faces_along(reference, inner)) return false;
  const std::size_t n = outer.size();
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = (i + 1) % n;
    const Vector3 spoke = inner[i] - outer[i];
    if (!(dot(spoke, spoke) > 1e-8f)) return false;
    if (!(dot(inner[j] - inner[i], outer[j] - outer[i]) > 0)) return false;
    const Vector3 quad[4] = {outer[i], outer[j], inner[j], inner[i]};
    if (!faces_along(reference, quad)) return false;
  }
  return true;
}

constexpr std::size_t kAheadVertices = 8;
constexpr std::size_t kAheadFaces = 2;

// Face f's corners as vertex positions: slots[start[f] .. start[f + 1]).
struct CornerSlots {
  std::vector<std::uint32_t> start;
  std::vector<std::uint32_t> slots;
  bool resolved = true;  // every corner names a vertex
};

std::vector<std::array<std::uint32_t, 2>> old_edge_ends(const Mesh& mesh, std::span<const std::uint32_t> corner_global,
                                                        std::span<const std::uint32_t> corner_start);

// The per-face inset's edges, the same as sync_mesh_edges_from(out,
// mesh.edges), from the output's corners numbered by vertex position instead
// of hashed again: `out` holds the faces not inset (state[f] != inset) in
// order, then per inset face k its inner face over the new vertices of
// inner_start[k] .. and its ring quads. `input` holds the source's corners,
// every one resolved, and `index` maps each id of its vertices, all
// distinct, to its position. False, with the edges untouched, when a new
// vertex's id is taken.
bool sync_inset_edges_numbered(const Mesh& mesh, const CornerSlots& input, std::span<const std::uint8_t> state,
                               std::uint8_t inset, std::span<const std::size_t> inset_faces,
                               std::span<const std::size_t> inner_start, detail::IdIndexTable& index, Mesh& out) {
  const std::size_t old_count = mesh.vertices.size();
  const bool ahead = old_count > std::size_t{1} << 12;
  index.reserve(out.vertices.size() + 1);
  for (std::size_t i = old_count; i < out.vertices.size(); ++i) {
    if (ahead && i + kAheadVertices < out.vertices.size()) index.prefetch(out.vertices[i + kAheadVertices].id);
    if (index.assign(out.vertices[i].id, static_cast<std::uint32_t>(i)) != detail::kNoIndex) return false;
  }
  std::vector<std::uint32_t> first;
  first.reserve(out.faces.size() + 1);
  first.push_back(0);
  std::vector<std::uint32_t> corners;
  corners.reserve(input.slots.size() + 4 * (out.faces.size() - (input.start.size() - 1)));
  for (std::size_t f = 0; f + 1 < input.start.size(); ++f) {
    if (state[f] == inset) continue;
    corners.insert(corners.end(), input.slots.begin() + input.start[f], input.slots.begin() + input.start[f + 1]);
    first.push_back(static_cast<std::uint32_t>(corners.size()));
  }
  for (std::size_t k = 0; k < inset_faces.size(); ++k) {
    const auto inner = static_cast<std::uint32_t>(old_count + inner_start[k]);
    const auto n = static_cast<std::uint32_t>(inner_start[k + 1] - inner_start[k]);
    for (std::uint32_t c = 0; c < n; ++c) corners.push_back(inner + c);
    first.push_back(static_cast<std::uint32_t>(corners.size()));
    const std::uint32_t* outer = input.slots.data() + input.start[inset_faces[k]];
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint32_t j = i + 1 == n ? 0 : i + 1;
      corners.insert(corners.end(), {outer[i], outer[j], inner + j, inner + i});
      first.push_back(static_cast<std::uint32_t>(corners.size()));
    }
  }
  // Edges listed along the sides in face order are matched by walking;
  // the others are looked up by id.
  std::vector<std::array<std::uint32_t, 2>> old_ends = old_edge_ends(mesh, input.slots, input.start);
  for (std::size_t e = 0; e < mesh.edges.size(); ++e) {
    const std::vector<Uuid>& ends = mesh.edges[e].vertex_ids;
    if (old_ends[e][0] == detail::kNoIndex && ends.size() == 2) {
      old_ends[e] = {index.find(ends[0]), index.find(ends[1])};
    }
  }
  sync_mesh_edges_numbered(out, first, corners, mesh.edges, old_ends);
  return true;
}

std::optional<MeshEditResult> inset_each_face(const Mesh& mesh, const IdSet& face_ids, float amount) {
  // Vertex id -> list position, the later of two vertices with one id
  // winning (as in a position map built over the list).
  detail::IdIndexTable vertex_index(mesh.vertices.size() + 1);
  // On a large mesh nearly every probe misses the cache: slots are fetched a
  // few vertices, or two faces' corners, ahead.
  const bool ahead = mesh.vertices.size() > std::size_t{1} << 12;
  bool repeated = false;
  for (std::uint32_t i = 0; i < mesh.vertices.size(); ++i) {
    if (ahead && i + kAheadVertices < mesh.vertices.size()) vertex_index.prefetch(mesh.vertices[i + kAheadVertices].id);
    if (vertex_index.assign(mesh.vertices[i].id, i) != detail::kNoIndex) repeated = true;
  }
  // First the geometry: which faces are inset and their inner corners
  // (inner_points[inner_start[k] ..] for the k-th one, face inset_face_indices[k]).
  // The records are made afterwards straight into the output, so no face is
  // built into a scratch list and moved again.
  enum : std::uint8_t { kKept, kSkipped, kInset };
  std::vector<std::uint8_t> state(mesh.faces.size(), kKept);
  std::vector<std::size_t> inset_face_indices;
  std::vector<std::size_t> inner_start{0};
  std::vector<Vector3> inner_points;
  std::vector<Vector3> corners;
  std::size_t skipped = 0;
  const std::vector<std::uint8_t> listed = detail::faces_in_set_flags(mesh.faces, face_ids);
  // Every face's corners as vertex positions (kNoIndex for an id no vertex
  // has), for the geometry here and the edges at the end.
  CornerSlots input;
  input.start.reserve(mesh.faces.size() + 1);
  input.start.push_back(0);
  input.slots.reserve(4 * mesh.faces.size());
  for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
    detail::outer_step(f, mesh.faces.size(), 0.0f, 0.4f);
    if (ahead && f + kAheadFaces < mesh.faces.size()) {
      for (const Uuid& id : mesh.faces[f + kAheadFaces].vertex_ids) vertex_index.prefetch(id);
    }
    const Face& face = mesh.faces[f];
    bool resolved = true;
    for (const Uuid& id : face.vertex_ids) {
      const std::uint32_t v = vertex_index.find(id);
      resolved = resolved && v != detail::kNoIndex;
      input.slots.push_back(v);
    }
    input.start.push_back(static_cast<std::uint32_t>(input.slots.size()));
    input.resolved = input.resolved && resolved;
    if (!listed[f]) continue;
    state[f] = kSkipped;
    ++skipped;
    if (!resolved || face.vertex_ids.size() < 3) continue;
    corners.clear();
    for (std::uint32_t c = input.start[f]; c < input.start[f + 1]; ++c) {
      corners.push_back(mesh.vertices[input.slots[c]].position);
    }
    // Without a normal the corners would stay put, which is never sound.
    const auto normal = polygon_unit_normal(corners);
    if (!normal) continue;
    const auto limit = modeling_detail::polygon_inset_limit_along(corners, *normal);
    const float distance = limit ? std::clamp(amount, 0.0f, *limit) : amount;
    const std::size_t start = inner_points.size();
    modeling_detail::append_inset_polygon_corners_along(corners, *normal, distance, 0, inner_points);
    if (!inset_keeps_faces_sound(corners, *normal, std::span<const Vector3>(inner_points).subspan(start))) {
      inner_points.resize(start);
      continue;
    }
    state[f] = kInset;
    --skipped;
    inset_face_indices.push_back(f);
    inner_start.push_back(inner_points.size());
  }
  if (inset_face_indices.empty()) return std::nullopt;

  // A face goes away when its id is that of an inset face; a skipped face
  // can only share one where ids repeat.
  IdSet removed;
  if (skipped > 0) {
    for (const std::size_t f : inset_face_indices) removed.insert(mesh.faces[f].id);
  }
  std::size_t kept = 0;
  for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
    if (state[f] == kSkipped && removed.contains(mesh.faces[f].id)) state[f] = kInset;
    if (state[f] != kInset) ++kept;
  }

  MeshEditResult result;
  std::vector<Uuid> inner_face_ids;
  inner_face_ids.reserve(inset_face_indices.size());
  Mesh& out = result.mesh;
  out.id = mesh.id;
  out.vertices.reserve(mesh.vertices.size() + inner_points.size());
  out.vertices = mesh.vertices;
  out.faces.reserve(kept + inset_face_indices.size() + inner_points.size());
  for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
    if (state[f] != kInset) out.faces.push_back(mesh.faces[f]);
  }
  std::vector<Uuid> inner_ids;
  for (std::size_t k = 0; k < inset_face_indices.size(); ++k) {
    detail::outer_step(k, inset_face_indices.size(), 0.4f, 0.8f);
    const Face& face = mesh.faces[inset_face_indices[k]];
    inner_ids.clear();
    for (std::size_t c = inner_start[k]; c < inner_start[k + 1]; ++c) {
      out.vertices.push_back({new_uuid(), inner_points[c]});
      inner_ids.push_back(out.vertices.back().id);
    }
    // The inner face takes over the face's appearance; the face goes away.
    out.faces.push_back(Face{new_uuid(), inner_ids, face.material_id, face.uvs, face.paint_grid});
    inner_face_ids.push_back(out.faces.back().id);
    const std::size_t n = face.vertex_ids.size();
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t j = (i + 1) % n;
      out.faces.push_back(new_face({face.vertex_ids[i], face.vertex_ids[j], inner_ids[j], inner_ids[i]}));
      out.faces.back().material_id = face.material_id;
    }
  }
  insert_ids(result.element_ids, inner_face_ids);
  detail::stage_step(0.8f);
  if (repeated || !input.resolved ||
      !sync_inset_edges_numbered(mesh, input, state, kInset, inset_face_indices, inner_start, vertex_index, out)) {
    sync_mesh_edges_from(out, mesh.edges);
  }
  return result;
}

// Where the old edges' ends are in the vertex list (the ids unique, every
// corner resolved: face f's corners are at corner_global[corner_start[f] ..
// corner_start[f + 1])), as far as the edges follow the sides in face order
// the way a regeneration lists them: each is checked against the next side,
// so that edges listed otherwise are left to the look-up by id (a first end
// of kNoIndex).
std::vector<std::array<std::uint32_t, 2>> old_edge_ends(const Mesh& mesh, std::span<const std::uint32_t> corner_global,
                                                        std::span<const std::uint32_t> corner_start) {
  std::vector<std::array<std::uint32_t, 2>> ends(mesh.edges.size(), {detail::kNoIndex, detail::kNoIndex});
  std::size_t e = 0;
  for (std::size_t f = 0; f + 1 < corner_start.size() && e < ends.size(); ++f) {
    const std::uint32_t begin = corner_start[f], end = corner_start[f + 1];
    for (std::uint32_t c = begin; c < end && e < ends.size(); ++c) {
      const std::uint32_t a = corner_global[c];
      const std::uint32_t b = corner_global[c + 1 == end ? begin : c + 1];
      const std::vector<Uuid>& old = mesh.edges[e].vertex_ids;
      if (old.size() == 2 && old[0] == mesh.vertices[a].id && old[1] == mesh.vertices[b].id) ends[e++] = {a, b};
    }
  }
  return ends;
}

// Notation of the region inset's stages: a slot is a vertex's position in a
// vertex list (kNoIndex where a corner names no vertex). The input's faces
// and the output's are numbered alike (CornerTable): the input's through the
// input's list, the output's through the output's, in which the new
// vertices follow the old ones. `selected` lists the selected faces; the
// regions are lists of positions in it.

// Face f's corners as slots: corners[start[f] .. start[f + 1]).
struct CornerTable {
  std::vector<std::uint32_t> start;
  std::vector<std::uint32_t> corners;

  std::span<const std::uint32_t> of(std::size_t f) const {
    return std::span<const std::uint32_t>(corners.data() + start[f], start[f + 1] - start[f]);
  }
  void end_face() { start.push_back(static_cast<std::uint32_t>(corners.size())); }
};

std::size_t index_of(const Mesh& mesh, const Face* face) { return static_cast<std::size_t>(face - mesh.faces.data()); }

// The vertex index's slots land at random: each is fetched a few vertices
// ahead.
constexpr std::size_t kVerticesAhead = 8;

// Vertex id -> slot into `vertex_index` (the later of two vertices with one
// id winning, as in a position map built over the list); gives whether an
// id repeats.
bool index_vertices(const Mesh& mesh, detail::VertexIndex& vertex_index) {
  bool repeated = false;
  for (std::uint32_t i = 0; i < mesh.vertices.size(); ++i) {
    if (i + kVerticesAhead < mesh.vertices.size()) vertex_index.prefetch(mesh.vertices[i + kVerticesAhead].id);
    if (vertex_index.assign(mesh.vertices[i].id, i) != detail::kNoIndex) repeated = true;
  }
  return repeated;
}

// Every corner's slot, looked up once: the regions are grouped and numbered
// on these, and the output's corners are these and the new vertices' slots,
// which the repair takes as they are. A corner naming no vertex or a face of
// fewer than 3 corners sets `damaged`.
CornerTable number_corners(const Mesh& mesh, const detail::VertexIndex& vertex_index, bool& damaged) {
  CornerTable input;
  input.start.reserve(mesh.faces.size() + 1);
  {
    std::size_t corners = 0;
    for (const Face& face : mesh.faces) corners += face.vertex_ids.size();
    input.corners.reserve(corners);
  }
  input.start.push_back(0);
  constexpr std::size_t kFacesAhead = 4;
  for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
    detail::outer_step(f, mesh.faces.size(), 0.0f, 0.3f);
    if (f + kFacesAhead < mesh.faces.size()) {
      for (const Uuid& id : mesh.faces[f + kFacesAhead].vertex_ids) vertex_index.prefetch(id);
    }
    const Face& face = mesh.faces[f];
    if (face.vertex_ids.size() < 3) damaged = true;
    for (const Uuid& id : face.vertex_ids) {
      const std::uint32_t i = vertex_index.find(id);
      if (i == detail::kNoIndex) damaged = true;
      input.corners.push_back(i);
    }
    input.end_face();
  }
  return input;
}

// The output begun: the mesh without the selected faces (copied once, never
// copied and then erased) with its faces' corners in `output`, and room for
// the new vertices and faces, which are built in place.
void begin_output(const Mesh& mesh, std::span<const Face* const> selected, const CornerTable& input,
                  MeshEditResult& result, CornerTable& output) {
  Mesh& out = result.mesh;
  out.id = mesh.id;
  const std::size_t estimate = selected.size() + selected.size() / 4 + 4;
  out.vertices.reserve(mesh.vertices.size() + estimate);
  out.vertices = mesh.vertices;
  output.start.reserve(mesh.faces.size() + estimate + 1);
  output.corners.reserve(input.corners.size() + 4 * estimate);
  output.start.push_back(0);
  std::vector<bool> selected_at(mesh.faces.size(), false);
  for (const Face* face : selected) selected_at[index_of(mesh, face)] = true;
  out.faces.reserve(mesh.faces.size() - selected.size() + estimate);
  for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
    if (selected_at[f]) continue;
    out.faces.push_back(mesh.faces[f]);
    const auto corners = input.of(f);
    output.corners.insert(output.corners.end(), corners.begin(), corners.end());
    output.end_face();
  }
  result.element_ids.reserve(selected.size());
}

// The regions: region r's faces are selected[by_region[start[r]]] up to
// start[r + 1], each region in list order, regions in the order of their
// first face.
struct RegionList {
  std::uint32_t count = 0;
  std::vector<std::uint32_t> start;
  std::vector<std::uint32_t> by_region;
};

// A corner without a vertex makes the edit fail in its region; until then
// the grouping goes by ids.
RegionList group_regions(const Mesh& mesh, std::span<const Face* const> selected, const CornerTable& input) {
  std::vector<std::uint32_t> selected_corners;
  bool all_found = true;
  for (const Face* face : selected) {
    const auto corners = input.of(index_of(mesh, face));
    for (const std::uint32_t i : corners) all_found = all_found && i != detail::kNoIndex;
    selected_corners.insert(selected_corners.end(), corners.begin(), corners.end());
  }
  RegionList regions;
  const std::vector<std::uint32_t> region_of = all_found
                                                   ? number_face_regions(selected, selected_corners, regions.count)
                                                   : number_face_regions(selected, regions.count);
  regions.start.assign(regions.count + 1, 0);
  for (const std::uint32_t r : region_of) ++regions.start[r + 1];
  for (std::uint32_t r = 0; r < regions.count; ++r) regions.start[r + 1] += regions.start[r];
  regions.by_region.resize(selected.size());
  std::vector<std::uint32_t> fill(regions.start.begin(), regions.start.end() - 1);
  for (std::uint32_t s = 0; s < selected.size(); ++s) regions.by_region[fill[region_of[s]]++] = s;
  return regions;
}

// What the region loop keeps from region to region: number_of[i] is the
// region's number for input vertex i (kNoIndex outside it; only the numbered
// entries are reset after each region), numbered_vertices the input
// vertices in number order, members the region's faces, corners one inner
// face's.
struct RegionScratch {
  explicit RegionScratch(std::size_t vertices) : number_of(vertices, detail::kNoIndex) {}
  std::vector<std::uint32_t> number_of;
  std::vector<std::uint32_t> numbered_vertices;
  modeling_detail::NumberedRegion region;
  std::vector<const Face*> members;
  std::vector<Uuid> corners;
};

// Region r numbered into `scratch`: its vertices in the order its corners
// first name them. False where a face has fewer than 3 corners or a corner
// names no vertex, which fails the edit.
bool number_region(const Mesh& mesh, std::span<const Face* const> selected, const RegionList& regions, std::uint32_t r,
                   const CornerTable& input, RegionScratch& scratch) {
  modeling_detail::NumberedRegion& region = scratch.region;
  region.clear();
  scratch.numbered_vertices.clear();
  scratch.members.clear();
  // Steps count faces over all regions: one region may be the whole mesh.
  for (std::uint32_t k = regions.start[r]; k < regions.start[r + 1]; ++k) {
    detail::outer_step(k, selected.size(), 0.3f, 0.8f);
    const Face* face = selected[regions.by_region[k]];
    scratch.members.push_back(face);
    if (face->vertex_ids.size() < 3) return false;
    region.face_start.push_back(static_cast<std::uint32_t>(region.corner_vertex.size()));
    for (const std::uint32_t i : input.of(index_of(mesh, face))) {
      if (i == detail::kNoIndex) return false;
      if (scratch.number_of[i] == detail::kNoIndex) {
        scratch.number_of[i] = static_cast<std::uint32_t>(region.vertex_ids.size());
        scratch.numbered_vertices.push_back(i);
        region.vertex_ids.push_back(mesh.vertices[i].id);
        region.points.push_back(mesh.vertices[i].position);
      }
      region.corner_vertex.push_back(scratch.number_of[i]);
    }
  }
  region.face_start.push_back(static_cast<std::uint32_t>(region.corner_vertex.size()));
  return true;
}

// The region's inset into the output: the new vertices in the order the
// region's corners first appear (their numbering order), each face's inner
// copy over the moved corners (its id into result.element_ids), then the
// ring of quads along the boundary.
void add_region_faces(const modeling_detail::NumberedRegionInset& inset, RegionScratch& scratch, MeshEditResult& result,
                      CornerTable& output) {
  Mesh& out = result.mesh;
  const modeling_detail::NumberedRegion& region = scratch.region;
  const auto first_moved = static_cast<std::uint32_t>(out.vertices.size());
  out.vertices.insert(out.vertices.end(), inset.moved.begin(), inset.moved.end());
  for (std::size_t f = 0; f < scratch.members.size(); ++f) {
    const Face* face = scratch.members[f];
    scratch.corners.clear();
    for (std::uint32_t c = region.face_start[f]; c < region.face_start[f + 1]; ++c) {
      scratch.corners.push_back(inset.moved[region.corner_vertex[c]].id);
      output.corners.push_back(first_moved + region.corner_vertex[c]);
    }
    output.end_face();
    Face inner{new_uuid(), scratch.corners, face->material_id, face_corner_uvs(*face), face->paint_grid};
    result.element_ids.insert(inner.id);
    out.faces.push_back(std::move(inner));
  }
  const std::vector<std::uint32_t>& numbered = scratch.numbered_vertices;
  for (std::size_t k = 0; k < inset.boundary_edges.size(); ++k) {
    const RegionBoundaryEdge& side = inset.boundary_edges[k];
    const auto [a, b] = inset.boundary_ends[k];
    Face ring = new_face({side.start_vertex_id, side.end_vertex_id, inset.moved[b].id, inset.moved[a].id});
    ring.material_id = side.material_id;
    out.faces.push_back(std::move(ring));
    output.corners.insert(output.corners.end(), {numbered[a], numbered[b], first_moved + b, first_moved + a});
    output.end_face();
  }
}

// The new vertices, out.vertices from `first` on, join the index unless
// `damaged` is set already; one whose id another vertex has sets it.
void index_new_vertices(const Mesh& out, std::size_t first, detail::VertexIndex& vertex_index, bool& damaged) {
  vertex_index.reserve(out.vertices.size() + 1);
  for (std::size_t i = first; i < out.vertices.size() && !damaged; ++i) {
    if (i + kVerticesAhead < out.vertices.size()) vertex_index.prefetch(out.vertices[i + kVerticesAhead].id);
    if (vertex_index.assign(out.vertices[i].id, static_cast<std::uint32_t>(i)) != detail::kNoIndex) damaged = true;
  }
}

std::optional<MeshEditResult> inset_regions(const Mesh& mesh, const IdSet& face_ids, float amount) {
  const std::vector<const Face*> selected = modeling_detail::faces_in_set(mesh.faces, face_ids);
  if (selected.empty()) return std::nullopt;
  // Vertex id -> list position through the edit and the repair. A repeated
  // id, a corner naming no vertex or a face of fewer than 3 corners anywhere
  // fails the final validity check: such a mesh takes the paths of the ids,
  // which fail where (and after drawing the ids) they always did. Sized for
  // the new vertices too (about one per selected face on a large region; a
  // few more only move the table at the end, as it did before).
  detail::VertexIndex vertex_index(mesh.vertices.size() + selected.size() + 1);
  bool damaged = index_vertices(mesh, vertex_index);
  const CornerTable input = number_corners(mesh, vertex_index, damaged);

  MeshEditResult result;
  CornerTable output;
  begin_output(mesh, selected, input, result, output);
  const RegionList regions = group_regions(mesh, selected, input);
  RegionScratch scratch(mesh.vertices.size());
  for (std::uint32_t r = 0; r < regions.count; ++r) {
    if (!number_region(mesh, selected, regions, r, input, scratch)) return std::nullopt;
    auto inset = modeling_detail::inset_numbered_region(scratch.members, scratch.region, amount);
    if (!inset) return std::nullopt;
    add_region_faces(*inset, scratch, result, output);
    for (const std::uint32_t i : scratch.numbered_vertices) scratch.number_of[i] = detail::kNoIndex;
  }
  if (result.element_ids.empty()) return std::nullopt;
  index_new_vertices(result.mesh, mesh.vertices.size(), vertex_index, damaged);
  // Edges, the winding repair and the validity check from one numbering of
  // the sides (the corners numbered above, when every one names a vertex);
  // the repair's list of turned faces is not wanted (on an open bumpy sheet
  // the whole mesh may turn).
  detail::stage_step(0.8f);
  bool valid = false;
  if (damaged) {
    sync_edges_and_orient_winding(result.mesh, mesh.edges, &valid);
  } else {
    sync_edges_and_orient_numbered_winding(result.mesh, mesh.edges, output.start, output.corners, vertex_index, valid,
                                           old_edge_ends(mesh, input.corners, input.start));
  }
  if (!valid) return std::nullopt;
  return result;
}

}  // namespace

std::optional<MeshEditResult> inset_faces(const Mesh& mesh, const IdSet& face_ids, float amount, bool region) {
  if (!std::isfinite(amount) || !(amount > 0) || face_ids.empty()) return std::nullopt;
  if (region && face_ids.size() >= 2) return inset_regions(mesh, face_ids, amount);
  return inset_each_face(mesh, face_ids, amount);
}

}  // namespace rulka
