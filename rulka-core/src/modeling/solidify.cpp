#include "rulka/core/modeling/solidify.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

#include "mesh/edge_sync.hpp"
#include "mesh/index_tables.hpp"
#include "mesh/pair_numbering.hpp"
#include "mesh/work_steps.hpp"
#include "rulka/base/id_set_insert.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/geometry/polygon_normal.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/face_constructors.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/mesh/winding.hpp"

namespace rulka {

namespace {

using detail::IdIndexTable;
using detail::kNoIndex;

// Notation: a vertex is a dense number per distinct id (the vertex list's
// ids first, then ids that only faces name, which have no position); a side
// is a dense number per unordered pair of vertices that some face walks,
// numbered in order of first appearance (face order, then corner order).
// Face f's corners are corners[offsets[f] .. offsets[f + 1]) and its side i
// (corner i to corner i + 1) is sides[offsets[f] + i]. The preview runs
// every frame, so everything is flat arrays filled in one pass each.
struct Indexed {
  Indexed(std::size_t vertex_count) : ids(vertex_count + 16) {}

  std::vector<std::uint32_t> vertex_of_slot;  // per vertex number: index in the vertex list, or kNoIndex
  std::vector<std::uint32_t> slot_of_vertex;  // per vertex list entry: the number of its id
  std::vector<std::uint32_t> offsets{0};
  std::vector<std::uint32_t> corners;
  std::vector<std::uint32_t> sides;
  std::vector<std::uint32_t> side_uses;  // face sides per side, over faces of two or more corners
  std::uint32_t side_count = 0;
  bool unique_ids = true;  // no id twice in the vertex list
  // The edge list is exactly one edge per side, in side order: what edge
  // regeneration of the input leaves.
  bool edges_are_sides = true;
  IdIndexTable ids;
  IdMap<std::uint32_t> unknown;       // ids only faces name
  detail::PairNumbering pairs{0, 0};  // vertex pair -> side
};

bool joins(const Edge& edge, const Uuid& a, const Uuid& b) {
  return edge.vertex_ids.size() == 2 &&
         ((edge.vertex_ids[0] == a && edge.vertex_ids[1] == b) || (edge.vertex_ids[0] == b && edge.vertex_ids[1] == a));
}

// Below this many vertices and faces the tables stay in the nearest caches,
// where fetching ahead only costs.
constexpr std::size_t kCachedElements = std::size_t{1} << 13;
constexpr std::size_t kIdsAhead = 8;
constexpr std::size_t kFacesAhead = 2;

Indexed index_mesh(const Mesh& mesh) {
  std::size_t corner_total = 0;
  for (const Face& face : mesh.faces) corner_total += face.vertex_ids.size();
  Indexed x(mesh.vertices.size());
  // The later of two vertices with one id holds its position.
  x.slot_of_vertex.resize(mesh.vertices.size());
  x.vertex_of_slot.reserve(mesh.vertices.size());
  // On a large mesh nearly every probe of the tables misses the cache, so
  // each loop fetches the slots it will probe a few steps ahead.
  const bool ahead = mesh.vertices.size() + mesh.faces.size() > kCachedElements;
  for (std::uint32_t i = 0; i < mesh.vertices.size(); ++i) {
    if (ahead && i + kIdsAhead < mesh.vertices.size()) x.ids.prefetch(mesh.vertices[i + kIdsAhead].id);
    const std::uint32_t before =
        x.ids.assign_if_absent(mesh.vertices[i].id, static_cast<std::uint32_t>(x.vertex_of_slot.size()));
    if (before == kNoIndex) {
      x.slot_of_vertex[i] = static_cast<std::uint32_t>(x.vertex_of_slot.size());
      x.vertex_of_slot.push_back(i);
    } else {
      x.vertex_of_slot[before] = i;
      x.slot_of_vertex[i] = before;
      x.unique_ids = false;
    }
  }
  x.offsets.reserve(mesh.faces.size() + 1);
  x.corners.reserve(corner_total);
  for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
    if (ahead && f + kFacesAhead < mesh.faces.size()) {
      for (const Uuid& id : mesh.faces[f + kFacesAhead].vertex_ids) x.ids.prefetch(id);
    }
    const Face& face = mesh.faces[f];
    for (const Uuid& id : face.vertex_ids) {
      std::uint32_t slot = x.ids.find(id);
      if (slot == kNoIndex) {
        // Only damaged input names ids no vertex carries.
        const auto [at, inserted] = x.unknown.try_emplace(id, static_cast<std::uint32_t>(x.vertex_of_slot.size()));
        if (inserted) x.vertex_of_slot.push_back(kNoIndex);
        slot = at->second;
      }
      x.corners.push_back(slot);
    }
    x.offsets.push_back(static_cast<std::uint32_t>(x.corners.size()));
  }
  x.sides.resize(corner_total, kNoIndex);
  x.side_uses.reserve(corner_total / 2 + 1);
  x.pairs = detail::PairNumbering(x.vertex_of_slot.size(), corner_total / 2 + 1);
  for (std::size_t f = 0; f + 1 < x.offsets.size(); ++f) {
    const std::uint32_t begin = x.offsets[f];
    const std::uint32_t n = x.offsets[f + 1] - begin;
    if (n < 2) continue;
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint32_t next = i + 1 == n ? 0 : i + 1;
      bool added = false;
      const std::uint32_t side = x.pairs.find_or_add(x.corners[begin + i], x.corners[begin + next], added);
      if (added) {
        if (x.edges_are_sides) {
          x.edges_are_sides = side < mesh.edges.size() &&
                              joins(mesh.edges[side], mesh.faces[f].vertex_ids[i], mesh.faces[f].vertex_ids[next]);
        }
        ++x.side_count;
        x.side_uses.push_back(0);
      }
      x.sides[begin + i] = side;
      ++x.side_uses[side];
    }
  }
  x.edges_are_sides = x.edges_are_sides && mesh.edges.size() == x.side_count;
  return x;
}

