#include "rulka/core/bevel/object_bevel.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <utility>

#include "rulka/base/id_source.hpp"
#include "rulka/core/bevel/bevel_geometry_helpers.hpp"
#include "rulka/core/bevel/corner_patch.hpp"
#include "rulka/core/geometry/polygon_plane.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/mesh/winding.hpp"
#include "rulka/core/modeling/polygon_inset.hpp"

namespace rulka {

IdMap<Vertex> index_vertices_by_id(const std::vector<Vertex>& vertices) {
  IdMap<Vertex> index;
  index.reserve(vertices.size());
  for (const auto& vertex : vertices) index.insert_or_assign(vertex.id, vertex);
  return index;
}

std::vector<Vertex> profile_between_corners(const BevelPositions& positions, const IdMap<Vertex>& input_vertices,
                                            Vector3 axis, std::uint8_t segments, const Uuid& from, const Uuid& to,
                                            const Uuid& corner) {
  return bevel_profile_points({from, positions.at(from)}, {to, positions.at(to)}, input_vertices.at(corner), axis,
                              std::max<std::uint8_t>(segments, 1));
}

namespace {

struct SideTable {
  EdgeKeyMap<std::vector<SideRecord>> records;
  std::vector<EdgeKey> order;
};

// The inset id for each corner of one face: the id zipped with the last
// occurrence of the corner's vertex, as a map from corner id to inset id
// would give.
std::vector<Uuid> inset_ids_by_corner(const std::vector<Uuid>& corners, const std::vector<Uuid>& inset) {
  std::vector<Uuid> resolved(inset);
  for (std::size_t i = 0; i < corners.size(); ++i) {
    for (std::size_t j = corners.size(); j-- > i + 1;) {
      if (corners[j] == corners[i]) {
        resolved[i] = inset[j];
        break;
      }
    }
  }
  return resolved;
}

void close_corner_with_fan(BevelGeometry& geometry, const std::vector<CornerRecord>& corners,
                           const std::vector<std::vector<Vertex>>& profiles) {
  std::vector<Vertex> points;
  for (const auto& corner : corners)
    points.push_back({corner.inset_vertex, geometry.positions.at(corner.inset_vertex)});
  for (const auto& profile : profiles) {
    for (std::size_t i = 1; i + 1 < profile.size(); ++i) points.push_back(profile[i]);
  }
  const auto ids = order_vertices_by_angle(points);
  if (!ids) return;
  // Every point holds its id's position (the inset corners from the table,
  // the profile points as they were added), so the triangles read them here.
  const auto position_of = [&](const Uuid& id) {
    for (const auto& point : points) {
      if (point.id == id) return point.position;
    }
    return geometry.positions.at(id);
  };
  const auto& material = corners.front().material;
  if (ids->size() == 3) {
    const std::array<Vector3, 3> at{position_of((*ids)[0]), position_of((*ids)[1]), position_of((*ids)[2])};
    add_outward_face(geometry, *ids, at, material);
    return;
  }
  const Vector3 p0 = position_of((*ids)[0]);
  Vector3 pi = position_of((*ids)[1]);
  for (std::size_t i = 1; i + 1 < ids->size(); ++i) {
    const Vector3 pj = position_of((*ids)[i + 1]);
    const Vector3 normal = cross(pi - p0, pj - p0);
    if (0.5f * std::sqrt(dot(normal, normal)) > 1e-6f) {
      const std::array<Vector3, 3> at{p0, pi, pj};
      add_outward_face(geometry, {(*ids)[0], (*ids)[i], (*ids)[i + 1]}, at, material);
    }
    pi = pj;
  }
}

// Room for the whole result once the sides and corners are known, so that
// the face and vertex lists are neither moved nor first-touched twice while
// they grow. An upper bound: each band end adds segments - 1 profile points
// and each band segments quads; a three-arc corner at two or more segments
// takes a patch, any other corner at most a fan over its ring.
void reserve_for_object_bevel(BevelGeometry& geometry, std::size_t input_vertices, std::size_t rims, std::size_t bands,
                              const std::vector<std::size_t>& corner_counts, std::uint8_t segments) {
  const std::size_t s = std::max<std::size_t>(segments, 1);
  std::size_t faces = geometry.faces.size() + rims + bands * s;
  std::size_t vertices = geometry.vertices.size() + bands * 2 * (s - 1) + std::min(input_vertices, 2 * rims);
  const std::size_t sp = s % 2 == 1 ? s + 1 : s;
  const std::size_t h = sp / 2;
  const std::size_t patch_faces = s == 2 ? 13 : 3 * h * h;
  const std::size_t patch_vertices = s == 2 ? 12 : 3 + 1 + 3 * (h - 1) + 3 * (h - 1) * (h - 1);
  for (const std::size_t c : corner_counts) {
    if (c < 3) continue;
    const std::size_t fan = c * s;
    if (c == 3 && s >= 2) {
      faces += std::max(fan, patch_faces);
      vertices += patch_vertices;
    } else {
      faces += fan;
    }
  }
  geometry.faces.reserve(faces);
  geometry.vertices.reserve(vertices);
  geometry.positions.reserve(vertices);
}

}  // namespace

std::optional<BevelResult> bevel_object(const Mesh& mesh, float amount, std::uint8_t segments) {
  if (!std::isfinite(amount) || !(amount > 0.0f) || mesh.vertices.empty() || mesh.faces.empty()) return std::nullopt;
  const auto input_vertices = index_vertices_by_id(mesh.vertices);
  BevelGeometry geometry = new_bevel_geometry(mesh, false);

  // Room for the inset faces and their corners; the rest is reserved once
  // the sides are known.
  {
    std::size_t corners = 0;
    for (const Face& face : mesh.faces) corners += face.vertex_ids.size();
    geometry.vertices.reserve(corners);
    geometry.positions.reserve(corners);
    geometry.faces.reserve(mesh.faces.size());
  }
  // Inset faces; inset_of[f] holds the inset id per corner of face f (empty
  // when the face was left out).
  std::vector<std::vector<Uuid>> inset_of(mesh.faces.size());
  for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
    const Face& face = mesh.faces[f];
    std::vector<Vector3> corners;
    corners.reserve(face.vertex_ids.size());
    bool resolved = true;
    for (const auto& id : face.vertex_ids) {
      const auto found = input_vertices.find(id);
      if (found == input_vertices.end()) {
        resolved = false;
        break;
      }
      corners.push_back(found->second.position);
    }
    if (!resolved || corners.size() < 3) continue;
    const auto inset = inset_polygon_corners(corners, amount, 1);
    if (inset.size() != corners.size()) continue;
    std::vector<Uuid> ids;
    ids.reserve(inset.size());
    for (const auto& point : inset) ids.push_back(add_vertex_at(geometry, point).id);
    Face copy;
    copy.id = new_uuid();
    copy.vertex_ids = ids;
    copy.material_id = face.material_id;
    copy.uvs = face_corner_uvs(face);
    copy.paint_grid = face.paint_grid;
    geometry.faces.push_back(std::move(copy));
    inset_of[f] = inset_ids_by_corner(face.vertex_ids, ids);
  }
  if (geometry.faces.empty()) return std::nullopt;

