#include "rulka/core/mesh/winding.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "mesh/edge_key_table.hpp"
#include "rulka/core/bevel/mesh_validity.hpp"
#include "rulka/core/geometry/polygon_normal.hpp"
#include "rulka/core/mesh/edges.hpp"

namespace rulka {

namespace {

// One face side walking an edge: from corner `from` to corner `to` of `face`.
struct EdgeUse {
  std::size_t face;
  Uuid from;
  Uuid to;
};

}  // namespace

IdSet orient_face_winding(Mesh& mesh) {
  IdMap<Vector3> positions;
  positions.reserve(mesh.vertices.size());
  for (const Vertex& vertex : mesh.vertices) positions[vertex.id] = vertex.position;

  const std::size_t face_count = mesh.faces.size();
  std::vector<std::uint8_t> candidate(face_count, 0);
  std::vector<Vector3> corners;
  bool any_candidate = false;
  for (std::size_t f = 0; f < face_count; ++f) {
    corners.clear();
    bool resolved = true;
    for (const Uuid& id : mesh.faces[f].vertex_ids) {
      const auto it = positions.find(id);
      if (it == positions.end()) {
        resolved = false;
        break;
      }
      corners.push_back(it->second);
    }
    if (resolved && polygon_unit_normal(corners)) {
      candidate[f] = 1;
      any_candidate = true;
    }
  }
  if (!any_candidate) return {};

  // Uses per edge key; each candidate corner remembers the key of its side.
  std::vector<std::size_t> first_corner(face_count + 1, 0);
  for (std::size_t f = 0; f < face_count; ++f) {
    first_corner[f + 1] = first_corner[f] + (candidate[f] ? mesh.faces[f].vertex_ids.size() : 0);
  }
  std::vector<std::uint32_t> side_key(first_corner[face_count]);
  std::vector<std::vector<EdgeUse>> uses;
  detail::EdgeKeyTable<std::uint32_t> key_index(side_key.size() / 2 + 1);
  for (std::size_t f = 0; f < face_count; ++f) {
    if (!candidate[f]) continue;
    const auto& ids = mesh.faces[f].vertex_ids;
    const std::size_t n = ids.size();
    for (std::size_t i = 0; i < n; ++i) {
      const Uuid& a = ids[i];
      const Uuid& b = ids[(i + 1) % n];
      bool inserted = false;
      std::uint32_t& index = key_index.find_or_insert(make_edge_key(a, b), inserted);
      if (inserted) {
        index = static_cast<std::uint32_t>(uses.size());
        uses.emplace_back();
      }
      uses[index].push_back({f, a, b});
      side_key[first_corner[f] + i] = index;
    }
  }

  Vector3 reference{};
  for (const Vertex& vertex : mesh.vertices) reference += vertex.position;
  if (!mesh.vertices.empty()) reference = reference / static_cast<float>(mesh.vertices.size());

  std::vector<std::uint8_t> reversed(face_count, 0);
  std::vector<std::uint8_t> reached(face_count, 0);
  std::vector<std::size_t> component;
  std::vector<std::size_t> stack;
  std::vector<std::uint8_t> in_component(face_count, 0);

  for (std::size_t seed = 0; seed < face_count; ++seed) {
    if (!candidate[seed] || reached[seed]) continue;
    reached[seed] = 1;
    component.assign(1, seed);
    stack.assign(1, seed);
    while (!stack.empty()) {
      const std::size_t current = stack.back();
      stack.pop_back();
      const auto& ids = mesh.faces[current].vertex_ids;
      const std::size_t n = ids.size();
      for (std::size_t i = 0; i < n; ++i) {
        const auto& edge_uses = uses[side_key[first_corner[current] + i]];
        if (edge_uses.size() != 2) continue;  // border or non-manifold: not crossed
        const EdgeUse* neighbour = nullptr;
        for (const EdgeUse& use : edge_uses) {
          if (use.face != current) neighbour = &use;
        }
        if (!neighbour || reached[neighbour->face]) continue;
        Uuid from = ids[i];
        Uuid to = ids[(i + 1) % n];
        if (reversed[current]) std::swap(from, to);
        reversed[neighbour->face] = (neighbour->from == from && neighbour->to == to) ? 1 : 0;
        reached[neighbour->face] = 1;
        component.push_back(neighbour->face);
        stack.push_back(neighbour->face);
      }
    }

    for (const std::size_t f : component) in_component[f] = 1;
    bool closed = true;
    for (const std::size_t f : component) {
      const std::size_t n = mesh.faces[f].vertex_ids.size();
      for (std::size_t i = 0; i < n && closed; ++i) {
        const auto& edge_uses = uses[side_key[first_corner[f] + i]];
        closed = edge_uses.size() == 2 && in_component[edge_uses[0].face] && in_component[edge_uses[1].face];
      }
      if (!closed) break;
    }
    for (const std::size_t f : component) in_component[f] = 0;

    const float volume = sum_faces_signed_volume(0.0f, component, mesh.faces, reversed, positions);
    const float measure = (closed && std::fabs(volume) > 1e-6f)
                              ? volume
                              : sum_faces_normal_offset(0.0f, component, mesh.faces, reversed, positions, reference);
    if (measure < 0.0f) {
      for (const std::size_t f : component) reversed[f] ^= 1;
    }
  }

  IdSet flipped;
  for (std::size_t f = 0; f < face_count; ++f) {
    if (!reversed[f]) continue;
    Face& face = mesh.faces[f];
    std::reverse(face.vertex_ids.begin(), face.vertex_ids.end());
    std::reverse(face.uvs.begin(), face.uvs.end());
    flipped.insert(face.id);
  }
  if (!flipped.empty()) sync_mesh_edges(mesh);
  return flipped;
}

}  // namespace rulka