// The number of a vertex id, or kNoIndex for an id no face or vertex carries.
std::uint32_t slot_of_id(const Indexed& x, const Uuid& id) {
  const std::uint32_t slot = x.ids.find(id);
  if (slot != kNoIndex || x.unknown.empty()) return slot;
  const auto it = x.unknown.find(id);
  return it == x.unknown.end() ? kNoIndex : it->second;
}

// Per side, the input edge whose id and crease it keeps (kNoIndex: a fresh
// edge), chosen as edge regeneration chooses: of several edges over one pair
// the largest crease, the earliest on a tie, NaN never replacing nor replaced.
std::vector<std::uint32_t> kept_edge_of_side(const Mesh& mesh, const Indexed& x) {
  std::vector<std::uint32_t> kept(x.side_count, kNoIndex);
  if (x.edges_are_sides) {
    std::iota(kept.begin(), kept.end(), 0u);
    return kept;
  }
  for (std::uint32_t i = 0; i < mesh.edges.size(); ++i) {
    const Edge& edge = mesh.edges[i];
    if (edge.vertex_ids.size() != 2) continue;
    const std::uint32_t a = slot_of_id(x, edge.vertex_ids[0]);
    const std::uint32_t b = slot_of_id(x, edge.vertex_ids[1]);
    if (a == kNoIndex || b == kNoIndex) continue;
    const std::uint32_t side = x.pairs.find(a, b);
    if (side == kNoIndex) continue;
    if (kept[side] == kNoIndex || edge.crease > mesh.edges[kept[side]].crease) kept[side] = i;
  }
  return kept;
}

// Builds the result's edge list as regeneration from the input edges would,
// without hashing ids: every side of the result is a source side, the offset
// copy of one, or the pillar joining a vertex to its offset. Numbers: source
// side s is s, its offset copy side_count + s, the pillar of vertex v
// 2 * side_count + v. Edges are emitted in order of first appearance.
// An end of a result edge: its id and its position in the result's vertex
// list.
struct ShellEnd {
  const Uuid& id;
  std::uint32_t at;
};

