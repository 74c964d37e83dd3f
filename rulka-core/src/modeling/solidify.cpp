#include "rulka/core/modeling/solidify.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <unordered_map>
#include <vector>

#include "evaluation/index_tables.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/geometry/polygon_normal.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/face_constructors.hpp"
#include "rulka/core/mesh/winding.hpp"
#include "rulka/core/uv/uv_maps.hpp"

namespace rulka {

namespace {

using detail::IdIndexTable;
using detail::kNoIndex;
using detail::PairIndexTable;

// Notation: a vertex is a dense number per distinct id (the vertex list's
// ids first, then ids that only faces name, which have no position); a side
// is a dense number per unordered pair of vertices that some face walks.
// Face f's corners are corners[offsets[f] .. offsets[f + 1]) and its side i
// (corner i to corner i + 1) is sides[offsets[f] + i]. The preview runs
// every frame, so everything is flat arrays filled in one pass each.
struct Indexed {
  std::vector<std::uint32_t> vertex_of_slot;  // per vertex number: index in the vertex list, or kNoIndex
  std::vector<std::uint32_t> offsets{0};
  std::vector<std::uint32_t> corners;
  std::vector<std::uint32_t> sides;
  std::vector<std::uint32_t> side_uses;  // face sides per side, over faces of two or more corners
  std::uint32_t side_count = 0;
};

Indexed index_mesh(const Mesh& mesh) {
  Indexed x;
  std::size_t corner_total = 0;
  for (const Face& face : mesh.faces) corner_total += face.vertex_ids.size();
  IdIndexTable ids(mesh.vertices.size() + 16);
  // The later of two vertices with one id holds its position.
  for (std::uint32_t i = 0; i < mesh.vertices.size(); ++i) {
    const std::uint32_t before = ids.find(mesh.vertices[i].id);
    if (before == kNoIndex) {
      ids.assign(mesh.vertices[i].id, static_cast<std::uint32_t>(x.vertex_of_slot.size()));
      x.vertex_of_slot.push_back(i);
    } else {
      x.vertex_of_slot[before] = i;
    }
  }
  IdMap<std::uint32_t> unknown;
  x.offsets.reserve(mesh.faces.size() + 1);
  x.corners.reserve(corner_total);
  for (const Face& face : mesh.faces) {
    for (const Uuid& id : face.vertex_ids) {
      std::uint32_t slot = ids.find(id);
      if (slot == kNoIndex) {
        // Only damaged input names ids no vertex carries.
        const auto [at, inserted] =
            unknown.try_emplace(id, static_cast<std::uint32_t>(x.vertex_of_slot.size()));
        if (inserted) x.vertex_of_slot.push_back(kNoIndex);
        slot = at->second;
      }
      x.corners.push_back(slot);
    }
    x.offsets.push_back(static_cast<std::uint32_t>(x.corners.size()));
  }
  PairIndexTable pairs(corner_total + 16);
  x.sides.resize(corner_total, kNoIndex);
  for (std::size_t f = 0; f + 1 < x.offsets.size(); ++f) {
    const std::uint32_t begin = x.offsets[f];
    const std::uint32_t n = x.offsets[f + 1] - begin;
    if (n < 2) continue;
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint32_t side =
          pairs.find_or_insert(PairIndexTable::key(x.corners[begin + i], x.corners[begin + (i + 1) % n]), x.side_count);
      if (side == x.side_count) {
        ++x.side_count;
        x.side_uses.push_back(0);
      }
      x.sides[begin + i] = side;
      ++x.side_uses[side];
    }
  }
  return x;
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
  const std::size_t slot_count = x.vertex_of_slot.size();

  // Normal sums per vertex and side uses of the selected faces with a normal.
  std::vector<Vector3> sums(slot_count);
  std::vector<std::uint8_t> has_sum(slot_count, 0);
  std::vector<std::uint32_t> selection_uses(x.side_count, 0);
  std::vector<Vector3> corner_positions;
  bool any_sum = false;
  for (std::size_t f = 0; f < face_count; ++f) {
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
      sums[x.corners[c]] += *normal;
      has_sum[x.corners[c]] = 1;
      if (x.sides[c] != kNoIndex) ++selection_uses[x.sides[c]];
    }
    any_sum = true;
  }
  if (!any_sum) return std::nullopt;