  // Sides and corners, in face order then corner order.
  SideTable sides;
  IdMap<std::vector<CornerRecord>> corner_table;
  std::vector<Uuid> vertex_order;
  for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
    if (inset_of[f].empty()) continue;
    const Face& face = mesh.faces[f];
    const std::size_t n = face.vertex_ids.size();
    for (std::size_t i = 0; i < n; ++i) {
      const Uuid& a = face.vertex_ids[i];
      const Uuid& b = face.vertex_ids[(i + 1) % n];
      const EdgeKey key = make_edge_key(a, b);
      auto& records = sides.records[key];
      if (records.empty()) sides.order.push_back(key);
      auto& corners = corner_table[a];
      if (corners.empty()) vertex_order.push_back(a);
      const Uuid& a_offset = inset_of[f][i];
      const Uuid& b_offset = inset_of[f][(i + 1) % n];
      records.push_back({face.material_id, a, b, a_offset, b_offset});
      corners.push_back({a_offset, face.material_id});
    }
  }

  {
    std::size_t rims = 0;
    std::size_t bands = 0;
    for (const auto& key : sides.order) {
      const std::size_t uses = sides.records.at(key).size();
      rims += uses == 1 ? 1 : 0;
      bands += uses == 2 ? 1 : 0;
    }
    std::vector<std::size_t> corner_counts;
    corner_counts.reserve(vertex_order.size());
    for (const auto& v : vertex_order) corner_counts.push_back(corner_table.at(v).size());
    reserve_for_object_bevel(geometry, mesh.vertices.size(), rims, bands, corner_counts, segments);
  }

  // Bands along shared edges, rims along open ones.
  IdMap<std::vector<std::vector<Vertex>>> profile_table;
  // Per profile list in profile_table, the face index of its band's first
  // quad and the band's quad count: quad i holds list sides i and i + 1.
  IdMap<std::vector<std::pair<std::size_t, std::size_t>>> band_quads;
  IdSet boundary;
  for (const auto& key : sides.order) {
    const auto& records = sides.records.at(key);
    if (records.size() == 1) {
      const auto& r = records.front();
      boundary.insert(r.a);
      boundary.insert(r.b);
      add_face(geometry, {r.a, r.b, r.b_offset, r.a_offset}, r.material);
      continue;
    }
    if (records.size() != 2) continue;
    const auto& first = records[0];
    const auto& second = records[1];
    const bool same_way = second.a == first.a;
    const Uuid other_at_a = same_way ? second.a_offset : second.b_offset;
    const Uuid other_at_b = same_way ? second.b_offset : second.a_offset;
    const Vector3 axis = input_vertices.at(first.b).position - input_vertices.at(first.a).position;
    auto at_a = profile_between_corners(geometry.positions, input_vertices, axis, segments, first.a_offset, other_at_a,
                                        first.a);
    auto at_b = profile_between_corners(geometry.positions, input_vertices, axis, segments, first.b_offset, other_at_b,
                                        first.b);
    for (const auto* profile : {&at_a, &at_b}) {
      for (std::size_t i = 1; i + 1 < profile->size(); ++i) add_vertex(geometry, (*profile)[i]);
    }
    const std::size_t k = std::min(at_a.size(), at_b.size());
    const std::pair<std::size_t, std::size_t> quads{geometry.faces.size(), k > 0 ? k - 1 : 0};
    for (std::size_t i = 0; i + 1 < k; ++i) {
      add_face(geometry, {at_a[i].id, at_b[i].id, at_b[i + 1].id, at_a[i + 1].id}, first.material);
    }
    profile_table[first.a].push_back(std::move(at_a));
    profile_table[first.b].push_back(std::move(at_b));
    band_quads[first.a].push_back(quads);
    band_quads[first.b].push_back(quads);
  }

  // Corners.
  static const std::vector<std::vector<Vertex>> kNoProfiles;
  for (const auto& v : vertex_order) {
    const auto& corners = corner_table.at(v);
    if (corners.size() < 3) continue;
    const auto found = profile_table.find(v);
    const auto& profiles = found == profile_table.end() ? kNoProfiles : found->second;
    // An arc's middle side (odd segment counts) joins two of its band's own
    // profile points, which no face before that band's quad holds.
    const auto owner_in_band = [&](const Uuid& before, const Uuid& after) -> std::optional<std::size_t> {
      const auto& quads = band_quads.at(v);
      for (std::size_t l = 0; l < profiles.size(); ++l) {
        const auto& list = profiles[l];
        for (std::size_t i = 0; i < quads[l].second && i + 1 < list.size(); ++i) {
          const Uuid& x = list[i].id;
          const Uuid& y = list[i + 1].id;
          if ((x == before && y == after) || (x == after && y == before)) return quads[l].first + i;
        }
      }
      return first_face_with_side(geometry, before, after);
    };
    if (build_corner_patch(geometry, input_vertices.at(v).position, profiles, corners.front().material, owner_in_band))
      continue;
    close_corner_with_fan(geometry, corners, profiles);
  }

  for (const auto& vertex : mesh.vertices) {
    if (boundary.contains(vertex.id)) add_vertex(geometry, vertex);
  }

  BevelResult result;
  result.result_faces.reserve(geometry.faces.size());
  for (const auto& face : geometry.faces) result.result_faces.insert(face.id);
  // Only the id and the edges carry over (edge regeneration keeps the ids of
  // edges that survive); vertices and faces are the new ones.
  result.mesh.id = mesh.id;
  result.mesh.edges = mesh.edges;
  result.mesh.vertices = std::move(geometry.vertices);
  result.mesh.faces = std::move(geometry.faces);
  // Winding repair regenerates the edges itself when it turns a face, and a
  // second regeneration would only repeat that list.
  if (orient_face_winding_in_place(result.mesh) == 0) sync_mesh_edges(result.mesh);
  // A corner the fan cannot close or a skipped sliver leaves a hole, and the
  // result is still given; a structurally broken mesh never is.
  return finish_bevel_candidate(std::move(result), /*require_closed=*/false);
}

}  // namespace rulka