class EdgeBuilder {
 public:
  // Each edge's ends as positions go to `ends`.
  EdgeBuilder(const Mesh& source, const Indexed& x, std::vector<Edge>& out,
              std::vector<std::array<std::uint32_t, 2>>& ends)
      : source_(source),
        side_count_(x.side_count),
        kept_(kept_edge_of_side(source, x)),
        emitted_(2 * std::size_t{x.side_count} + x.vertex_of_slot.size(), 0),
        out_(out),
        ends_(ends) {
    out_.reserve(2 * std::size_t{x.side_count} + x.vertex_of_slot.size());
    ends_.reserve(out_.capacity());
  }

  void source_side(std::uint32_t side, ShellEnd a, ShellEnd b) {
    if (emitted_[side]) return;
    emitted_[side] = 1;
    const std::uint32_t kept = kept_[side];
    if (kept == kNoIndex) {
      push(new_uuid(), a, b, 0.0f);
    } else {
      push(source_.edges[kept].id, a, b, source_.edges[kept].crease);
    }
  }
  void offset_side(std::uint32_t side, ShellEnd a, ShellEnd b) { fresh(side_count_ + std::size_t{side}, a, b); }
  void pillar(std::uint32_t vertex, ShellEnd a, ShellEnd b) { fresh(2 * std::size_t{side_count_} + vertex, a, b); }

 private:
  void fresh(std::size_t number, ShellEnd a, ShellEnd b) {
    if (emitted_[number]) return;
    emitted_[number] = 1;
    push(new_uuid(), a, b, 0.0f);
  }
  void push(const Uuid& id, ShellEnd a, ShellEnd b, float crease) {
    Edge& edge = out_.emplace_back();
    edge.id = id;
    edge.vertex_ids = {a.id, b.id};
    edge.crease = crease;
    ends_.push_back({a.at, b.at});
  }

  const Mesh& source_;
  std::uint32_t side_count_;
  std::vector<std::uint32_t> kept_;
  std::vector<std::uint8_t> emitted_;
  std::vector<Edge>& out_;
  std::vector<std::array<std::uint32_t, 2>>& ends_;
};

// Normal sums per vertex and side uses of the selected faces with a normal.
struct SolidNormals {
  std::vector<Vector3> sums;
  std::vector<std::uint8_t> has_sum;
  std::vector<std::uint32_t> selection_uses;
  bool any = false;
};

SolidNormals sum_solid_normals(const Mesh& mesh, const Indexed& x, const std::vector<std::uint8_t>& selected) {
  const std::size_t face_count = mesh.faces.size();
  const std::size_t slot_count = x.vertex_of_slot.size();
  SolidNormals normals{std::vector<Vector3>(slot_count), std::vector<std::uint8_t>(slot_count, 0),
                       std::vector<std::uint32_t>(x.side_count, 0), false};
  std::vector<Vector3> corner_positions;
  for (std::size_t f = 0; f < face_count; ++f) {
    detail::outer_step(f, face_count, 0.0f, 0.3f);
    if (!selected[f]) continue;
    corner_positions.clear();
    bool all = true;
    for (std::uint32_t c = x.offsets[f]; c < x.offsets[f + 1] && all; ++c) {
      const std::uint32_t v = x.vertex_of_slot[x.corners[c]];
      all = v != kNoIndex;
      if (all) corner_positions.push_back(mesh.vertices[v].position);
    }
    if (!all) continue;
    const auto normal = polygon_unit_normal(corner_positions);
    if (!normal) continue;
    for (std::uint32_t c = x.offsets[f]; c < x.offsets[f + 1]; ++c) {
      normals.sums[x.corners[c]] += *normal;
      normals.has_sum[x.corners[c]] = 1;
      if (x.sides[c] != kNoIndex) ++normals.selection_uses[x.sides[c]];
    }
    normals.any = true;
  }
  return normals;
}

struct OffsetVertices {
  std::vector<std::uint32_t> offset_of;  // vertex number -> index among new vertices
  std::vector<Vertex> vertices;
  // A fresh id equal to one the mesh already uses would merge two vertices;
  // then the edges are regenerated by id rather than built from numbers.
  bool fresh_ids_collide = false;
};