  // Offset vertices in the order of their sources: the same input always
  // gives the same vertex list.
  MeshEditResult result;
  result.mesh.id = mesh.id;
  std::vector<std::uint32_t> offset_of(slot_count, kNoIndex);  // vertex number -> index among new vertices
  std::vector<Vertex> offsets;
  std::vector<std::uint32_t> order(slot_count);
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(),
            [&](std::uint32_t a, std::uint32_t b) { return x.vertex_of_slot[a] < x.vertex_of_slot[b]; });
  for (const std::uint32_t v : order) {
    if (!has_sum[v]) continue;
    const Vector3 s = sums[v];
    const float length = std::sqrt(fused_length_squared(s));
    const Vector3 n = length <= 1.1920929e-7f ? Vector3{} : s / length;
    if (fused_length_squared(n) <= 1e-6f) continue;
    offset_of[v] = static_cast<std::uint32_t>(offsets.size());
    offsets.push_back({new_uuid(), mesh.vertices[x.vertex_of_slot[v]].position + n * thickness});
  }

  bool keep_sources = selected_count < face_count ? false : whole_object;
  if (selected_count == face_count && !whole_object) {
    keep_sources = std::any_of(x.side_uses.begin(), x.side_uses.end(), [](std::uint32_t uses) { return uses == 1; });
  }

  auto& faces = result.mesh.faces;
  faces.reserve(face_count + selected_count * 2);
  result.element_ids.reserve(selected_count * 2);
  for (std::size_t f = 0; f < face_count; ++f) {
    if (!selected[f] || keep_sources) faces.push_back(mesh.faces[f]);
  }

  // Offset faces: the source corners mapped and reversed, UVs with them.
  std::vector<Uuid> mapped;
  for (std::size_t f = 0; f < face_count; ++f) {
    if (!selected[f]) continue;
    const Face& source = mesh.faces[f];
    mapped.clear();
    bool all = x.offsets[f + 1] > x.offsets[f];
    for (std::uint32_t c = x.offsets[f + 1]; c > x.offsets[f] && all; --c) {
      const std::uint32_t o = offset_of[x.corners[c - 1]];
      all = o != kNoIndex;
      if (all) mapped.push_back(offsets[o].id);
    }
    if (!all) continue;
    Face face;
    face.id = new_uuid();
    face.vertex_ids = mapped;
    face.uvs = face_corner_uvs(source);
    std::reverse(face.uvs.begin(), face.uvs.end());
    face.material_id = source.material_id;
    face.paint_grid = source.paint_grid;
    result.element_ids.insert(face.id);
    faces.push_back(std::move(face));
  }

  // Rims along the border of the selection, in face and corner order.
  for (std::size_t f = 0; f < face_count; ++f) {
    if (!selected[f]) continue;
    const std::uint32_t begin = x.offsets[f];
    const std::uint32_t n = x.offsets[f + 1] - begin;
    if (n < 2) continue;
    for (std::uint32_t i = 0; i < n; ++i) {
      if (selection_uses[x.sides[begin + i]] != 1) continue;
      const std::uint32_t a = x.corners[begin + i];
      const std::uint32_t b = x.corners[begin + (i + 1) % n];
      if (offset_of[a] == kNoIndex || offset_of[b] == kNoIndex) continue;
      const Face& source = mesh.faces[f];
      Face rim = new_face({source.vertex_ids[i], source.vertex_ids[(i + 1) % n], offsets[offset_of[b]].id,
                           offsets[offset_of[a]].id});
      rim.material_id = source.material_id;
      result.element_ids.insert(rim.id);
      faces.push_back(std::move(rim));
    }
  }
  if (result.element_ids.empty()) return std::nullopt;

  // Vertices: the sources, less those the operation left unused (faces
  // removed, no offset face or rim over them), then the offsets that some
  // face uses. Vertices no face used before stay as they were.
  std::vector<std::uint8_t> used_before(slot_count, 0);
  for (const std::uint32_t v : x.corners) used_before[v] = 1;
  std::vector<std::uint8_t> used_after(slot_count, 0);
  std::vector<std::uint8_t> offset_used(offsets.size(), 0);
  for (std::size_t f = 0; f < face_count; ++f) {
    if (selected[f] && !keep_sources) continue;
    for (std::uint32_t c = x.offsets[f]; c < x.offsets[f + 1]; ++c) used_after[x.corners[c]] = 1;
  }
  for (std::size_t f = 0; f < face_count; ++f) {
    if (!selected[f]) continue;
    const std::uint32_t begin = x.offsets[f];
    const std::uint32_t n = x.offsets[f + 1] - begin;
    bool all = n > 0;
    for (std::uint32_t c = begin; c < begin + n; ++c) all = all && offset_of[x.corners[c]] != kNoIndex;
    if (all) {
      for (std::uint32_t c = begin; c < begin + n; ++c) offset_used[offset_of[x.corners[c]]] = 1;
    }
    for (std::uint32_t i = 0; i < n && n >= 2; ++i) {
      if (selection_uses[x.sides[begin + i]] != 1) continue;
      const std::uint32_t a = x.corners[begin + i];
      const std::uint32_t b = x.corners[begin + (i + 1) % n];
      if (offset_of[a] == kNoIndex || offset_of[b] == kNoIndex) continue;
      used_after[a] = used_after[b] = 1;
      offset_used[offset_of[a]] = offset_used[offset_of[b]] = 1;
    }
  }
  // A vertex list entry is dropped when its id was used before and is not now.
  IdIndexTable slot_of_vertex(mesh.vertices.size() + 16);
  for (std::uint32_t v = 0; v < slot_count; ++v) {
    if (x.vertex_of_slot[v] != kNoIndex) slot_of_vertex.assign(mesh.vertices[x.vertex_of_slot[v]].id, v);
  }
  result.mesh.vertices.reserve(mesh.vertices.size() + offsets.size());
  for (const Vertex& vertex : mesh.vertices) {
    const std::uint32_t v = slot_of_vertex.find(vertex.id);
    if (used_before[v] && !used_after[v]) continue;
    result.mesh.vertices.push_back(vertex);
  }
  for (std::size_t o = 0; o < offsets.size(); ++o) {
    if (offset_used[o]) result.mesh.vertices.push_back(offsets[o]);
  }

  result.mesh.edges = mesh.edges;
  sync_mesh_edges(result.mesh);
  orient_face_winding(result.mesh);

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