// Offset vertices in the order of their sources: the same input always
// gives the same vertex list. Without repeated ids, vertex numbers already
// follow the list.
OffsetVertices place_offset_vertices(const Mesh& mesh, const Indexed& x, const SolidNormals& normals, float thickness) {
  const std::size_t slot_count = x.vertex_of_slot.size();
  OffsetVertices out;
  out.offset_of.assign(slot_count, kNoIndex);
  out.vertices.reserve(mesh.vertices.size());
  std::vector<std::uint32_t> order(slot_count);
  std::iota(order.begin(), order.end(), 0u);
  if (!x.unique_ids) {
    std::sort(order.begin(), order.end(),
              [&](std::uint32_t a, std::uint32_t b) { return x.vertex_of_slot[a] < x.vertex_of_slot[b]; });
  }
  for (const std::uint32_t v : order) {
    if (!normals.has_sum[v]) continue;
    const Vector3 s = normals.sums[v];
    const float length = std::sqrt(fused_length_squared(s));
    const Vector3 n = length <= 1.1920929e-7f ? Vector3{} : s / length;
    if (fused_length_squared(n) <= 1e-6f) continue;
    out.offset_of[v] = static_cast<std::uint32_t>(out.vertices.size());
    out.vertices.push_back({new_uuid(), mesh.vertices[x.vertex_of_slot[v]].position + n * thickness});
  }
  const bool ahead = out.vertices.size() > kCachedElements;
  for (std::size_t i = 0; i < out.vertices.size() && !out.fresh_ids_collide; ++i) {
    if (ahead && i + kIdsAhead < out.vertices.size()) x.ids.prefetch(out.vertices[i + kIdsAhead].id);
    out.fresh_ids_collide = slot_of_id(x, out.vertices[i].id) != kNoIndex;
  }
  return out;
}

// What the shell is made of, face by face: which sources stay, which
// selected faces get an offset copy, and where rims stand.
struct SolidShell {
  const Mesh& mesh;
  const Indexed& x;
  const std::vector<std::uint8_t>& selected;
  const std::vector<std::uint32_t>& selection_uses;
  const OffsetVertices& offsets;
  bool keep_sources = false;

  std::size_t face_count() const { return mesh.faces.size(); }
  std::uint32_t begin(std::size_t f) const { return x.offsets[f]; }
  std::uint32_t size(std::size_t f) const { return x.offsets[f + 1] - x.offsets[f]; }
  bool kept(std::size_t f) const { return !selected[f] || keep_sources; }
  bool has_offset_face(std::size_t f) const {
    if (!selected[f] || x.offsets[f + 1] == x.offsets[f]) return false;
    for (std::uint32_t c = x.offsets[f]; c < x.offsets[f + 1]; ++c) {
      if (offsets.offset_of[x.corners[c]] == kNoIndex) return false;
    }
    return true;
  }
  // A rim stands on side i of selected face f when the side borders the
  // selection and both its ends moved.
  bool has_rim(std::size_t f, std::uint32_t i) const {
    const std::uint32_t first = begin(f);
    const std::uint32_t n = size(f);
    return selection_uses[x.sides[first + i]] == 1 && offsets.offset_of[x.corners[first + i]] != kNoIndex &&
           offsets.offset_of[x.corners[first + (i + 1 == n ? 0 : i + 1)]] != kNoIndex;
  }
  const Uuid& offset_id(std::uint32_t corner) const {
    return offsets.vertices[offsets.offset_of[x.corners[corner]]].id;
  }
  // Calls visit(f, first, i, next) for every rim, in face and corner order:
  // it stands on side i of face f, whose corners start at `first`, and
  // `next` is the side's other corner.
  template <class Visit>
  void for_each_rim(Visit&& visit) const {
    for (std::size_t f = 0; f < face_count(); ++f) {
      if (!selected[f]) continue;
      const std::uint32_t first = begin(f);
      const std::uint32_t n = size(f);
      if (n < 2) continue;
      for (std::uint32_t i = 0; i < n; ++i) {
        if (has_rim(f, i)) visit(f, first, i, i + 1 == n ? 0 : i + 1);
      }
    }
  }
};

// Kept sources, then offset faces (the source corners mapped and reversed,
// UVs with them), then rims along the border of the selection in face and
// corner order.
void add_solid_faces(const SolidShell& shell, std::size_t selected_count, MeshEditResult& result) {
  const Mesh& mesh = shell.mesh;
  const std::size_t face_count = shell.face_count();
  auto& faces = result.mesh.faces;
  faces.reserve(face_count + selected_count * 2);
  for (std::size_t f = 0; f < face_count; ++f) {
    if (shell.kept(f)) faces.push_back(mesh.faces[f]);
  }
  const std::size_t first_new = faces.size();

  for (std::size_t f = 0; f < face_count; ++f) {
    detail::outer_step(f, face_count, 0.3f, 0.5f);
    if (!shell.has_offset_face(f)) continue;
    const Face& source = mesh.faces[f];
    Face face;
    face.id = new_uuid();
    face.vertex_ids.reserve(shell.size(f));
    for (std::uint32_t c = shell.begin(f) + shell.size(f); c > shell.begin(f); --c) {
      face.vertex_ids.push_back(shell.offset_id(c - 1));
    }
    face.uvs = face_corner_uvs(source);
    std::reverse(face.uvs.begin(), face.uvs.end());
    face.material_id = source.material_id;
    face.paint_grid = source.paint_grid;
    faces.push_back(std::move(face));
  }

  shell.for_each_rim([&](std::size_t f, std::uint32_t begin, std::uint32_t i, std::uint32_t next) {
    const Face& source = mesh.faces[f];
    Face rim = new_face(
        {source.vertex_ids[i], source.vertex_ids[next], shell.offset_id(begin + next), shell.offset_id(begin + i)});
    rim.material_id = source.material_id;
    faces.push_back(std::move(rim));
  });
  std::vector<Uuid> new_ids;
  new_ids.reserve(faces.size() - first_new);
  for (std::size_t f = first_new; f < faces.size(); ++f) new_ids.push_back(faces[f].id);
  insert_ids(result.element_ids, new_ids);
}

// Where the vertices went in the result's list: per vertex number and per
// offset vertex, kNoIndex for one left out.
struct ResultPositions {
  std::vector<std::uint32_t> of_vertex;
  std::vector<std::uint32_t> of_offset;
};

// Vertices: the sources, less those the operation left unused (faces
// removed, no offset face or rim over them), then the offsets that some
// face uses. Vertices no face used before stay as they were.
ResultPositions add_solid_vertices(const SolidShell& shell, MeshEditResult& result) {
  const Mesh& mesh = shell.mesh;
  const Indexed& x = shell.x;
  const std::vector<std::uint32_t>& offset_of = shell.offsets.offset_of;
  const std::vector<Vertex>& offsets = shell.offsets.vertices;
  const std::size_t slot_count = x.vertex_of_slot.size();
  std::vector<std::uint8_t> used_before(slot_count, 0);
  for (const std::uint32_t v : x.corners) used_before[v] = 1;
  std::vector<std::uint8_t> used_after(slot_count, 0);
  std::vector<std::uint8_t> offset_used(offsets.size(), 0);
  for (std::size_t f = 0; f < shell.face_count(); ++f) {
    if (!shell.kept(f)) continue;
    for (std::uint32_t c = x.offsets[f]; c < x.offsets[f + 1]; ++c) used_after[x.corners[c]] = 1;
  }
  for (std::size_t f = 0; f < shell.face_count(); ++f) {
    if (!shell.selected[f]) continue;
    const std::uint32_t begin = shell.begin(f);
    const std::uint32_t n = shell.size(f);
    if (shell.has_offset_face(f)) {
      for (std::uint32_t c = begin; c < begin + n; ++c) offset_used[offset_of[x.corners[c]]] = 1;
    }
    for (std::uint32_t i = 0; i < n && n >= 2; ++i) {
      if (!shell.has_rim(f, i)) continue;
      const std::uint32_t a = x.corners[begin + i];
      const std::uint32_t b = x.corners[begin + (i + 1 == n ? 0 : i + 1)];
      used_after[a] = used_after[b] = 1;
      offset_used[offset_of[a]] = offset_used[offset_of[b]] = 1;
    }
  }
  // A vertex list entry is dropped when its id was used before and is not now.
  // The later of two entries with one id holds the number's place.
  ResultPositions at{std::vector<std::uint32_t>(slot_count, kNoIndex),
                     std::vector<std::uint32_t>(offsets.size(), kNoIndex)};
  auto& vertices = result.mesh.vertices;
  vertices.reserve(mesh.vertices.size() + offsets.size());
  for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
    const std::uint32_t v = x.slot_of_vertex[i];
    if (used_before[v] && !used_after[v]) continue;
    at.of_vertex[v] = static_cast<std::uint32_t>(vertices.size());
    vertices.push_back(mesh.vertices[i]);
  }
  for (std::size_t o = 0; o < offsets.size(); ++o) {
    if (!offset_used[o]) continue;
    at.of_offset[o] = static_cast<std::uint32_t>(vertices.size());
    vertices.push_back(offsets[o]);
  }
  return at;
}

// The result's corners as positions in its vertex list, face f's at
// corners[first[f] .. first[f + 1]), in the order add_solid_faces adds them.
void number_solid_corners(const SolidShell& shell, const ResultPositions& at, std::vector<std::uint32_t>& first,
                          std::vector<std::uint32_t>& corners) {
  const Indexed& x = shell.x;
  const std::size_t face_count = shell.face_count();
  const auto offset_at = [&](std::uint32_t c) { return at.of_offset[shell.offsets.offset_of[x.corners[c]]]; };
  first.assign(1, 0);
  corners.clear();
  corners.reserve(2 * x.corners.size());
  const auto close_face = [&] { first.push_back(static_cast<std::uint32_t>(corners.size())); };
  for (std::size_t f = 0; f < face_count; ++f) {
    if (!shell.kept(f)) continue;
    for (std::uint32_t c = x.offsets[f]; c < x.offsets[f + 1]; ++c) corners.push_back(at.of_vertex[x.corners[c]]);
    close_face();
  }
  for (std::size_t f = 0; f < face_count; ++f) {
    if (!shell.has_offset_face(f)) continue;
    for (std::uint32_t c = x.offsets[f + 1]; c > x.offsets[f]; --c) corners.push_back(offset_at(c - 1));
    close_face();
  }
  shell.for_each_rim([&](std::size_t, std::uint32_t begin, std::uint32_t i, std::uint32_t next) {
    corners.insert(corners.end(), {at.of_vertex[x.corners[begin + i]], at.of_vertex[x.corners[begin + next]],
                                   offset_at(begin + next), offset_at(begin + i)});
    close_face();
  });
}

// The same passes over the result's faces as made them, in the order the
// faces were added: kept sources, offset faces, rims.
void add_solid_edges(const SolidShell& shell, const ResultPositions& at, MeshEditResult& result,
                     std::vector<std::array<std::uint32_t, 2>>& ends) {
  const Mesh& mesh = shell.mesh;
  const Indexed& x = shell.x;
  const std::size_t face_count = shell.face_count();
  EdgeBuilder edges(mesh, x, result.mesh.edges, ends);
  const auto source = [&](std::uint32_t c, const Uuid& id) { return ShellEnd{id, at.of_vertex[x.corners[c]]}; };
  const auto offset = [&](std::uint32_t c) {
    return ShellEnd{shell.offset_id(c), at.of_offset[shell.offsets.offset_of[x.corners[c]]]};
  };
  for (std::size_t f = 0; f < face_count; ++f) {
    const std::uint32_t begin = shell.begin(f);
    const std::uint32_t n = shell.size(f);
    if (!shell.kept(f) || n < 2) continue;
    const std::vector<Uuid>& ids = mesh.faces[f].vertex_ids;
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint32_t next = i + 1 == n ? 0 : i + 1;
      edges.source_side(x.sides[begin + i], source(begin + i, ids[i]), source(begin + next, ids[next]));
    }
  }
  for (std::size_t f = 0; f < face_count; ++f) {
    const std::uint32_t begin = shell.begin(f);
    const std::uint32_t n = shell.size(f);
    if (n < 2 || !shell.has_offset_face(f)) continue;
    // Side i of the reversed face joins source corners n-1-i and n-2-i
    // (the last side: corners 0 and n-1), the source's side n-2-i.
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint32_t from = begin + n - 1 - i;
      const std::uint32_t to = i + 1 == n ? begin + n - 1 : from - 1;
      const std::uint32_t side = i + 1 == n ? n - 1 : n - 2 - i;
      edges.offset_side(x.sides[begin + side], offset(from), offset(to));
    }
  }
  shell.for_each_rim([&](std::size_t f, std::uint32_t begin, std::uint32_t i, std::uint32_t next) {
    const std::vector<Uuid>& ids = mesh.faces[f].vertex_ids;
    const std::uint32_t side = x.sides[begin + i];
    const ShellEnd a = source(begin + i, ids[i]);
    const ShellEnd b = source(begin + next, ids[next]);
    const ShellEnd offset_a = offset(begin + i);
    const ShellEnd offset_b = offset(begin + next);
    edges.source_side(side, a, b);
    edges.pillar(x.corners[begin + next], b, offset_b);
    edges.offset_side(side, offset_b, offset_a);
    edges.pillar(x.corners[begin + i], offset_a, a);
  });
}

std::optional<MeshEditResult> solidify(const Mesh& mesh, const IdSet* face_ids, float thickness, bool whole_object) {
  if (!std::isfinite(thickness) || std::fabs(thickness) <= 1e-6f) return std::nullopt;
  if (face_ids != nullptr && face_ids->empty()) return std::nullopt;
  const std::size_t face_count = mesh.faces.size();

  std::vector<std::uint8_t> selected(face_count, 0);
  std::size_t selected_count = 0;
  for (std::size_t f = 0; f < face_count; ++f) {
    selected[f] = face_ids == nullptr || face_ids->contains(mesh.faces[f].id) ? 1 : 0;
    selected_count += selected[f];
  }
  if (selected_count == 0) return std::nullopt;

  const Indexed x = index_mesh(mesh);
  const SolidNormals normals = sum_solid_normals(mesh, x, selected);
  if (!normals.any) return std::nullopt;

  MeshEditResult result;
  result.mesh.id = mesh.id;
  const OffsetVertices offsets = place_offset_vertices(mesh, x, normals, thickness);

  bool keep_sources = selected_count < face_count ? false : whole_object;
  if (selected_count == face_count && !whole_object) {
    keep_sources = std::any_of(x.side_uses.begin(), x.side_uses.end(), [](std::uint32_t uses) { return uses == 1; });
  }
  const SolidShell shell{mesh, x, selected, normals.selection_uses, offsets, keep_sources};

  add_solid_faces(shell, selected_count, result);
  if (result.element_ids.empty()) return std::nullopt;
  const ResultPositions at = add_solid_vertices(shell, result);

  detail::stage_step(0.6f);
  if (offsets.fresh_ids_collide) {
    result.mesh.edges = mesh.edges;
    sync_mesh_edges(result.mesh);
    detail::stage_step(0.8f);
    orient_face_winding_in_place(result.mesh);
    return result;
  }
  std::vector<std::array<std::uint32_t, 2>> ends;
  add_solid_edges(shell, at, result, ends);
  detail::stage_step(0.8f);
  // With every corner a vertex of unique id, the repair takes the corners
  // and edge ends as numbered here.
  if (!x.unique_ids || !x.unknown.empty()) {
    orient_face_winding_in_place(result.mesh);
    return result;
  }
  std::vector<std::uint32_t> first;
  std::vector<std::uint32_t> corners;
  number_solid_corners(shell, at, first, corners);
  orient_numbered_winding_in_place(result.mesh, first, corners, ends);
  return result;
}

}  // namespace

std::optional<MeshEditResult> solidify_faces(const Mesh& mesh, const IdSet& face_ids, float thickness,
                                             bool whole_object) {
  return solidify(mesh, &face_ids, thickness, whole_object);
}

std::optional<MeshEditResult> solidify_entire_mesh(const Mesh& mesh, float thickness) {
  return solidify(mesh, nullptr, thickness, true);
}

}  // namespace rulka
